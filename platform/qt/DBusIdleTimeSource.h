#pragma once

#include "platform/IdleTimeSource.h"

#include <memory>

class QDBusConnection;

namespace platform {

// The desktop session's idle monitor over the session bus: GNOME's
// org.gnome.Mutter.IdleMonitor (GetIdletime, milliseconds), else the freedesktop screen
// saver's GetSessionIdleTime (milliseconds). A bus or service that is not there is no source;
// a service that is there but does not answer is a failed reading. Needs a QCoreApplication.
class DBusIdleTimeSource final : public IdleTimeSource {
public:
    // The session bus.
    DBusIdleTimeSource();
    explicit DBusIdleTimeSource(const QDBusConnection& connection);
    ~DBusIdleTimeSource() override;
    DBusIdleTimeSource(const DBusIdleTimeSource&) = delete;
    DBusIdleTimeSource& operator=(const DBusIdleTimeSource&) = delete;

    IdleReading idleTime() override;

    // How long one call may take before it counts as failed.
    static constexpr int kCallTimeoutMilliseconds = 1000;

private:
    std::unique_ptr<QDBusConnection> connection_;
};

} // namespace platform
