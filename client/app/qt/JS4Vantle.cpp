#include "client/app/qt/JS4Vantle.h"

#include "client/app/qt/JS4VantleHost.h"
#include "platform/DebugLog.h"

namespace client {

JS4Vantle::JS4Vantle(JS4VantleHost& host, QObject* parent) : QObject(parent), myDoc(host) {}

void JS4Vantle::EditSubscriptions(const QString& mfgr) {
    // The web channel hands over one call at a time, so a second request from the page waits
    // until these preferences are closed.
    DebugLog("Page asked to edit subscriptions for %@", mfgr.toStdString());
    myDoc.showPrefsForMfgr(mfgr.toStdString());
}

QVariant JS4Vantle::AppVersion() {
    const platform::Dictionary info = myDoc.appInfo();
    const auto it = info.find("NumericVersion");
    if (it == info.end() || it->second.isNull()) {
        return {};
    }
    return QVariant::fromValue(static_cast<qint64>(it->second.integerValue()));
}

QVariant JS4Vantle::AppVersionStr() {
    const platform::Dictionary info = myDoc.appInfo();
    const auto it = info.find("CFBundleShortVersionString");
    if (it == info.end() || !it->second.isString()) {
        return {};
    }
    return QString::fromStdString(*it->second.asString());
}

QVariant JS4Vantle::CurrentMsgId() {
    const auto id = myDoc.currentMessageID();
    return id ? QVariant(QString::fromStdString(*id)) : QVariant();
}

} // namespace client
