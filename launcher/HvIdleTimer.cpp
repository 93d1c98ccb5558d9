#include "launcher/HvIdleTimer.h"

#include "platform/DebugLog.h"
#include "platform/Log.h"

#include <cstdlib>

namespace launcher {

HvIdleTimer::HvIdleTimer(platform::EventLoop& loop, platform::IdleTimeSource& source,
                         ExitHook exitHook)
    : loop_(loop), source_(source), exitHook_(std::move(exitHook)) {}

HvIdleTimer::HvIdleTimer(std::int32_t delay, Target target, platform::EventLoop& loop,
                         platform::IdleTimeSource& source, ExitHook exitHook)
    : loop_(loop), source_(source), exitHook_(std::move(exitHook)), mTarget(std::move(target)),
      mDelaySeconds(delay) {
    schedule();
    DebugLog("Scheduled timer in HvIdleTimer:initWithDelay");
}

HvIdleTimer::~HvIdleTimer() {
    stop();
}

void HvIdleTimer::schedule() {
    // A repeating timer: each poll arms the next one before it runs.
    myTimer = loop_.scheduleAfter(kPollSeconds, [this] {
        myTimer.reset();
        schedule();
        idleTimerChecker();
    });
}

void HvIdleTimer::stop() {
    if (myTimer) {
        loop_.cancelTimer(*myTimer);
        myTimer.reset();
    }
}

std::int32_t HvIdleTimer::idleUnits(std::uint64_t nanoseconds) {
    return static_cast<std::int32_t>(nanoseconds >> 30);
}

std::int32_t HvIdleTimer::systemIdleTime() {
    const platform::IdleReading reading = source_.idleTime();
    switch (reading.kind) {
    case platform::IdleReading::Kind::Idle:
        return idleUnits(reading.nanoseconds);
    case platform::IdleReading::Kind::Failed:
        DebugLog("Failed in HvIdleTimer: \n");
        return -1;
    case platform::IdleReading::Kind::NoSource:
        break;
    }
    platform::Log::write("HvIdleTimer: No IOHIDSystem Objects\n");
    // Nothing may poll again whether the hook ends the process at once or only asks the
    // event loop to end.
    stop();
    mStatus = kWaitingForActivity;
    if (exitHook_) {
        exitHook_(1);
    } else {
        std::exit(1);
    }
    return -1;
}

void HvIdleTimer::idleTimerChecker() {
    const std::int32_t idle = systemIdleTime();
    if (idle < 0) {
        return;
    }
    if (mStatus == kWaitingForActivity) {
        if (idle == 0) {
            mStatus = kArmed;
        }
        return;
    }
    if (mStatus == kArmed && idle > mDelaySeconds) {
        stop();
        DebugLog("HvIdleTimer: user idle for %d units, calling the target", idle);
        // The watcher stays idle for good. The target may end the watcher's life, so nothing
        // of it is touched after the call.
        if (mTarget) {
            Target target = mTarget;
            target(*this);
        }
    }
}

} // namespace launcher
