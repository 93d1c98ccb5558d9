#pragma once

#include "client/app/qt/JS4Vantle.h"

#include <QObject>
#include <QString>
#include <optional>

class QWebEnginePage;

namespace client {

class JS4VantleHost;

// Offers the script object "external" (JS4Vantle) to the pages a web page loads. The page's
// own script world gets a frozen window.external with the four operations: the three values
// are handed to it for each load (refresh, before the load starts), and EditSubscriptions
// goes to an isolated script world, which page scripts cannot reach, and from there as a
// prompt that the page (a WebViewPolicyDelegatePage) hands to the bridge instead of showing
// it. A prompt holds the page's script until it is answered, and the bridge answers once the
// preferences have closed, so the page's call returns only then.
class PageBridge : public QObject {
    Q_OBJECT

public:
    explicit PageBridge(JS4VantleHost& host, QObject* parent = nullptr);
    ~PageBridge() override;

    // From the next load on, every page of this web page has "external". A page attached
    // twice keeps one bridge.
    void attach(QWebEnginePage* page);
    // Hands the current values (version, version text, current message id) to the page's
    // next load. The message window calls it before every load it starts.
    void refresh(QWebEnginePage* page);

    JS4Vantle& scriptObject() { return mObject; }
    // Names this bridge in its requests; random per bridge.
    const QString& token() const { return mToken; }

    // The name of the object in the page.
    static constexpr const char* kObjectName = "external";
    // The two scripts as injected: the page world's with the given values (a JSON object with
    // "AppVersion", "AppVersionStr", "CurrentMsgId"), the isolated world's with the token.
    static QString pageScriptSource(const QString& valuesJson);
    static QString isolatedScriptSource(const QString& token);

    // The values this bridge hands to the next load, as JSON.
    QString valuesJson();
    // A prompt of an attached page: the bridge's own requests are answered (after running the
    // preferences when the request names this bridge), others are left to the page.
    std::optional<QString> answerPrompt(const QString& message);

private:
    JS4Vantle mObject;
    QString mToken;
    bool mEditing = false;
};

} // namespace client
