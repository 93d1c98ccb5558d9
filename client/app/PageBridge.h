#pragma once

#include "client/app/JS4Vantle.h"

#include <QObject>
#include <QString>

class JS4VantleHost;
class QWebEnginePage;

// Offers the script object "external" (JS4Vantle) to every page a web page loads, through Qt
// WebChannel. The channel lives in an isolated script world; the page's own world gets only
// window.external with the four operations (resources/vantle/vantle-external.js tells how a
// page calls them: each answers a Promise).
class PageBridge : public QObject {
    Q_OBJECT

public:
    explicit PageBridge(JS4VantleHost& host, QObject* parent = nullptr);

    // From the next load on, every page of this web page has "external". A page attached
    // twice keeps one bridge.
    void attach(QWebEnginePage* page);

    JS4Vantle& scriptObject() { return mObject; }

    // The name of the object in the channel, and of the injected scripts.
    static constexpr const char* kObjectName = "external";
    // qwebchannel.js from Qt's resources and the bridge script; empty when one is missing.
    static QString webChannelScriptSource();
    static QString externalScriptSource();

private:
    JS4Vantle mObject;
};
