/*
 * Tracks a launched program by counting workspace notices and lets another thread poll a flag
 * until the program has ended. The callbacks and the watch share one state block: a mutex guards
 * the count, while the flag is atomic so that polling needs no lock. Launch notices do not set the
 * flag; the user of the watch sets it before waiting, since it starts out false and the wait would
 * return at once.
 */
#include "navigator/workflow/requests/FwlApplicationWatch.h"

#include "platform/Workspace.h"

#include <chrono>
#include <string>
#include <thread>

namespace navigator {

FwlApplicationWatch::FwlApplicationWatch(platform::NotificationCenter& center, Matcher isTarget)
    : center_(center), state_(std::make_shared<State>()) {
    // The matcher is stored before the observers are registered because the callbacks read it
    // without the lock.
    state_->isTarget = std::move(isTarget);
    const std::shared_ptr<State> state = state_;
    launchObserver_ = center_.addObserver(
        std::string(platform::Workspace::kDidLaunchApplicationNotification),
        [state](const platform::Notification& notification) {
            if (state->isTarget(notification.userInfo.value_or(platform::Dictionary{}))) {
                std::lock_guard lock(state->mutex);
                ++state->count;
            }
        });
    terminateObserver_ = center_.addObserver(
        std::string(platform::Workspace::kDidTerminateApplicationNotification),
        [state](const platform::Notification& notification) {
            if (!state->isTarget(notification.userInfo.value_or(platform::Dictionary{}))) {
                return;
            }
            std::lock_guard lock(state->mutex);
            // With two instances running the first termination leaves 1 and the flag stays set;
            // the second leaves 0 and clears it.
            --state->count;
            // An instance that ran before the watch began was never counted in, so the count
            // may go below zero; the wait ends all the same.
            if (state->count <= 0) {
                state->launching = false;
            }
        });
}

FwlApplicationWatch::~FwlApplicationWatch() {
    center_.removeObserver(launchObserver_);
    center_.removeObserver(terminateObserver_);
}

void FwlApplicationWatch::setLaunching(bool launching) {
    state_->launching = launching;
}

bool FwlApplicationWatch::isLaunching() const {
    return state_->launching;
}

short FwlApplicationWatch::launchCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->count;
}

// There is no time limit: the wait ends when a termination brings the count to zero or below, or
// when setLaunching(false) is called.
void FwlApplicationWatch::waitWhileLaunching() const {
    while (state_->launching) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace navigator
