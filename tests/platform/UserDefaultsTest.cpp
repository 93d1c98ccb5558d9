#include "platform/UserDefaults.h"

#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::writeText;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PropertyList::writeFile(file_, Value(Dictionary{
                                                       {"K", Value("file")},
                                                       {"F", Value("file")},
                                                   })));
    }

    UserDefaults make(const std::vector<std::string>& arguments) {
        UserDefaults defaults(file_, arguments);
        defaults.registerDefaults(
            {{"K", Value("registered")}, {"F", Value("registered")}, {"R", Value("registered")}});
        return defaults;
    }

    TempDir dir_;
    std::filesystem::path file_ = dir_ / "com.example.plist";
};

TEST_F(UserDefaultsTest, ArgumentsBeatTheFileWhichBeatsRegisteredDefaults) {
    const auto defaults = make({"/usr/bin/prog", "-K", "argument"});
    EXPECT_EQ(defaults.stringForKey("K"), "argument");
    EXPECT_EQ(defaults.stringForKey("F"), "file");
    EXPECT_EQ(defaults.stringForKey("R"), "registered");
    EXPECT_FALSE(defaults.objectForKey("missing").has_value());
}

TEST_F(UserDefaultsTest, WhichArgumentsAreKeys) {
    struct Case {
        std::vector<std::string> arguments;
        Dictionary keys; // keys of the argument domain among A, B, foo, -foo, prog
    };
    const Case cases[] = {
        {{"-A", "-B", "1"}, {{"B", Value("1")}}}, // the program path is never a key
        {{"prog", "--foo", "bar", "-A", "x"}, {{"A", Value("x")}}},
        {{"prog", "-A"}, {}},                         // no value
        {{"prog", "-A", "-1"}, {{"A", Value("-1")}}}, // a value may start with '-'
        {{"prog", "-A", "1", "-A", "2"}, {{"A", Value("2")}}},
        {{"prog", "stray", "-B", ""}, {{"B", Value("")}}},
        {{"prog", "-", "x"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) {
            joined += "[" + a + "]";
        }
        SCOPED_TRACE(joined);
        const UserDefaults defaults(std::nullopt, c.arguments);
        Dictionary found;
        for (const char* key : {"A", "B", "foo", "-foo", "prog", "-A", ""}) {
            if (auto value = defaults.objectForKey(key)) {
                found.emplace(key, *value);
            }
        }
        EXPECT_EQ(Value(found), Value(c.keys));
    }
}

TEST_F(UserDefaultsTest, ArgumentTextReadsAsNumber) {
    const auto defaults = make({"prog", "-HV_LOG_LEVEL", "1", "-On", "YES", "-N", "-3"});
    EXPECT_EQ(defaults.integerForKey("HV_LOG_LEVEL"), 1);
    EXPECT_TRUE(defaults.boolForKey("On"));
    EXPECT_EQ(defaults.integerForKey("N"), -3);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
}

TEST_F(UserDefaultsTest, StringForKeyAnswersOnlyText) {
    UserDefaults defaults(std::nullopt, {});
    defaults.registerDefaults({{"n", Value(3)}, {"s", Value("x")}});
    EXPECT_FALSE(defaults.stringForKey("n").has_value());
    EXPECT_EQ(defaults.stringForKey("s"), "x");
}

TEST_F(UserDefaultsTest, SetObjectPersistsButArgumentsStillWin) {
    auto defaults = make({"prog", "-K", "argument"});
    EXPECT_TRUE(defaults.setObject("K", Value("stored")));
    EXPECT_TRUE(defaults.setObject("New", Value(7)));
    EXPECT_EQ(defaults.stringForKey("K"), "argument");
    EXPECT_EQ(defaults.integerForKey("New"), 7);

    const UserDefaults reread(file_, {"prog"});
    EXPECT_EQ(reread.stringForKey("K"), "stored");
    EXPECT_EQ(reread.stringForKey("F"), "file");
    EXPECT_EQ(reread.integerForKey("New"), 7);
}

TEST_F(UserDefaultsTest, SetObjectCreatesTheFolder) {
    const auto nested = dir_ / "Library" / "Preferences" / "x.plist";
    UserDefaults defaults(nested, {"prog"});
    EXPECT_TRUE(defaults.setObject("a", Value(true)));
    EXPECT_EQ(UserDefaults(nested, {}).objectForKey("a"), Value(true));
}

TEST_F(UserDefaultsTest, UnreadableFileIsAnEmptyDomain) {
    writeText(file_, "this is no property list");
    const auto defaults = make({"prog"});
    EXPECT_EQ(defaults.stringForKey("K"), "registered");
}

TEST_F(UserDefaultsTest, StandardReadsTheDomainFileUnderTheConfigFolder) {
    ScopedEnv config("XDG_CONFIG_HOME", dir_.path().string());
    std::filesystem::create_directory(dir_ / "Preferences");
    ASSERT_TRUE(PropertyList::writeFile(dir_ / "Preferences" / "com.example.app.plist",
                                        Value(Dictionary{{"HV_LOG_LEVEL", Value(2)}})));
    UserDefaults::configureStandard("com.example.app", {"prog", "-Other", "v"});
    EXPECT_EQ(UserDefaults::standard().integerForKey("HV_LOG_LEVEL"), 2);
    EXPECT_EQ(UserDefaults::standard().stringForKey("Other"), "v");
    UserDefaults::standard() = UserDefaults();
}

} // namespace
} // namespace platform
