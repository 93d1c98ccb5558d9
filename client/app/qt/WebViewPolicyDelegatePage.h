#pragma once

#include "client/app/WebViewPolicyDelegate.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Workspace;
}

namespace client {

// The message web view's page with its navigation policy: clicked links and "_blank" windows
// open in the default browser (loading here when that fails), other navigations stay, and
// windows with another target name open as page windows through the given opener.
class WebViewPolicyDelegatePage : public QWebEnginePage {
    Q_OBJECT

public:
    // Opens a page window for the address (a new "HTML Document"); null opener: the address
    // loads in this page.
    using PageWindowOpener = std::function<void(const QUrl& url)>;

    WebViewPolicyDelegatePage(platform::Workspace& workspace, QObject* parent = nullptr);
    WebViewPolicyDelegatePage(platform::Workspace& workspace, QWebEngineProfile* profile,
                              QObject* parent = nullptr);

    void setPageWindowOpener(PageWindowOpener opener) { mOpenPageWindow = std::move(opener); }

    // Answers a script's prompt itself (the page bridge's requests): the answer, or absent
    // for a prompt that is not its own, which the page then shows as usual.
    using PromptHandler = std::function<std::optional<QString>(const QString& message)>;
    void setPromptHandler(PromptHandler handler) { mPromptHandler = std::move(handler); }

    static WebViewPolicyDelegate::NavigationType
    navigationType(QWebEnginePage::NavigationType type);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // The new window's address and target name are known only once it starts to load, so a
    // hidden probe page takes the request and hands it on (see NewWindowProbe).
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    friend class NewWindowProbe;
    void newWindowRequested(const QString& frameName, const QUrl& url);

    WebViewPolicyDelegate mPolicy;
    PageWindowOpener mOpenPageWindow;
    PromptHandler mPromptHandler;
};

// Takes a new window's first navigation, reads the window's name (its target frame name) and
// lets the message page decide; it never loads anything itself and deletes itself afterwards.
class NewWindowProbe : public QWebEnginePage {
    Q_OBJECT

public:
    explicit NewWindowProbe(WebViewPolicyDelegatePage& opener);
    ~NewWindowProbe() override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void decide(const QString& frameName);

    QPointer<WebViewPolicyDelegatePage> mOpener;
    QUrl mUrl;
    bool mDecided = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace client
