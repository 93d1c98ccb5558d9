// The idle watcher on a manual event loop with a scripted idle source.

#include "launcher/HvIdleTimer.h"

#include "platform/Log.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ScriptedIdleTimeSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace launcher;

namespace {

using platform::IdleReading;
using platform::testing::ScriptedIdleTimeSource;

constexpr std::uint64_t kUnit = ScriptedIdleTimeSource::kUnit;

class HvIdleTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Log::setSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override { platform::Log::setSink({}); }

    std::unique_ptr<HvIdleTimer> makeWatcher() {
        return std::make_unique<HvIdleTimer>(
            20, [this](HvIdleTimer& timer) { fired_.push_back(&timer); }, loop_, source_,
            [this](int status) { exits_.push_back(status); });
    }

    platform::ManualEventLoop loop_;
    ScriptedIdleTimeSource source_;
    std::vector<HvIdleTimer*> fired_;
    std::vector<int> exits_;
    std::vector<std::string> log_;
};

TEST_F(HvIdleTimerTest, FiresOnlyAfterActivityThenIdlenessAboveTheDelay) {
    struct Case {
        const char* name;
        std::vector<IdleReading> readings;
        // The poll (1-based) that calls the target; 0: none of them.
        int firesAt;
    };
    const auto units = [](std::uint64_t n) { return IdleReading::idle(n * kUnit); };
    const IdleReading failed = IdleReading::failed();
    const Case cases[] = {
        {"0, 20 waits; 21 fires", {units(0), units(20), units(21)}, 3},
        {"just under 21 units is 20", {units(0), IdleReading::idle(21 * kUnit - 1), units(21)}, 3},
        {"idle since before the start waits for activity",
         {units(30), units(45), units(60), units(0), units(10), units(22)},
         6},
        {"never active: never fires", {units(25), units(50), units(75), units(100)}, 0},
        {"less than a unit counts as activity", {IdleReading::idle(kUnit - 1), units(21)}, 2},
        {"activity again while armed", {units(0), units(5), units(0), units(21)}, 4},
        {"failed readings change nothing", {failed, units(0), failed, failed, units(21)}, 5},
        {"a failure does not arm", {units(30), failed, units(21), units(40)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualEventLoop loop;
        ScriptedIdleTimeSource source;
        for (const IdleReading& reading : c.readings) {
            source.push(reading);
        }
        int fired = 0;
        int firedAtPoll = 0;
        HvIdleTimer watcher(
            20, [&](HvIdleTimer&) { ++fired; }, loop, source, [](int) { FAIL() << "exit"; });
        EXPECT_EQ(watcher.status(), HvIdleTimer::kWaitingForActivity);
        for (int poll = 1; poll <= static_cast<int>(c.readings.size()); ++poll) {
            loop.advance(HvIdleTimer::kPollSeconds);
            if (fired > 0 && firedAtPoll == 0) {
                firedAtPoll = poll;
            }
        }
        // Further polls repeat the last reading; a watcher that fired polls no more.
        const int askedBefore = source.asked;
        loop.advance(10 * HvIdleTimer::kPollSeconds);
        EXPECT_EQ(firedAtPoll, c.firesAt);
        if (c.firesAt > 0) {
            EXPECT_EQ(fired, 1);
            EXPECT_EQ(askedBefore, c.firesAt);
            EXPECT_EQ(source.asked, askedBefore);
            EXPECT_FALSE(watcher.isPolling());
            EXPECT_EQ(loop.pendingTimerCount(), 0u);
        } else {
            EXPECT_EQ(fired, 0);
            EXPECT_TRUE(watcher.isPolling());
        }
    }
}

TEST_F(HvIdleTimerTest, PollsEveryTwoSecondsAndHandsItselfToTheTarget) {
    source_.pushUnits(0);
    source_.pushUnits(21);
    auto watcher = makeWatcher();
    EXPECT_EQ(watcher->delaySeconds(), 20);
    loop_.advance(1.99);
    EXPECT_EQ(source_.asked, 0);
    loop_.advance(0.01);
    EXPECT_EQ(source_.asked, 1);
    EXPECT_EQ(watcher->status(), HvIdleTimer::kArmed);
    loop_.advance(1.99);
    EXPECT_TRUE(fired_.empty());
    loop_.advance(0.01);
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0], watcher.get());
}

TEST_F(HvIdleTimerTest, TargetMayDestroyTheWatcher) {
    source_.pushUnits(0);
    source_.pushUnits(21);
    std::unique_ptr<HvIdleTimer> watcher;
    int fired = 0;
    watcher = std::make_unique<HvIdleTimer>(
        20,
        [&](HvIdleTimer&) {
            ++fired;
            watcher.reset();
        },
        loop_, source_, [](int) {});
    loop_.advance(10 * HvIdleTimer::kPollSeconds);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(watcher, nullptr);
    EXPECT_EQ(loop_.pendingTimerCount(), 0u);
}

TEST_F(HvIdleTimerTest, NoIdleSourceLogsAndExitsWithStatusOne) {
    // An empty script is a machine without any idle-time source.
    auto watcher = makeWatcher();
    loop_.advance(HvIdleTimer::kPollSeconds);
    EXPECT_EQ(exits_, std::vector<int>{1});
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "HvIdleTimer: No IOHIDSystem Objects\n");
    // Ending is left to the hook; the watcher itself polls no more.
    loop_.advance(10 * HvIdleTimer::kPollSeconds);
    EXPECT_EQ(exits_.size(), 1u);
    EXPECT_EQ(source_.asked, 1);
    EXPECT_TRUE(fired_.empty());
}

TEST_F(HvIdleTimerTest, PlainWatcherHasNoTargetAndDoesNotPoll) {
    HvIdleTimer watcher(loop_, source_);
    EXPECT_EQ(watcher.status(), -1);
    EXPECT_EQ(watcher.delaySeconds(), -1);
    EXPECT_FALSE(watcher.isPolling());
    EXPECT_EQ(loop_.pendingTimerCount(), 0u);
    // Asked directly, it converts to idle units.
    source_.push(IdleReading::idle(21 * kUnit + kUnit / 2));
    source_.push(IdleReading::failed());
    EXPECT_EQ(watcher.systemIdleTime(), 21);
    EXPECT_EQ(watcher.systemIdleTime(), -1);
}

} // namespace
