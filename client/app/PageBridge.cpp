/*
 * Gives web pages a script object by registering it on a web channel and injecting scripts that
 * run as each document is created. PageBridge::attach sets up the channel first, then one script
 * for the isolated world, made of the channel library and the bridge script, and one for the
 * page's own world with the bridge script alone.
 */
#include "client/app/PageBridge.h"

#include "platform/Log.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::Log::write("Page bridge: missing resource " + path.toStdString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript documentCreationScript(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

const QString kBridgeScriptName = QStringLiteral("vantle-external");
const QString kPageScriptName = QStringLiteral("vantle-external-page");

} // namespace

// The object is both a member and a Qt child. Members are destroyed before the QObject base
// deletes its children, so it has left the child list by then and is not deleted twice.
PageBridge::PageBridge(JS4VantleHost& host, QObject* parent)
    : QObject(parent), mObject(host, this) {}

QString PageBridge::webChannelScriptSource() {
    return readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
}

QString PageBridge::externalScriptSource() {
    // Registers the compiled-in resource even when it is linked from a static library. The macro
    // must be used outside any namespace.
    Q_INIT_RESOURCE(PageBridge);
    return readResource(QStringLiteral(":/vantle/vantle-external.js"));
}

void PageBridge::attach(QWebEnginePage* page) {
    // The named script doubles as the mark that a page is already attached.
    if (page == nullptr || !page->scripts().find(kBridgeScriptName).isEmpty()) {
        return;
    }
    auto* channel = new QWebChannel(page);
    channel->registerObject(QString::fromLatin1(kObjectName), &mObject);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

    const QString external = externalScriptSource();
    page->scripts().insert(documentCreationScript(
        kBridgeScriptName, webChannelScriptSource() + QLatin1Char('\n') + external,
        QWebEngineScript::ApplicationWorld));
    page->scripts().insert(
        documentCreationScript(kPageScriptName, external, QWebEngineScript::MainWorld));
}
