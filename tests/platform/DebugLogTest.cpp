#include "platform/DebugLog.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink([this](std::string_view line) { lines_.emplace_back(line); });
        resetDebugLogLevelForTesting();
    }
    void TearDown() override {
        Log::setSink({});
        UserDefaults::standard() = UserDefaults();
        resetDebugLogLevelForTesting();
    }

    static void useLevel(const std::optional<std::string>& level) {
        std::vector<std::string> arguments{"vantle"};
        if (level) {
            arguments.insert(arguments.end(), {"-HV_LOG_LEVEL", *level});
        }
        UserDefaults::standard() = UserDefaults(std::nullopt, arguments);
    }

    std::vector<std::string> lines_;
};

TEST_F(DebugLogTest, OnlyLevelOneWrites) {
    struct Case {
        std::optional<std::string> level;
        std::optional<int> cached; // the answer, where it is fixed
        bool writes;
    };
    const Case cases[] = {
        {"1", 1, true},
        {"0", 0, false},
        {"2", 2, false},
        {std::nullopt, 0, false},
        {"-1", std::nullopt, false},
        {"1.9", 1, true},
        {"11", 11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level.value_or("absent"));
        lines_.clear();
        resetDebugLogLevelForTesting();
        useLevel(c.level);
        const int answer = DebugLog("Reset min time for topic %@ to %d", "news", 60);
        if (c.cached) {
            EXPECT_EQ(answer, *c.cached);
        }
        if (c.writes) {
            EXPECT_EQ(lines_, std::vector<std::string>{"Reset min time for topic news to 60"});
        } else {
            EXPECT_TRUE(lines_.empty());
        }
    }
}

TEST_F(DebugLogTest, LevelFromRegisteredDefaults) {
    UserDefaults::standard().registerDefaults({{"HV_LOG_LEVEL", Value(1)}});
    DebugLog("registered");
    EXPECT_EQ(lines_, std::vector<std::string>{"registered"});
}

TEST_F(DebugLogTest, LevelIsReadOnceForTheProcess) {
    useLevel("1");
    DebugLog("first");
    useLevel("0");
    DebugLog("second");
    EXPECT_EQ(lines_, (std::vector<std::string>{"first", "second"}));

    resetDebugLogLevelForTesting();
    useLevel("0");
    DebugLog("silent");
    useLevel("1");
    DebugLog("still silent");
    EXPECT_EQ(lines_.size(), 2u);
}

} // namespace
} // namespace platform
