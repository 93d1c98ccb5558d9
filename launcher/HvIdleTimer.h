#pragma once

#include "platform/EventLoop.h"
#include "platform/IdleTimeSource.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace launcher {

// Calls its target once the user has been seen active and has then left the machine alone
// for more than the delay. Polls the idle time every 2.0 seconds on the event loop.
class HvIdleTimer {
public:
    using Target = std::function<void(HvIdleTimer&)>;
    // Ends the process with the given status; std::exit when none is given.
    using ExitHook = std::function<void(int)>;

    static constexpr double kPollSeconds = 2.0;
    static constexpr std::int32_t kWaitingForActivity = -1;
    static constexpr std::int32_t kArmed = 0;

    // init: status -1, no target, no timer, delay -1.
    HvIdleTimer(platform::EventLoop& loop, platform::IdleTimeSource& source,
                ExitHook exitHook = {});
    // initWithDelay:target:selector: starts polling at once. The delay is in idle units.
    HvIdleTimer(std::int32_t delay, Target target, platform::EventLoop& loop,
                platform::IdleTimeSource& source, ExitHook exitHook = {});
    ~HvIdleTimer();
    HvIdleTimer(const HvIdleTimer&) = delete;
    HvIdleTimer& operator=(const HvIdleTimer&) = delete;

    // One poll: activity (a reading of 0) arms the watcher; once armed, idleness strictly
    // above the delay stops the polling and calls the target. A failed reading changes
    // nothing.
    void idleTimerChecker();
    // The user's idle time in idle units (2^30 ns), or -1 when the reading failed. With no
    // source of idle time at all the process ends with status 1.
    std::int32_t systemIdleTime();

    // Nanoseconds shifted right by 30 bits, truncated to 32 bits.
    static std::int32_t idleUnits(std::uint64_t nanoseconds);

    std::int32_t status() const { return mStatus; }
    std::int32_t delaySeconds() const { return mDelaySeconds; }
    bool isPolling() const { return myTimer.has_value(); }

private:
    void schedule();
    void stop();

    platform::EventLoop& loop_;
    platform::IdleTimeSource& source_;
    ExitHook exitHook_;
    std::int32_t mStatus = kWaitingForActivity;
    Target mTarget;
    std::optional<platform::EventLoop::TimerId> myTimer;
    std::int32_t mDelaySeconds = -1;
};

} // namespace launcher
