// vantle-launcher: started by the user's launch agent with "-s" and "-a"; checks the client's
// store for news and, when there is some, launches the client once the user is idle.

#include "client/document/HandOffRequest.h"
#include "launcher/LaunchMgr.h"
#include "launcher/RunningClient.h"
#include "launcher/qt/LauncherApp.h"
#include "launcher/qt/LauncherWindow.h"
#include "platform/IdleTimeSource.h"
#include "platform/LinuxWorkspace.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "platform/X11IdleTimeSource.h"
#include "platform/qt/DBusIdleTimeSource.h"
#include "platform/qt/InstanceChannel.h"
#include "platform/qt/QtEventLoop.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using client::HandOffRequest;
using launcher::LauncherApp;
using launcher::LauncherWindow;
using launcher::LaunchMgr;
using launcher::RunningClient;

namespace {

bool inWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::string_view(type) == "wayland") ||
           (wayland != nullptr && *wayland != '\0');
}

// The client's instance socket for the store.
class SocketRunningClient final : public RunningClient {
public:
    bool askToCheckForMessages(const std::filesystem::path& storePath) override {
        const auto socket =
            platform::instance::socketPath(HandOffRequest::kInstanceName, storePath);
        HandOffRequest request;
        request.kind = HandOffRequest::Kind::Check;
        return socket &&
               platform::instance::send(*socket, request.toMessage(), std::chrono::seconds(3)) ==
                   platform::instance::Delivery::Delivered;
    }
};

} // namespace

int main(int argc, char** argv) {
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    // The launcher's own defaults domain ("HV_LOG_LEVEL" and the channel service's settings).
    platform::UserDefaults::configureStandardForMainBundle(
        "com.halvane.VantleLauncher", platform::ProcessInfo::current().arguments());
    LauncherApp app(argc, argv);
    platform::QtEventLoop loop;

    // Under Wayland the X server (Xwayland) sees only the input of X programs, so the
    // session's own idle monitor is asked first there.
    platform::IdleTimeChain idleTime;
    if (inWaylandSession()) {
        idleTime.add(std::make_unique<platform::DBusIdleTimeSource>());
        idleTime.add(std::make_unique<platform::X11IdleTimeSource>());
    } else {
        idleTime.add(std::make_unique<platform::X11IdleTimeSource>());
        idleTime.add(std::make_unique<platform::DBusIdleTimeSource>());
    }
    platform::LinuxWorkspace workspace;
    LauncherWindow window;

    LaunchMgr::Environment environment{platform::UserFolders(),
                                       platform::SystemLayout(),
                                       platform::ProcessInfo::current(),
                                       {},
                                       {}};
    SocketRunningClient runningClient;
    LaunchMgr delegate(std::move(environment),
                       {loop, idleTime, workspace, app, &window, &runningClient});
    app.setDelegate(&delegate);

    // The window stays hidden unless asked for.
    if (const char* show = std::getenv("VANTLE_LAUNCHER_SHOW"); show != nullptr) {
        window.show();
    }
    // The check runs inside the event loop, so that ending the program from it works.
    loop.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
