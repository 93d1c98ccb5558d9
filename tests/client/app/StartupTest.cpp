/*
 * Tests how the application opens, creates and recovers its store, and how command line flags and
 * the log level change its start. Most tests build an AppController on a temporary home, open the
 * untitled file and then look at the document or at the files on disk. Reopening is imitated by a
 * second controller on the same folders, so whatever should survive has to be saved by the first.
 * Flags, transformer registration and debug store names are tested without that home.
 */
#include "client/app/AppController.h"
#include "client/document/MyDocument.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Predicate.h"
#include "core/store/StoreFile.h"
#include "core/store/ValueTransformer.h"
#include "core/store/VantleModel.h"
#include "platform/AtomicFile.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/RecordingProcessLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace client;

namespace fs = std::filesystem;

namespace {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's folders.
        root_ = fs::temp_directory_path() /
                ("vantle-startup-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name, and its store would spoil
        // the tests of a first start.
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "config");
        platform::Log::setSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink writes to log_ through this, so it is removed before the fixture goes away.
        platform::Log::setSink({});
        fs::remove_all(root_);
    }

    // The trailing members start out empty. A test that needs a process launcher or a bundle path
    // sets it on the returned value.
    AppController::Environment environment(std::vector<std::string> arguments = {"vantle"}) {
        return AppController::Environment{
            platform::UserFolders(root_, root_ / "data", root_ / "config"),
            platform::SystemLayout(root_),
            platform::ProcessInfo(std::move(arguments)),
            {},
            {},
            {}};
    }
    fs::path supportFolder() const { return root_ / "data" / "Vantle"; }
    fs::path storePath() const { return supportFolder() / "vantle.xml"; }

    fs::path root_;
    std::vector<std::string> log_;
};

using Startup = TempHome;

