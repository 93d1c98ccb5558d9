/*
 * Routes a web page's navigations and new-window requests through a policy object. An ordinary
 * navigation is decided at once in acceptNavigationRequest. A new window first gets a probe page,
 * which catches the address, asks for the window's name and passes both to newWindowRequested on
 * the opener. Script prompts go to an optional handler before the usual dialog.
 */
#include "client/app/qt/WebViewPolicyDelegatePage.h"

#include "client/document/PageAddress.h"
#include "platform/DebugLog.h"

#include <QTimer>

namespace client {

namespace {

// How long a new window's name is waited for; without an answer it counts as "_blank".
constexpr int kFrameNameTimeoutMs = 2000;

} // namespace

WebViewPolicyDelegatePage::WebViewPolicyDelegatePage(platform::Workspace& workspace,
                                                     QObject* parent)
    : QWebEnginePage(parent), mPolicy(workspace) {}

WebViewPolicyDelegatePage::WebViewPolicyDelegatePage(platform::Workspace& workspace,
                                                     QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), mPolicy(workspace) {}

// Typed, redirected and other navigations all become Other, so the policy can't tell them apart.
WebViewPolicyDelegate::NavigationType
WebViewPolicyDelegatePage::navigationType(QWebEnginePage::NavigationType type) {
    using T = WebViewPolicyDelegate::NavigationType;
    switch (type) {
    case NavigationTypeLinkClicked:
        return T::LinkClicked;
    case NavigationTypeFormSubmitted:
        return T::FormSubmitted;
    case NavigationTypeBackForward:
        return T::BackForward;
    case NavigationTypeReload:
        return T::Reload;
    case NavigationTypeTyped:
    case NavigationTypeRedirect:
    case NavigationTypeOther:
        break;
    }
    return T::Other;
}

// Only LoadInView lets the navigation go on here; both other decisions refuse it. An empty address
// reaches the policy as an absent value, not as an empty string.
bool WebViewPolicyDelegatePage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                        bool /*isMainFrame*/) {
    const std::optional<std::string> original =
        url.isEmpty() ? std::nullopt : std::optional<std::string>(url.toString().toStdString());
    return mPolicy.decidePolicyForNavigationAction(navigationType(type), original) ==
           WebViewPolicyDelegate::Decision::LoadInView;
}

// The probe is a child of this page and deletes itself once it has decided.
QWebEnginePage* WebViewPolicyDelegatePage::createWindow(WebWindowType /*type*/) {
    return new NewWindowProbe(*this);
}

// An absent answer from the handler falls through to the base class, so prompts it does not
// recognise still reach the user.
bool WebViewPolicyDelegatePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                                 const QString& defaultValue, QString* result) {
    if (mPromptHandler) {
        if (const auto answer = mPromptHandler(msg)) {
            if (result != nullptr) {
                *result = *answer;
            }
            return true;
        }
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void WebViewPolicyDelegatePage::newWindowRequested(const QString& frameName, const QUrl& url) {
    // This check comes before the policy, so a refused address is neither loaded nor handed to a
    // browser. An empty address passes, and a local file passes only when this page itself was
    // asked to show a local file.
    if (!url.isEmpty() && !isLoadablePageAddress(url.toString(QUrl::FullyEncoded).toStdString()) &&
        !(url.isLocalFile() && requestedUrl().isLocalFile())) {
        DebugLog("Refused to open %@: only http and https pages are shown",
                 url.toString().toStdString());
        return;
    }
    switch (mPolicy.decidePolicyForNewWindowAction(frameName.toStdString(),
                                                   url.toString().toStdString())) {
    case WebViewPolicyDelegate::Decision::OpenPageWindow:
        if (mOpenPageWindow) {
            mOpenPageWindow(url);
            return;
        }
        load(url);
        return;
    case WebViewPolicyDelegate::Decision::LoadInView:
        if (!url.isEmpty()) {
            load(url);
        }
        return;
    case WebViewPolicyDelegate::Decision::OpenInDefaultBrowser:
        return;
    }
}

NewWindowProbe::NewWindowProbe(WebViewPolicyDelegatePage& opener)
    : QWebEnginePage(opener.profile(), &opener), mOpener(&opener) {}

// The flag expires before the base destructor runs, so a late script answer finds it gone and
// doesn't touch the probe.
NewWindowProbe::~NewWindowProbe() {
    mAlive.reset();
}

bool NewWindowProbe::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                             bool isMainFrame) {
    // Only the first main-frame address counts. Refusing every navigation keeps the probe from
    // loading anything.
    if (!isMainFrame || mDecided || !mUrl.isEmpty()) {
        return false;
    }
    mUrl = url;
    // The target frame name is the new window's name; a window opened for "_blank" has none.
    // The page may answer (with an empty value) while it is being destroyed.
    runJavaScript(QStringLiteral("window.name"),
                  [this, alive = std::weak_ptr<bool>(mAlive)](const QVariant& name) {
                      if (!alive.expired()) {
                          decide(name.toString());
                      }
                  });
    // The script answer and this timer race, and whichever comes first decides. The probe is the
    // timer's context, so the call is dropped if the probe is destroyed earlier.
    QTimer::singleShot(kFrameNameTimeoutMs, this, [this] { decide(QString()); });
    return false;
}

void NewWindowProbe::decide(const QString& frameName) {
    if (mDecided) {
        return;
    }
    // Set before the opener is called, so that a second call arriving meanwhile returns at once.
    mDecided = true;
    if (mOpener) {
        mOpener->newWindowRequested(frameName, mUrl);
    }
    // Deletion waits for the event loop because this may be running inside the probe's own script
    // callback.
    deleteLater();
}

} // namespace client
