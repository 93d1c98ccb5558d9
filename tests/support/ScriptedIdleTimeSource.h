#pragma once

#include "platform/IdleTimeSource.h"

#include <cstdint>
#include <deque>

namespace platform::testing {

// An idle-time source that answers a script of readings in order and then repeats the last
// one (no source at all when the script was empty). Counts the questions.
class ScriptedIdleTimeSource final : public IdleTimeSource {
public:
    // One idle unit of the launcher's watcher: 2^30 nanoseconds.
    static constexpr std::uint64_t kUnit = std::uint64_t{1} << 30;

    void push(IdleReading reading) { script_.push_back(reading); }
    // A reading of exactly the given number of idle units.
    void pushUnits(std::uint64_t units) { push(IdleReading::idle(units * kUnit)); }

    IdleReading idleTime() override {
        ++asked;
        if (script_.empty()) {
            return last_;
        }
        last_ = script_.front();
        script_.pop_front();
        return last_;
    }

    int asked = 0;

private:
    std::deque<IdleReading> script_;
    IdleReading last_ = IdleReading::noSource();
};

} // namespace platform::testing