TEST_F(Startup, FirstStartCreatesAnEmptySavedStoreAndLeavesItUnedited) {
    AppController app(environment());
    ASSERT_TRUE(app.applicationOpenUntitledFile());
    ASSERT_NE(app.doc(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(storePath()));
    EXPECT_FALSE(app.doc()->isDocumentEdited());
    EXPECT_EQ(app.doc()->fileURL(), storePath());
    EXPECT_EQ(app.doc()->fileType(), "XML");
    EXPECT_EQ(app.doc()->prefs().valueForKey("show_previously_read"), platform::Value(false));

    // The saved file is a readable, empty store.
    store::ManagedObjectContext reread(store::vantleModel());
    // load returns an error that is empty on success, so false means that the file was read.
    // saveToURL is checked the same way in the tests below.
    EXPECT_FALSE(store::StoreFile::load(storePath(), reread));
    EXPECT_EQ(reread.objectCount(), 0u);
}

TEST_F(Startup, ShowPreviouslyReadIsResetAtEveryOpen) {
    {
        AppController app(environment());
        ASSERT_TRUE(app.applicationOpenUntitledFile());
        // The changed value is saved to disk, so the false seen after reopening must come from
        // opening the store and not from a lost edit.
        app.doc()->prefs().setValueForKey(platform::Value("1"), "show_previously_read");
        ASSERT_FALSE(app.doc()->saveToURL(storePath()));
    }
    AppController again(environment());
    ASSERT_TRUE(again.applicationOpenUntitledFile());
    EXPECT_EQ(again.doc()->prefs().valueForKey("show_previously_read"), platform::Value(false));
}

TEST_F(Startup, UserUuidIsMadeOnceAndSurvivesReopen) {
    std::string first;
    {
        AppController app(environment());
        ASSERT_TRUE(app.applicationOpenUntitledFile());
        first = app.doc()->userUuid();
        // A second request must return the same value and not make a new one.
        EXPECT_EQ(app.doc()->userUuid(), first);
        ASSERT_FALSE(app.doc()->saveToURL(storePath()));
    }
    // Upper case hexadecimal digits in groups of 8, 4, 4, 4 and 12. Lower case letters would not
    // match.
    EXPECT_TRUE(std::regex_match(
        first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    AppController again(environment());
    ASSERT_TRUE(again.applicationOpenUntitledFile());
    EXPECT_EQ(again.doc()->userUuid(), first);
    EXPECT_EQ(again.doc()->prefs().valueForKey("USID"), platform::Value(first));
}

TEST_F(Startup, UnreadableStoreIsSetAsideNeverOverwritten) {
    fs::create_directories(supportFolder());
    // The text breaks off in the middle of a tag, so it cannot be parsed as XML.
    const std::string garbage = "<vantle-store version=\"1\"><objects><Channel id=";
    { std::ofstream(storePath()) << garbage; }
    AppController app(environment());
    ASSERT_TRUE(app.applicationOpenUntitledFile());

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(supportFolder())) {
        if (entry.path().filename().string().starts_with("vantle.xml.unreadable-")) {
            aside.push_back(entry.path());
        }
    }
    // Exactly one file is set aside, and its bytes must equal the damaged original.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(platform::readWholeFile(aside.front()).value_or(""), garbage);

    // A new, empty, readable store took its place, and the log says where the old one went.
    store::ManagedObjectContext reread(store::vantleModel());
    EXPECT_FALSE(store::StoreFile::load(storePath(), reread));
    bool logged = false;
    for (const auto& line : log_) {
        logged = logged || line.find(aside.front().string()) != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(Startup, MissingDataHomeIsMadePrivateThenTheSupportFolderInIt) {
    // A fresh account may have no $XDG_DATA_HOME yet: it is made (owner only), so the first
    // start still finds its support folder.
    const fs::path dataHome = root_ / "missing" / "data";
    AppController app(
        AppController::Environment{platform::UserFolders(root_, dataHome, root_ / "config"),
                                   platform::SystemLayout(root_),
                                   platform::ProcessInfo({"vantle"}),
                                   {},
                                   {},
                                   {}});
    const auto folder = app.insureSupportDirectoryExists("Vantle");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dataHome / "Vantle");
    EXPECT_TRUE(fs::is_directory(*folder));
    // The mask keeps the nine permission bits for owner, group and others. Equality with owner_all
    // means that group and others have no access at all.
    EXPECT_EQ(fs::status(dataHome).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Startup, UnusableDataHomeFailsWithoutCrashing) {
    // A plain file where Application Support should be: no folder, no document.
    std::ofstream(root_ / "notafolder") << "x";
    AppController app(AppController::Environment{
        platform::UserFolders(root_, root_ / "notafolder", root_ / "config"),
        platform::SystemLayout(root_),
        platform::ProcessInfo({"vantle"}),
        {},
        {},
        {}});
    EXPECT_FALSE(app.insureSupportDirectoryExists("Vantle"));
    // The failure is reported through the return value, and no document is left behind.
    EXPECT_FALSE(app.applicationOpenUntitledFile());
    EXPECT_EQ(app.doc(), nullptr);
}

TEST_F(Startup, SupportFolderIsCreatedOnDemand) {
    AppController app(environment());
    const auto folder = app.insureSupportDirectoryExists("Vantle");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, supportFolder());
    EXPECT_TRUE(fs::is_directory(*folder));
    // A plain file in the way is not a folder: no path.
    std::ofstream(root_ / "data" / "Blocked") << "x";
    EXPECT_FALSE(app.insureSupportDirectoryExists("Blocked"));
}

// The arguments include the program path as their first element; the three flags are the answers
// expected from the document.
struct FlagCase {
    std::vector<std::string> arguments;
    bool quit;
    bool autoStop;
    bool testServer;
};

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, AreReadCaseInsensitivelyAfterTheProgramPath) {
    const FlagCase& c = GetParam();
    // The document takes its flags from the ProcessInfo it is given, so no controller or store is
    // needed.
    MyDocument document{platform::ProcessInfo(c.arguments)};
    EXPECT_EQ(document.quitOnNoMessages(), c.quit);
    EXPECT_EQ(document.autoStop(), c.autoStop);
    EXPECT_EQ(document.useTestServer(), c.testServer);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Flags,
    ::testing::Values(FlagCase{{"vantle"}, false, false, false},
                      FlagCase{{"vantle", "-s", "-a"}, true, true, false},
                      FlagCase{{"vantle", "-S", "-A", "-WWWTEST"}, true, true, true},
                      FlagCase{{"vantle", "-wwwtest"}, false, false, true},
                      // Run together, the flags are one unknown argument.
                      FlagCase{{"vantle", "-sa"}, false, false, false},
                      FlagCase{{"vantle", "-s-a", "s", "--s"}, false, false, false},
                      // The program path is never a flag, whatever it is called.
                      FlagCase{{"-s", "-wwwtest"}, false, false, true},
                      FlagCase{{"-a"}, false, false, false}));

TEST(AppControllerInitialize, RegistersTheTopicTransformerUnderItsInterfaceName) {
    AppController::initialize();
    // The second call checks that registering again does no harm and that the name still resolves.
    AppController::initialize();
    const auto transformer =
        store::ValueTransformer::valueTransformerForName("TopicPredicateTranformer");
    ASSERT_NE(transformer, nullptr);
    // The channel search asks about any topic of a channel. The transformer turns it into a search
    // on a single topic by dropping "ANY topics." and keeping the rest: the key, the operator with
    // its [c] option and the text "ink".
    const auto channelSearch =
        store::Predicate::parse(R"(ANY topics.topic_title CONTAINS[c] "ink")");
    ASSERT_TRUE(channelSearch);
    const auto topicSearch = transformer->transformedValue(&*channelSearch);
    ASSERT_TRUE(topicSearch);
    EXPECT_EQ(topicSearch->predicateFormat(), R"(topic_title CONTAINS[c] "ink")");
}

TEST(DebugStoreRule, RewritesOnlyDebugStoreNames) {
    struct Case {
        fs::path in;
        fs::path out;
    };
    const Case cases[] = {
        {"/home/u/.local/share/Vantle/vantle.xml", "/home/u/.local/share/Vantle/vantle.xml"},
        {"/home/u/.local/share/Vantle/vantle_debug.xml", "/home/u/.local/share/Vantle/vantle.xml"},
        {"/tmp/other.xml", "/tmp/other.xml"},
        // Only the first occurrence is replaced.
        {"/tmp/vantle_debug.xml.d/vantle_debug.xml", "/tmp/vantle.xml.d/vantle_debug.xml"},
    };
    for (const auto& c : cases) {
        // The same path goes in as both the document and the contents URL, so each result can be
        // held against one expected value. In the last case the folder name holds the first
        // occurrence and is rewritten, while the file name keeps its "_debug".
        const auto [document, contents] = MyDocument::debugStoreURLs(c.in, c.in);
        EXPECT_EQ(document, c.out) << c.in;
        EXPECT_EQ(contents, c.out) << c.in;
    }
}

// The marker is saved in vantle.xml and then looked for through the debug name. Nothing in the
// test creates vantle_debug.xml, so the marker can come only from the real store, and fileURL must
// name that store too.
TEST_F(Startup, DocumentRecreatedForDebugStoreReadsTheRealStore) {
    {
        AppController app(environment());
        ASSERT_TRUE(app.applicationOpenUntitledFile());
        app.doc()->prefs().setValueForKey(platform::Value("marker"), "probe");
        ASSERT_FALSE(app.doc()->saveToURL(storePath()));
    }
    AppController app(environment());
    ASSERT_TRUE(app.openDocumentForURL(supportFolder() / "vantle_debug.xml"));
    ASSERT_NE(app.doc(), nullptr);
    EXPECT_EQ(app.doc()->prefs().valueForKey("probe"), platform::Value("marker"));
    EXPECT_EQ(app.doc()->fileURL(), storePath());
}

TEST_F(Startup, SelfScheduleWritesTheAgentUnlessAutoStopIsSet) {
    struct Case {
        std::vector<std::string> arguments;
        bool schedules;
    };
    // The case with -a comes first, so no agent file from a scheduling run can be mistaken for its
    // own.
    for (const Case& c : {Case{{"vantle", "-a"}, false}, Case{{"vantle"}, true}}) {
        auto recorder = std::make_shared<platform::testing::RecordingProcessLauncher>();
        auto env = environment(c.arguments);
        // The recorder stands in for the loader process, so nothing is really started.
        env.processLauncher = recorder;
        env.bundlePath = root_ / "Vantle.app";
        AppController app(std::move(env));
        ASSERT_TRUE(app.applicationOpenUntitledFile());
        app.selfSchedule();
        const fs::path agent = root_ / "config" / "LaunchAgents" / "vantle.plist";
        EXPECT_EQ(fs::exists(agent), c.schedules);
        // Two calls because scheduling runs the loader once to remove the old agent and once to
        // load the new one.
        EXPECT_EQ(recorder->calls().size(), c.schedules ? 2u : 0u);
        fs::remove(agent);
    }
}

// The level is compared for equality, not as a threshold: "1" logs the line, while "2" is as
// silent as "0".
TEST_F(Startup, OpeningLogsOnlyAtLevelOne) {
    struct Case {
        const char* level;
        bool logs;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}}) {
        // The cases share the fixture's log and its home. Emptying the log keeps a line from the
        // "1" case from counting for the later ones.
        log_.clear();
        platform::UserDefaults::standard() =
            platform::UserDefaults(std::nullopt, {"vantle", "-HV_LOG_LEVEL", c.level});
        // The reset follows the change of defaults, so that the level of the previous case is not
        // used again.
        platform::resetDebugLogLevelForTesting();
        AppController app(environment());
        app.applicationOpenUntitledFile();
        bool told = false;
        for (const auto& line : log_) {
            told = told || line.find("Told to open untitled file") != std::string::npos;
        }
        EXPECT_EQ(told, c.logs) << "HV_LOG_LEVEL " << c.level;
    }
    // The fixture's TearDown restores just the log sink, so the defaults and the level set here
    // are put back by the test itself.
    platform::UserDefaults::standard() = platform::UserDefaults();
    platform::resetDebugLogLevelForTesting();
}

} // namespace
