/*
 * Tests how a check interval becomes a launch agent property list, and how that file is written
 * and handed to a loader program. The dictionary and loader path tests call static functions with
 * fixed inputs. The scheduling tests run a whole pass: write the agent file under a temporary
 * config folder, run the loader with remove and then load, and log both statuses. Their fixture
 * changes the process-wide log sink and user defaults, and puts them back after each test. Where
 * the build supplies a bundle path, one more test uses the real loader.
 */
#include "client/app/LaunchAgent.h"

#include "platform/ChildProcess.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/TestSupport.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace client;

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;
using platform::testing::RecordingProcessLauncher;

namespace {

// The space in the folder name is deliberate test data: the launcher path has to stay a single
// program argument.
const fs::path kBundle = "/opt/vantle suite/Vantle.app";
const fs::path kLauncher =
    "/opt/vantle suite/Vantle.app/Contents/Resources/VantleLauncher.app/Contents/MacOS/"
    "vantle-launcher";
// A Wednesday, the 15th, at 21:07.
const LaunchAgent::LocalTime kWednesday{7, 21, 3, 15};

// Returns the keys in the dictionary's own iteration order. The expected lists are written
// alphabetically, so a comparison fails on a missing key, an extra key or a different order.
std::vector<std::string> keysOf(const Dictionary& dict) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : dict) {
        keys.push_back(key);
    }
    return keys;
}

