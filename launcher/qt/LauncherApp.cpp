#include "launcher/qt/LauncherApp.h"

#include "launcher/LaunchMgr.h"
#include "platform/DebugLog.h"

namespace launcher {

LauncherApp::LauncherApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("VantleLauncher"));
    setQuitOnLastWindowClosed(false);
    DebugLog("Before returning from LauncherApp init our delegate is %@ ",
             delegate_ != nullptr ? delegate_->description() : std::string("(null)"));
}

void LauncherApp::terminate() {
    exitWithStatus(0);
}

void LauncherApp::exitWithStatus(int status) {
    // Ends exec() with the status once control is back in the event loop.
    QCoreApplication::exit(status);
}

} // namespace launcher
