/*
 * Puts two scripts into a web page and answers the prompts that come back from it. attach inserts
 * the isolated script with this bridge's token and sets the prompt handler; refresh then swaps in
 * a page script that carries the values as they are at that moment. A request comes back as a
 * prompt text to answerPrompt, which checks the prefix and the token before it runs the
 * preferences. The isolated script's name in the page's collection serves as the mark that a page
 * is attached.
 */
#include "client/app/qt/PageBridge.h"

#include "client/app/qt/WebViewPolicyDelegatePage.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrlQuery>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// Q_INIT_RESOURCE declares the resource's initialiser where it is used, so it is used outside
// the library's namespace.
static void initPageBridgeResources() {
    Q_INIT_RESOURCE(PageBridge);
}

namespace client {

namespace {

// A resource that cannot be opened is logged and yields an empty source, so the caller goes on
// with a script that does nothing.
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
    // Injected before the document's own scripts run, so what the script sets up is there for them
    // from the start.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

const QString kIsolatedScriptName = QStringLiteral("vantle-external");
const QString kPageScriptName = QStringLiteral("vantle-external-page");

const QString kRequestPrefix = QStringLiteral("vantle-external:EditSubscriptions?");

QJsonValue jsonOf(const QVariant& value) {
    // A missing value becomes null, so its key still appears in the values object.
    if (!value.isValid() || value.isNull()) {
        return QJsonValue::Null;
    }
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return QJsonValue::fromVariant(value);
}

} // namespace

PageBridge::PageBridge(JS4VantleHost& host, QObject* parent)
    : QObject(parent), mObject(host, this),
      mToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

PageBridge::~PageBridge() = default;

std::optional<QString> PageBridge::answerPrompt(const QString& message) {
    if (!message.startsWith(kRequestPrefix)) {
        // No answer means the prompt is not the bridge's; an empty string means that it was the
        // bridge's but ran nothing.
        return std::nullopt;
    }
    // The bridge's own request form: answered here, never shown, whatever it names.
    const QUrlQuery query(message.mid(kRequestPrefix.size()));
    if (query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) != mToken) {
        DebugLog("Page bridge: a request that does not name this bridge was ignored");
        return QString();
    }
    // The preferences run modally inside this call, so a second request can arrive before the
    // first has returned.
    if (mEditing) {
        // One preferences session at a time; the page that asked first is still waiting.
        DebugLog("Page bridge: preferences already open, request ignored");
        return QString();
    }
    mEditing = true;
    // Runs the preferences modally; returns when they are closed.
    mObject.EditSubscriptions(query.queryItemValue(QStringLiteral("mfgr"), QUrl::FullyDecoded));
    mEditing = false;
    return QStringLiteral("closed");
}

QString PageBridge::pageScriptSource(const QString& valuesJson) {
    initPageBridgeResources();
    QString source = readResource(QStringLiteral(":/vantle/vantle-external.js"));
    return source.replace(QStringLiteral("VANTLE_EXTERNAL_VALUES"), valuesJson);
}

QString PageBridge::isolatedScriptSource(const QString& token) {
    initPageBridgeResources();
    QString source = readResource(QStringLiteral(":/vantle/vantle-external-isolated.js"));
    // A token ab is written as ["ab"]; cutting the first and last character leaves "ab" with its
    // quotes and any escapes in place.
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact));
    // The token as a string literal: the array's only element.
    return source.replace(QStringLiteral("VANTLE_EXTERNAL_TOKEN"),
                          quoted.mid(1, quoted.size() - 2));
}

QString PageBridge::valuesJson() {
    const QJsonObject values{{"AppVersion", jsonOf(mObject.AppVersion())},
                             {"AppVersionStr", jsonOf(mObject.AppVersionStr())},
                             {"CurrentMsgId", jsonOf(mObject.CurrentMsgId())}};
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

void PageBridge::attach(QWebEnginePage* page) {
    if (page == nullptr || !page->scripts().find(kIsolatedScriptName).isEmpty()) {
        return;
    }
    if (auto* policyPage = qobject_cast<WebViewPolicyDelegatePage*>(page)) {
        // The handler holds a pointer to this bridge, so it must not be called once the bridge is
        // gone.
        policyPage->setPromptHandler(
            [this](const QString& message) { return answerPrompt(message); });
    } else {
        platform::Log::write("Page bridge: this page cannot answer EditSubscriptions");
    }
    page->scripts().insert(documentCreationScript(kIsolatedScriptName, isolatedScriptSource(mToken),
                                                  QWebEngineScript::ApplicationWorld));
    // Has to follow the insertion above, because refresh leaves a page without the isolated script
    // alone.
    refresh(page);
}

void PageBridge::refresh(QWebEnginePage* page) {
    if (page == nullptr || page->scripts().find(kIsolatedScriptName).isEmpty()) {
        return;
    }
    // The values are fixed in the script's source, so the old script goes first; otherwise each
    // refresh would add another copy.
    for (const QWebEngineScript& old : page->scripts().find(kPageScriptName)) {
        page->scripts().remove(old);
    }
    page->scripts().insert(documentCreationScript(kPageScriptName, pageScriptSource(valuesJson()),
                                                  QWebEngineScript::MainWorld));
}

} // namespace client