// The cases sit on both sides of each boundary. From 1 to 86399 seconds the interval is written as
// it is; 0, negative values and 86400 to 604799 give a calendar with just hour and minute; exactly
// 604800 adds the weekday; anything larger adds the day of the month instead.
TEST(LaunchAgentDictionary, ScheduleFollowsTheSmallestCheckInterval) {
    struct Case {
        std::int64_t interval;
        std::optional<std::int64_t> startInterval; // absent: a calendar schedule
        std::optional<std::int64_t> weekday;
        std::optional<std::int64_t> day;
    };
    const Case cases[] = {
        {-5, {}, {}, {}},     {0, {}, {}, {}},       {1, 1, {}, {}},       {86399, 86399, {}, {}},
        {86400, {}, {}, {}},  {86401, {}, {}, {}},   {604799, {}, {}, {}}, {604800, {}, 3, {}},
        {604801, {}, {}, 15}, {2592000, {}, {}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("N = " + std::to_string(c.interval));
        const Dictionary agent = LaunchAgent::agentDictionary(c.interval, kLauncher, kWednesday);
        if (c.startInterval) {
            EXPECT_EQ(keysOf(agent),
                      (std::vector<std::string>{"Label", "OnDemand", "ProgramArguments",
                                                "StartInterval"}));
            const Value& interval = agent.at("StartInterval");
            ASSERT_TRUE(interval.isInteger());
            EXPECT_EQ(*interval.asInteger(), *c.startInterval);
            // An interval schedule has no calendar, so the checks below do not apply to it.
            continue;
        }
        EXPECT_EQ(keysOf(agent), (std::vector<std::string>{"Label", "OnDemand", "ProgramArguments",
                                                           "StartCalendarInterval"}));
        const Dictionary* calendar = agent.at("StartCalendarInterval").asDictionary();
        ASSERT_NE(calendar, nullptr);
        std::vector<std::string> expectedKeys{"Hour", "Minute"};
        if (c.day) {
            // Day sorts before Hour, so it goes to the front, while Weekday sorts last and is
            // appended.
            expectedKeys.insert(expectedKeys.begin(), "Day");
        }
        if (c.weekday) {
            expectedKeys.push_back("Weekday");
        }
        EXPECT_EQ(keysOf(*calendar), expectedKeys);
        for (const auto& [key, value] : *calendar) {
            EXPECT_TRUE(value.isInteger()) << key;
        }
        EXPECT_EQ(calendar->at("Minute"), Value(7));
        EXPECT_EQ(calendar->at("Hour"), Value(21));
        if (c.weekday) {
            EXPECT_EQ(calendar->at("Weekday"), Value(static_cast<long long>(*c.weekday)));
        }
        if (c.day) {
            EXPECT_EQ(calendar->at("Day"), Value(static_cast<long long>(*c.day)));
        }
    }
}

// February can end on the 28th, so a later day would make some months skip the check. The 29th,
// 30th and 31st are therefore all written as 28, while 1 and 28 stay as they are.
TEST(LaunchAgentDictionary, DayOfMonthIsCappedAt28) {
    const std::pair<int, int> days[] = {{1, 1}, {28, 28}, {29, 28}, {30, 28}, {31, 28}};
    // 604801 is the smallest interval that yields a day of the month; 2592000 lies well inside
    // that range.
    for (const auto interval : {604801, 2592000}) {
        for (const auto& [today, written] : days) {
            SCOPED_TRACE("N = " + std::to_string(interval) + ", day " + std::to_string(today));
            const Dictionary agent =
                LaunchAgent::agentDictionary(interval, kLauncher, {0, 0, 0, today});
            EXPECT_EQ(agent.at("StartCalendarInterval").find("Day")->integerValue(), written);
        }
    }
    // A weekly schedule carries no day, whatever the date.
    const Dictionary weekly = LaunchAgent::agentDictionary(604800, kLauncher, {0, 0, 6, 31});
    // find returns null for an absent key, which is how the missing day is recognised.
    EXPECT_EQ(weekly.at("StartCalendarInterval").find("Day"), nullptr);
    EXPECT_EQ(weekly.at("StartCalendarInterval").find("Weekday")->integerValue(), 6);
}

TEST(LaunchAgentDictionary, LabelOnDemandAndExactlyThreeProgramArguments) {
    EXPECT_EQ(LaunchAgent::launcherPath(kBundle), kLauncher);
    // One interval for each of three schedule shapes: 0 gives a daily calendar, 3600 a plain
    // interval and 604800 a weekly calendar. The label, the flag and the arguments must not depend
    // on the shape.
    for (const std::int64_t interval : {0, 3600, 604800}) {
        const Dictionary agent = LaunchAgent::agentDictionary(interval, kLauncher, kWednesday);
        EXPECT_EQ(agent.at("Label"), Value("com.halvane.VantleLauncher"));
        EXPECT_EQ(agent.at("OnDemand"), Value(true));
        EXPECT_EQ(agent.at("ProgramArguments"),
                  Value(platform::Array{Value(kLauncher.string()), Value("-s"), Value("-a")}));
    }
}

TEST(LaunchAgentLoaderPath, EnvironmentThenUserDefaultThenInstalledLoader) {
    const platform::UserDefaults none;
    // The default is given as a command line would give it: the program name, then a key with a
    // leading dash, then its value.
    const platform::UserDefaults set(std::nullopt,
                                     {"vantle", "-VantleLaunchctlPath", "/custom/launchctl"});
    const platform::UserDefaults relative(std::nullopt,
                                          {"vantle", "-VantleLaunchctlPath", "launchctl"});
    const fs::path installed = "/opt/vantle suite/Vantle.app/Contents/MacOS/vantle-launchctl";
    struct Case {
        // A reference, so the defaults objects above must outlive the table that names them.
        const platform::UserDefaults& defaults;
        std::optional<std::string> environment;
        fs::path expected;
    };
    const Case cases[] = {
        {none, std::nullopt, installed},
        {set, std::nullopt, "/custom/launchctl"},
        {set, "/tests/recorder", "/tests/recorder"},
        {none, "/tests/recorder", "/tests/recorder"},
        // Not absolute, or empty: passed over.
        {set, "recorder", "/custom/launchctl"},
        {set, "", "/custom/launchctl"},
        {relative, std::nullopt, installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.value_or("(unset)"));
        EXPECT_EQ(LaunchAgent::loaderPath(kBundle, c.defaults, c.environment), c.expected);
    }
}

// A home with an empty Library ($XDG_CONFIG_HOME), trace logging on, and a recorder for the
// loader.
class SelfScheduling : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults are replaced before the log level is reset, so that a level taken from the
        // old defaults is not carried into the test.
        platform::UserDefaults::standard() =
            platform::UserDefaults(std::nullopt, {"vantle", "-HV_LOG_LEVEL", "1"});
        platform::resetDebugLogLevelForTesting();
        platform::Log::setSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture and has to be gone before log_ is destroyed. The defaults
        // and the level are shared by the whole process, so they are restored for the tests that
        // follow.
        platform::Log::setSink({});
        platform::UserDefaults::standard() = platform::UserDefaults();
        platform::resetDebugLogLevelForTesting();
    }

    platform::UserFolders folders() const {
        return platform::UserFolders(home_.path(), home_ / "data", home_ / "config");
    }
    // Each call builds a new scheduler on the same folders and the same recorder, so a test can
    // schedule twice and then look at the combined result. The clock is a copy of now and stands
    // still.
    SelfScheduler scheduler(LaunchAgent::LocalTime now = kWednesday) {
        return SelfScheduler(folders(), kBundle, "/recorder/launchctl", loader_,
                             [now] { return now; });
    }
    fs::path agentFile() const { return home_ / "config" / "LaunchAgents" / "vantle.plist"; }
    // Matches a complete line, not a part of one.
    bool logged(const std::string& line) const {
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }

    platform::testing::TempDir home_;
    RecordingProcessLauncher loader_;
    std::vector<std::string> log_;
};

