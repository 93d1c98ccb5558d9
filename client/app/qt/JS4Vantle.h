#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace client {

class JS4VantleHost;

// The object behind a message page's "external": exactly four operations and no properties.
// Pages reach it through the page bridge (PageBridge), which calls these by name.
class JS4Vantle : public QObject {
    Q_OBJECT

public:
    explicit JS4Vantle(JS4VantleHost& host, QObject* parent = nullptr);

    // Opens the preferences on the manufacturer's channel; returns when they are closed.
    Q_INVOKABLE void EditSubscriptions(const QString& mfgr);
    // The integer value of the information entry "NumericVersion"; null when it is absent.
    Q_INVOKABLE QVariant AppVersion();
    // The information entry "CFBundleShortVersionString"; null when it is absent.
    Q_INVOKABLE QVariant AppVersionStr();
    // The "msg_id" of the message being shown; null when there is none.
    Q_INVOKABLE QVariant CurrentMsgId();

private:
    JS4VantleHost& myDoc;
};

} // namespace client
