#pragma once

#include "launcher/LauncherApplication.h"

#include <QApplication>

namespace launcher {

class LaunchMgr;

// The launcher's application object: owns the Qt event loop and ends the program.
class LauncherApp final : public QApplication, public LauncherApplication {
    Q_OBJECT

public:
    LauncherApp(int& argc, char** argv);

    void setDelegate(LaunchMgr* delegate) { delegate_ = delegate; }
    LaunchMgr* delegate() const { return delegate_; }

    void terminate() override;
    void exitWithStatus(int status) override;
    // A constant for the window's bindings.
    bool getFalse() const { return false; }

private:
    LaunchMgr* delegate_ = nullptr;
};

} // namespace launcher