// Lets unique_ptr own a libplist tree. plist_t is a void pointer, hence the unique_ptr<void> and
// the cast.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// The file is checked twice, first as text for its XML form and then through libplist as an
// independent reader. 604800 is the weekly case, so the calendar holds Minute 7, Hour 21 and
// Weekday 3.
TEST_F(SelfScheduling, WritesAnXmlPropertyListThatLibplistReadsBack) {
    const SelfScheduler::Outcome outcome = scheduler().schedule(604800);
    ASSERT_EQ(outcome.agentFile, agentFile());
    // The folder was made on demand, and no temporary file is left in it.
    EXPECT_EQ(platform::testing::TempDir::entriesOf(agentFile().parent_path()),
              std::vector<std::string>{"vantle.plist"});

    const std::string xml = platform::testing::readText(agentFile());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"", 0), 0u) << xml;
    EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    // The two tabs pin the indentation of a key inside the nested calendar dictionary.
    EXPECT_NE(xml.find("<key>Hour</key>\n\t\t<integer>21</integer>"), std::string::npos) << xml;

    plist_t raw = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &raw);
    // Owns the whole tree. The nodes fetched from it below are borrowed and must not be freed one
    // by one.
    std::unique_ptr<void, PlistFree> root(raw);
    ASSERT_EQ(plist_get_node_type(raw), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(raw), 4u);
    char* label = nullptr;
    plist_get_string_val(plist_dict_get_item(raw, "Label"), &label);
    EXPECT_STREQ(label, "com.halvane.VantleLauncher");
    // libplist hands out an allocated copy of the string, which the caller has to free.
    std::free(label);
    plist_t onDemand = plist_dict_get_item(raw, "OnDemand");
    ASSERT_EQ(plist_get_node_type(onDemand), PLIST_BOOLEAN);
    uint8_t on = 0;
    plist_get_bool_val(onDemand, &on);
    EXPECT_EQ(on, 1);
    plist_t arguments = plist_dict_get_item(raw, "ProgramArguments");
    ASSERT_EQ(plist_get_node_type(arguments), PLIST_ARRAY);
    ASSERT_EQ(plist_array_get_size(arguments), 3u);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < 3; ++i) {
        char* text = nullptr;
        plist_get_string_val(plist_array_get_item(arguments, i), &text);
        // A node that is not a string leaves text null. The empty string put in its place makes
        // the comparison below fail, where building a std::string from null would be undefined.
        texts.emplace_back(text ? text : "");
        std::free(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{kLauncher.string(), "-s", "-a"}));
    plist_t calendar = plist_dict_get_item(raw, "StartCalendarInterval");
    ASSERT_EQ(plist_get_node_type(calendar), PLIST_DICT);
    for (const auto& [key, expected] :
         {std::pair{"Minute", 7u}, std::pair{"Hour", 21u}, std::pair{"Weekday", 3u}}) {
        plist_t item = plist_dict_get_item(calendar, key);
        ASSERT_EQ(plist_get_node_type(item), PLIST_UINT) << key;
        uint64_t value = 0;
        plist_get_uint_val(item, &value);
        EXPECT_EQ(value, expected) << key;
    }
}

