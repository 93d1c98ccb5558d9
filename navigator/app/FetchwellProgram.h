#pragma once

#include "platform/SystemLayout.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class QtEventLoop;
class UserDefaults;
} // namespace platform

namespace navigator {

class FwlMainWindowController;
class FwlQtAlertPresenter;
class FwlQtMainWindow;
class FwlSharedAgent;
class FwlSharedCatalogue;
class FwlSharedManagers;
class FwlAlertPanelManager;
class FwlBundleLocalizer;

// The fetchwell program put together on the Qt event loop: the main window, its controller,
// and the shared agent, catalogue and device managers. Made after the application object;
// tests make one in-process.
class FetchwellProgram {
public:
    struct Options {
        // Where the system's absolute paths are resolved.
        platform::SystemLayout layout;
        // The navigator's application folder; the running program's when absent.
        std::optional<std::filesystem::path> bundlePath;
        // Keeps the window's frame; the process's standard defaults when null.
        platform::UserDefaults* defaults = nullptr;
        // Asks the application to end; the Qt application's quit when empty.
        std::function<void()> terminate;
    };

    explicit FetchwellProgram(Options options);
    ~FetchwellProgram();
    FetchwellProgram(const FetchwellProgram&) = delete;
    FetchwellProgram& operator=(const FetchwellProgram&) = delete;

    // Sets up the window; false when the program is to end at once (no terms page). The
    // start-up checks and the information chain follow once the event loop runs.
    bool start();
    // The event loop has ended: the controller's quitting work, and a moment for a cancelled
    // request to finish. Runs once.
    void finish();

    bool isTerminating() const;
    FwlQtMainWindow& window() { return *window_; }
    FwlMainWindowController& controller() { return *controller_; }

    // The system-version gate of the program's entry.
    static bool systemVersionAllowsStart(const platform::SystemLayout& layout);

private:
    Options options_;
    bool finished_ = false;
    std::unique_ptr<FwlBundleLocalizer> localizer_;
    std::unique_ptr<FwlQtMainWindow> window_;
    std::unique_ptr<FwlQtAlertPresenter> presenter_;
    std::unique_ptr<FwlAlertPanelManager> alerts_;
    std::unique_ptr<FwlSharedAgent> agent_;
    std::unique_ptr<FwlSharedCatalogue> catalogue_;
    std::unique_ptr<FwlSharedManagers> managers_;
    std::unique_ptr<FwlMainWindowController> controller_;
};

// The fetchwell program's entry: the system-version gate, then the program on a Qt
// application. Returns the exit status.
int FetchwellMain(int argc, char** argv);

} // namespace navigator
