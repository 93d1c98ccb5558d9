// The session idle monitor source against a private D-Bus daemon, with stand-in idle
// monitors served from a thread of their own (the source's calls block the main thread).

#include "platform/qt/DBusIdleTimeSource.h"

#include "platform/ChildProcess.h"
#include "tests/support/ReportingServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

extern char** environ;

namespace {

using platform::IdleReading;

class FakeMutterMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    std::atomic<quint64> milliseconds{0};

public slots:
    quint64 GetIdletime() { return milliseconds; }
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    std::atomic<uint> milliseconds{0};

public slots:
    uint GetSessionIdleTime() { return milliseconds; }
};

// A private bus: dbus-daemon with a minimal configuration, listening in a temporary folder.
class PrivateBus {
public:
    PrivateBus() {
        platform::testing::writeText(
            dir_ / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
                dir_.path().string() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        const auto program = platform::findExecutable("dbus-daemon");
        if (!program) {
            return;
        }
        server_ = std::make_unique<platform::testing::ReportingServer>(*program, [&](int fd) {
            return std::vector<std::string>{program->string(), "--nofork",
                                            "--config-file=" + (dir_ / "bus.conf").string(),
                                            "--print-address=" + std::to_string(fd)};
        });
        address_ = QString::fromStdString(server_->line());
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    platform::testing::TempDir dir_;
    std::unique_ptr<platform::testing::ReportingServer> server_;
    QString address_;
};

class DBusIdleTimeSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus_.address().isEmpty()) {
            GTEST_SKIP() << "no private D-Bus daemon";
        }
        mutter_.moveToThread(&thread_);
        screenSaver_.moveToThread(&thread_);
        thread_.start();
    }
    void TearDown() override {
        for (const QString& name : connections_) {
            QDBusConnection::disconnectFromBus(name);
        }
        thread_.quit();
        thread_.wait();
    }

    QDBusConnection connect(const QString& name) {
        connections_.push_back(name);
        return QDBusConnection::connectToBus(bus_.address(), name);
    }
    // Serves the object under the service name on a connection of its own.
    void serve(const QString& service, const QString& path, QObject* object) {
        QDBusConnection connection = connect(service);
        ASSERT_TRUE(connection.isConnected());
        if (object != nullptr) {
            ASSERT_TRUE(connection.registerObject(path, object, QDBusConnection::ExportAllSlots));
        }
        ASSERT_TRUE(connection.registerService(service));
    }
    IdleReading read() {
        platform::DBusIdleTimeSource source(connect(QStringLiteral("client")));
        return source.idleTime();
    }

    PrivateBus bus_;
    QThread thread_;
    FakeMutterMonitor mutter_;
    FakeScreenSaver screenSaver_;
    std::vector<QString> connections_;
};

constexpr std::uint64_t kMillisecond = 1'000'000;

TEST_F(DBusIdleTimeSourceTest, MutterMonitorAnswersFirst) {
    mutter_.milliseconds = 1500;
    screenSaver_.milliseconds = 99;
    serve(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
          QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &mutter_);
    serve(QStringLiteral("org.freedesktop.ScreenSaver"),
          QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver_);
    EXPECT_EQ(read(), IdleReading::idle(1500 * kMillisecond));
}

TEST_F(DBusIdleTimeSourceTest, ScreenSaverAnswersWithoutMutterOrWhenMutterFails) {
    screenSaver_.milliseconds = 2500;
    serve(QStringLiteral("org.freedesktop.ScreenSaver"),
          QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver_);
    EXPECT_EQ(read(), IdleReading::idle(2500 * kMillisecond));
    // A Mutter name with no monitor object behind it.
    serve(QStringLiteral("org.gnome.Mutter.IdleMonitor"), {}, nullptr);
    EXPECT_EQ(read(), IdleReading::idle(2500 * kMillisecond));
}

TEST_F(DBusIdleTimeSourceTest, ServiceThatDoesNotAnswerIsAFailedReadingNoServiceIsNoSource) {
    EXPECT_EQ(read(), IdleReading::noSource());
    serve(QStringLiteral("org.gnome.Mutter.IdleMonitor"), {}, nullptr);
    EXPECT_EQ(read(), IdleReading::failed());
}

TEST(DBusIdleTimeSourceNoBusTest, NoBusIsNoSource) {
    platform::testing::TempDir dir;
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString((dir / "no-bus").string()),
        QStringLiteral("nowhere"));
    platform::DBusIdleTimeSource source(nowhere);
    EXPECT_EQ(source.idleTime(), IdleReading::noSource());
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace

#include "DBusIdleTimeSourceTest.moc"