// The first run writes StartInterval 3600 and the second a monthly calendar for the 31st at 08:30.
// A merge with the old file, or a write over part of it, would leave the first key behind.
TEST_F(SelfScheduling, ReplacesThePreviousFileWhole) {
    ASSERT_TRUE(scheduler().schedule(3600).agentFile);
    ASSERT_TRUE(scheduler({30, 8, 0, 31}).schedule(2592000).agentFile);
    const std::string xml = platform::testing::readText(agentFile());
    // "StartCalendarInterval" does not contain the text "StartInterval", so the new key cannot
    // cause a false match.
    EXPECT_EQ(xml.find("StartInterval"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<key>Day</key>\n\t\t<integer>28</integer>"), std::string::npos) << xml;
}

TEST_F(SelfScheduling, RemovesThenLoadsAndLogsBothStatuses) {
    // Replies are used in the order they are queued: 3 answers the remove and 5 the load. The
    // nonzero status of the remove does not keep the load from running.
    loader_.reply(RecordingProcessLauncher::exited(3));
    loader_.reply(RecordingProcessLauncher::exited(5));
    const SelfScheduler::Outcome outcome = scheduler().schedule(86400);
    EXPECT_EQ(loader_.commandLines(),
              (std::vector<std::vector<std::string>>{
                  {"/recorder/launchctl", "remove", "com.halvane.VantleLauncher"},
                  {"/recorder/launchctl", "load", agentFile().string()}}));
    EXPECT_EQ(outcome.removeStatus, 3);
    EXPECT_EQ(outcome.loadStatus, 5);
    EXPECT_TRUE(logged("The task completions statuses were 3 and 5"));
}

// A step that cannot start counts as status 0 in the summary line, so only the "Failed to" line
// tells it from a step that succeeded. The statuses 2 and 4 differ so that a swap of the two steps
// would show.
TEST_F(SelfScheduling, ALoaderThatCannotStartIsLoggedAndTheOtherStepStillRuns) {
    struct Case {
        bool removeStarts;
        bool loadStarts;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {false,
         true,
         {"Failed to unload Caught ProcessStartError:no such loader",
          "The task completions statuses were 0 and 4"}},
        {true,
         false,
         {"Failed to load Caught ProcessStartError:no such loader",
          "The task completions statuses were 2 and 0"}},
        {false,
         false,
         {"Failed to unload Caught ProcessStartError:no such loader",
          "Failed to load Caught ProcessStartError:no such loader",
          "The task completions statuses were 0 and 0"}},
    };
    for (const Case& c : cases) {
        RecordingProcessLauncher loader;
        loader.reply(c.removeStarts ? RecordingProcessLauncher::exited(2)
                                    : RecordingProcessLauncher::failedToStart("ProcessStartError",
                                                                              "no such loader"));
        loader.reply(c.loadStarts ? RecordingProcessLauncher::exited(4)
                                  : RecordingProcessLauncher::failedToStart("ProcessStartError",
                                                                            "no such loader"));
        // All cases log into the fixture's one list, so it is emptied before each run.
        log_.clear();
        SelfScheduler(folders(), kBundle, "/missing/launchctl", loader, [] {
            return kWednesday;
        }).schedule(0);
        // An attempt that fails to start is recorded as a call too, so two calls show that the
        // second step was tried.
        EXPECT_EQ(loader.calls().size(), 2u);
        // The whole log is compared, so an additional line would fail the test as well.
        EXPECT_EQ(log_, c.lines);
    }
}

TEST_F(SelfScheduling, NothingIsLoadedWhenTheFileCannotBeWritten) {
    // The agent folder's name taken by a file, or the agent file's name by a folder.
    struct Case {
        const char* what;
        fs::path blocker;
        bool isFolder;
    };
    const Case cases[] = {
        {"folder", home_ / "config" / "LaunchAgents", false},
        {"file", home_ / "config" / "LaunchAgents" / "vantle.plist", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the blocker of the previous case. The first case leaves a plain file named
        // LaunchAgents, and the second could not create folders beneath it.
        fs::remove_all(home_ / "config");
        if (c.isFolder) {
            // Creating a subfolder makes the blocker a folder that is not empty, so a simple
            // remove could not clear it out of the way either.
            fs::create_directories(c.blocker / "inside");
        } else {
            platform::testing::writeText(c.blocker, "not a folder");
        }
        RecordingProcessLauncher loader;
        log_.clear();
        const SelfScheduler::Outcome outcome =
            SelfScheduler(folders(), kBundle, "/recorder/launchctl", loader).schedule(86400);
        EXPECT_FALSE(outcome.agentFile);
        EXPECT_TRUE(loader.calls().empty());
        // One line means that the status summary is missing too: the pass ends at the failed
        // write, before the loader is used.
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_NE(log_[0].find("the schedule is unchanged"), std::string::npos) << log_[0];
    }
}

#ifdef SUITE_VANTLE_BUNDLE_PATH
// The client's file through the loader installed beside it: without a user systemd the loader
// writes the units, says so and fails, and the client only logs that.
TEST_F(SelfScheduling, TheInstalledLoaderTurnsTheFileIntoUnits) {
    const fs::path bundle = SUITE_VANTLE_BUNDLE_PATH;
    // With empty defaults and no environment value, the lookup falls through to the loader inside
    // the bundle.
    const fs::path loader = LaunchAgent::loaderPath(bundle, platform::UserDefaults(), std::nullopt);
    ASSERT_TRUE(fs::is_regular_file(loader)) << loader;
    // The loader runs as a child process and inherits these variables. Its config folder must be
    // the one folders() names, so that the units land in the temporary home and not in the user's
    // own.
    platform::testing::ScopedEnv config("XDG_CONFIG_HOME", (home_ / "config").string());
    platform::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    platform::ChildProcessLauncher launcher;
    const SelfScheduler::Outcome outcome = SelfScheduler(folders(), bundle, loader, launcher, [] {
                                               return kWednesday;
                                           }).schedule(86400);
    ASSERT_TRUE(outcome.agentFile);
    // The same nonzero status from both steps shows that the loader did start, since a failed
    // start would give 0.
    EXPECT_EQ(outcome.removeStatus, 69);
    EXPECT_EQ(outcome.loadStatus, 69);
    EXPECT_TRUE(logged("The task completions statuses were 69 and 69"));
    const fs::path units = home_ / "config" / "systemd" / "user";
    const std::string timer =
        platform::testing::readText(units / "com.halvane.VantleLauncher.timer");
    // 86400 is the daily case: any date, at the hour and minute of kWednesday.
    EXPECT_NE(timer.find("\nOnCalendar=*-*-* 21:07:00\n"), std::string::npos) << timer;
    const std::string service =
        platform::testing::readText(units / "com.halvane.VantleLauncher.service");
    // Each argument has its own quotes, which keep a launcher path with spaces in one piece when
    // systemd splits the line.
    EXPECT_NE(service.find("\nExecStart=\"" + LaunchAgent::launcherPath(bundle).string() +
                           "\" \"-s\" \"-a\"\n"),
              std::string::npos)
        << service;
}
#endif

} // namespace
