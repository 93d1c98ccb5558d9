#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One answer about the user's idle time: the nanoseconds since the last keyboard or pointer
// input, a reading that failed this time, or no source of idle time on this machine at all.
struct IdleReading {
    enum class Kind { Idle, Failed, NoSource };

    Kind kind = Kind::NoSource;
    std::uint64_t nanoseconds = 0;

    static IdleReading idle(std::uint64_t nanoseconds) { return {Kind::Idle, nanoseconds}; }
    static IdleReading failed() { return {Kind::Failed, 0}; }
    static IdleReading noSource() { return {Kind::NoSource, 0}; }

    bool operator==(const IdleReading&) const = default;
};

// Where the user's idle time comes from (the X screen saver extension, the session's idle
// monitor, a test script).
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    virtual IdleReading idleTime() = 0;
};

// Asks its sources in order and answers the first idle time one of them gives. When none
// gives one, the answer is a failed reading if any source exists but failed, and no source
// when none of them exists.
class IdleTimeChain final : public IdleTimeSource {
public:
    IdleTimeChain() = default;
    explicit IdleTimeChain(std::vector<std::unique_ptr<IdleTimeSource>> sources)
        : sources_(std::move(sources)) {}

    void add(std::unique_ptr<IdleTimeSource> source) { sources_.push_back(std::move(source)); }
    IdleReading idleTime() override;

private:
    std::vector<std::unique_ptr<IdleTimeSource>> sources_;
};

} // namespace platform
