/*
 * Asks the session bus for the idle time and returns the first usable count, turned from
 * milliseconds into nanoseconds. Every reading looks the services up again, so a monitor that
 * appears or goes away between readings is noticed. A registered service without a usable answer
 * does not end the search; it only makes the final result a failed reading instead of no source.
 */
#include "platform/qt/DBusIdleTimeSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace platform {

namespace {

struct Monitor {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
};

// Tried from top to bottom, so the second is asked only when the first is not registered or gives
// no usable count.
constexpr Monitor kMonitors[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "GetIdletime"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "GetSessionIdleTime"},
};

// Milliseconds from the reply's first argument; absent for an error or a value that is not a
// count.
std::optional<std::uint64_t> milliseconds(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    switch (value.metaType().id()) {
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::LongLong:
    case QMetaType::Int: {
        // Checked while still signed: -1 turned into an unsigned number would look like an
        // enormous idle time.
        const qlonglong count = value.toLongLong();
        if (count < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(count);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

DBusIdleTimeSource::DBusIdleTimeSource() : DBusIdleTimeSource(QDBusConnection::sessionBus()) {}

DBusIdleTimeSource::DBusIdleTimeSource(const QDBusConnection& connection)
    : connection_(std::make_unique<QDBusConnection>(connection)) {}

// Defined here because deleting through the unique_ptr needs the complete QDBusConnection, which
// the header only declares.
DBusIdleTimeSource::~DBusIdleTimeSource() = default;

IdleReading DBusIdleTimeSource::idleTime() {
    if (!connection_->isConnected() || connection_->interface() == nullptr) {
        return IdleReading::noSource();
    }
    bool anyService = false;
    for (const Monitor& monitor : kMonitors) {
        const QDBusReply<bool> registered =
            connection_->interface()->isServiceRegistered(QString::fromLatin1(monitor.service));
        // An invalid reply means the question to the bus itself failed; it counts as not
        // registered.
        if (!registered.isValid() || !registered.value()) {
            continue;
        }
        anyService = true;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(monitor.service), QString::fromLatin1(monitor.path),
            QString::fromLatin1(monitor.interface), QString::fromLatin1(monitor.method));
        // Blocks the calling thread. With both services registered but silent, these calls can
        // take two seconds together.
        const QDBusMessage reply = connection_->call(call, QDBus::Block, kCallTimeoutMilliseconds);
        if (const auto ms = milliseconds(reply)) {
            // Far beyond any real idle time; the product below must not wrap.
            constexpr std::uint64_t kMaxMilliseconds = UINT64_MAX / 1000000u;
            return IdleReading::idle(std::min(*ms, kMaxMilliseconds) * 1000000u);
        }
    }
    return anyService ? IdleReading::failed() : IdleReading::noSource();
}

} // namespace platform
