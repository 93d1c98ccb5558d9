#pragma once

namespace launcher {

// The launcher's application object as its delegate sees it.
class LauncherApplication {
public:
    virtual ~LauncherApplication() = default;
    // Ends the program normally (exit status 0) once control returns to the event loop.
    virtual void terminate() = 0;
    // Ends the program with the given status (the idle watcher's "no idle source").
    virtual void exitWithStatus(int status) = 0;
};

} // namespace launcher
