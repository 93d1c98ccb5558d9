#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace navigator {

// Watches the workspace's launch and terminate notices (main thread) for one program that a
// request on the worker thread has opened and waits for: launches of the target add one,
// terminations take one away, and the last one to end clears the flag the worker polls. The
// observers share their state with the watch, not with the request, so a notice that is
// delivered late never reaches a request that has gone.
class FwlApplicationWatch {
public:
    using Matcher = std::function<bool(const platform::Dictionary& userInfo)>;

    // Observes from construction to destruction.
    FwlApplicationWatch(platform::NotificationCenter& center, Matcher isTarget);
    ~FwlApplicationWatch();
    FwlApplicationWatch(const FwlApplicationWatch&) = delete;
    FwlApplicationWatch& operator=(const FwlApplicationWatch&) = delete;

    void setLaunching(bool launching);
    bool isLaunching() const;
    short launchCount() const;
    // Sleeps in steps of 0.1 second while the flag is set.
    void waitWhileLaunching() const;

private:
    struct State {
        std::atomic<bool> launching{false};
        std::mutex mutex;
        short count = 0;
        Matcher isTarget;
    };

    platform::NotificationCenter& center_;
    std::shared_ptr<State> state_;
    platform::NotificationCenter::ObserverId launchObserver_ = 0;
    platform::NotificationCenter::ObserverId terminateObserver_ = 0;
};

} // namespace navigator
