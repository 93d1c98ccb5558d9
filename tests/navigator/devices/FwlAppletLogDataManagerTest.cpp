/*
 * Tests a manager that reads usage counters from a Base64 property list when it is built, raises
 * them in memory and puts them back on disk with writeLogData. The fixture gives each test a
 * temporary system root, so a second manager started on the same root stands for the next run of
 * the program. Tests plant files with store or writeText, drive the manager, then judge it by its
 * own answers, by the file read back, by folder entries and modes, or by log lines caught in a
 * sink.
 */
#include "navigator/devices/FwlAppletLogDataManager.h"

#include "navigator/devices/AppletBase64Utility.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;

constexpr const char* kIdentifier = "com.kavro.Fetchwell";
constexpr long long kLimit = 4294967295LL;

// lstat looks at a link itself and not at its target, which the link test depends on. The mask
// drops the file type and keeps the permission bits with setuid, setgid and sticky. status starts
// zeroed, so a path that cannot be examined gives 0.
unsigned modeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A system root with an empty /var/tmp, and the navigator's counter file under it.
class FwlAppletLogDataManagerTest : public testing::Test {
protected:
    FwlAppletLogDataManagerTest() { fs::create_directories(root / "var" / "tmp"); }
    // Takes the sink away even when an assertion ended the test early, because the lambdas that
    // tests install refer to a local vector.
    ~FwlAppletLogDataManagerTest() override { platform::Log::setSink({}); }

    // Building the manager loads the counter file, so whatever a test wants on disk must be there
    // before this call. Passing std::nullopt leaves out the version or the identifier, and without
    // an identifier the manager has no file path.
    std::unique_ptr<FwlAppletLogDataManager>
    start(std::optional<std::string> version,
          std::optional<std::string> identifier = std::string(kIdentifier)) {
        return std::make_unique<FwlAppletLogDataManager>(FwlAppletLogDataManager::Configuration{
            platform::SystemLayout(root.path()), std::move(identifier), std::move(version)});
    }

    // One run of the navigator: load, count the start, write at quit.
    Dictionary run(const std::string& version) {
        auto manager = start(version);
        manager->countupForKey("LaunchCount");
        EXPECT_TRUE(manager->writeLogData());
        // Reads the file back instead of asking the manager, so the result is what the next run
        // will find.
        return stored();
    }

    // Makes the folder first, since encodeDictionary does not. A failed ASSERT_TRUE ends only this
    // helper, and the calling test runs on.
    void store(const Dictionary& counters) {
        fs::create_directories(folder());
        ASSERT_TRUE(AppletBase64Utility::encodeDictionary(counters, file()));
    }

    // A missing or unreadable file comes out as an empty dictionary, so the caller's comparison
    // fails instead of an empty optional being used.
    Dictionary stored() const {
        return AppletBase64Utility::decodeDictionaryFromFilePath(file()).value_or(Dictionary{});
    }

    fs::path folder() const { return root / "var/tmp/com.kavro.Fetchwell"; }
    fs::path file() const { return folder() / "com.kavro.Fetchwell.plist"; }

    TempDir root;
};

} // namespace

TEST_F(FwlAppletLogDataManagerTest, FirstStartWritesTheCounterFileShared) {
    const Dictionary counters = run("2.0.0");
    EXPECT_EQ(counters, (Dictionary{{"LaunchCount", 1},
                                    {"FXVersion", "2.0.0"},
                                    {"FirstTimeVersion", "2.0.0"},
                                    {"ApplicationDLCount", Dictionary{}}}));
    // With a common umask of 022, plain creation would give no more than 0755 and 0644, so these
    // modes have to be set explicitly.
    EXPECT_EQ(modeOf(folder()), 0777u);
    EXPECT_EQ(modeOf(file()), 0666u);
    EXPECT_EQ(TempDir::entriesOf(folder()), std::vector<std::string>{"com.kavro.Fetchwell.plist"});

    auto manager = start("2.0.0");
    // The fields are launch count, FXVersion, FirstTimeVersion and update count, then the name and
    // count of each download. FXUpdateCount is not stored yet and shows as 0, and the line ends in
    // a comma because there are no downloads.
    EXPECT_EQ(manager->logLine(), "1,2.0.0,2.0.0,0,");
    EXPECT_EQ(
        manager->appletLogData(),
        (Dictionary{{"LogData", "1,2.0.0,2.0.0,0,"}, {"Version", "1.0.0"}, {"LaunchCount", 1}}));
}

TEST_F(FwlAppletLogDataManagerTest, NewerVersionsCountAsUpdates) {
    const struct {
        std::string version;
        Value updates;
    } runs[] = {{"2.0.0", Value()}, {"2.1.0", 1}, {"2.1.0", 1}, {"2.0.0", 1}, {"2.2", 2}};
    long long launches = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.version);
        const Dictionary counters = run(r.version);
        EXPECT_EQ(counters.at("LaunchCount"), Value(++launches));
        EXPECT_EQ(counters.at("FXVersion"), Value(r.version));
        EXPECT_EQ(counters.at("FirstTimeVersion"), Value("2.0.0"));
        const auto it = counters.find("FXUpdateCount");
        // A null Value in the table stands for a missing key, which is not the same as a stored 0.
        EXPECT_EQ(it == counters.end() ? Value() : it->second, r.updates);
    }
}

TEST_F(FwlAppletLogDataManagerTest, WithoutAVersionNothingButTheCountsChange) {
    store({{"LaunchCount", 4}, {"FXVersion", "1.0"}});
    // Loading alone does not raise LaunchCount, and without a version no FirstTimeVersion is
    // added. The empty download dictionary is the one new entry.
    auto manager = start(std::nullopt);
    EXPECT_EQ(manager->logInfo(),
              (Dictionary{
                  {"LaunchCount", 4}, {"FXVersion", "1.0"}, {"ApplicationDLCount", Dictionary{}}}));
}

TEST_F(FwlAppletLogDataManagerTest, CountersStopAtTheLimit) {
    store({{"LaunchCount", kLimit - 1},
           {"FXVersion", "1.0.0"},
           {"FXUpdateCount", kLimit},
           {"ApplicationDLCount", Dictionary{{"A", kLimit}, {"B", kLimit - 1}}}});
    // Going from 1.0.0 to 1.1.0 is an update, but FXUpdateCount is already at the limit and stays
    // there instead of wrapping to 0. FirstTimeVersion is not in the file, so it becomes 1.1.0, as
    // the third field of the log line shows.
    auto manager = start("1.1.0");
    // LaunchCount and B start one below the limit: the first pass reaches it and the other two
    // change nothing.
    for (int i = 0; i < 3; ++i) {
        manager->countupForKey("LaunchCount");
        manager->countupApplciationDownloadCount("A");
        manager->countupApplciationDownloadCount("B");
    }
    const Dictionary counters = manager->logInfo();
    EXPECT_EQ(counters.at("LaunchCount"), Value(kLimit));
    EXPECT_EQ(counters.at("FXUpdateCount"), Value(kLimit));
    EXPECT_EQ(counters.at("ApplicationDLCount"), Value(Dictionary{{"A", kLimit}, {"B", kLimit}}));
    // The log line shows the counts as signed 32-bit numbers, the download counts as they are.
    EXPECT_EQ(manager->logLine(), "-1,1.1.0,1.1.0,-1,A,4294967295,B,4294967295");

    // The signed form belongs to the log line alone: the file keeps 4294967295 where the line
    // shows -1, which is the same 32 bits read as signed.
    ASSERT_TRUE(manager->writeLogData());
    EXPECT_EQ(stored(), counters);
}

// Values a file may hold that are not counters in range count from where they can.
TEST_F(FwlAppletLogDataManagerTest, OddStoredValuesCountFromZeroOrTheLimit) {
    store({{"LaunchCount", 5000000000LL},
           {"FXUpdateCount", -7},
           {"Other", "12"},
           {"FXVersion", 3},
           {"ApplicationDLCount", "not a dictionary"}});
    auto manager = start("2.0.0");
    // LaunchCount is above the limit and comes down to it. The -7 and the text "12" are taken as
    // 0, so one count makes 1, not -6 or 13. FXUpdateCount being exactly 1 also shows that start
    // added no update for the numeric FXVersion.
    manager->countupForKey("LaunchCount");
    manager->countupForKey("FXUpdateCount");
    manager->countupForKey("Other");
    manager->countupApplciationDownloadCount("A");
    const Dictionary counters = manager->logInfo();
    EXPECT_EQ(counters.at("LaunchCount"), Value(kLimit));
    EXPECT_EQ(counters.at("FXUpdateCount"), Value(1));
    EXPECT_EQ(counters.at("Other"), Value(1));
    EXPECT_EQ(counters.at("FXVersion"), Value("2.0.0")); // a number is no version to compare
    EXPECT_EQ(counters.at("ApplicationDLCount"), Value(Dictionary{{"A", 1}}));
}

TEST_F(FwlAppletLogDataManagerTest, LogLineListsDownloadsAndWritesMissingValuesAsZero) {
    auto manager = start(std::nullopt);
    EXPECT_EQ(manager->appletLogData(), Dictionary{}); // no launch count yet
    EXPECT_EQ(manager->logLine(), "0,0,0,0,");
    manager->setObject(Value(3), "LaunchCount");
    manager->setObject(Value("9.9"), "FXVersion");
    manager->setObject(Value(), "FirstTimeVersion"); // a null value is not stored
    // An empty key stores nothing, and neither does the empty download name below. "Scan Utility"
    // is counted first but listed second, because the log line has the names in sorted order.
    manager->setObject(Value("x"), "");
    manager->countupApplciationDownloadCount("Scan Utility");
    manager->countupApplciationDownloadCount("Inkline D100 Driver");
    manager->countupApplciationDownloadCount("Inkline D100 Driver");
    manager->countupApplciationDownloadCount("");
    EXPECT_EQ(manager->logLine(), "3,9.9,0,0,Inkline D100 Driver,2,Scan Utility,1");
    EXPECT_EQ(manager->appletLogData().at("LaunchCount"), Value(3));
    EXPECT_EQ(manager->logInfo().count(""), 0u);
}

// A counter file that is there but does not decode is kept under another name with a log line,
// and counting starts afresh beside it.
TEST_F(FwlAppletLogDataManagerTest, DamagedCounterFileIsSetAsideAndCountingRestarts) {
    const std::string counters =
        encodeBase64(platform::PropertyList::toXml(Value(Dictionary{{"LaunchCount", 41}})));
    // The "cut short" case drops 3 characters from a text whose length is a multiple of 4, so a
    // lone character is left in the last group and completes no byte. The array decodes and
    // parses, yet is set aside all the same because it is no dictionary.
    const struct {
        const char* name;
        std::string contents;
        bool setAside;
    } cases[] = {
        {"bad characters", "LaunchCount=41\n", true},
        {"cut short", counters.substr(0, counters.size() - 3), true},
        {"not a property list", encodeBase64("garbage garbage"), true},
        {"an array", encodeBase64(platform::PropertyList::toXml(Value(platform::Array{41}))), true},
        {"empty", "", false}, // nothing there to keep
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy set aside by the case before, which would spoil the count of entries.
        fs::remove_all(folder());
        fs::create_directories(folder());
        writeText(file(), c.contents);
        std::vector<std::string> lines;
        platform::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });

        auto manager = start("2.0.0");
        // The sink goes before the counting and writing, so lines holds only what loading logged.
        platform::Log::setSink({});
        EXPECT_EQ(manager->logInfo(), (Dictionary{{"FXVersion", "2.0.0"},
                                                  {"FirstTimeVersion", "2.0.0"},
                                                  {"ApplicationDLCount", Dictionary{}}}));
        manager->countupForKey("LaunchCount");
        ASSERT_TRUE(manager->writeLogData());
        // The 41 in the damaged text is not carried over, or this would be 42.
        EXPECT_EQ(stored().at("LaunchCount"), Value(1));

        const auto entries = TempDir::entriesOf(folder());
        if (!c.setAside) {
            EXPECT_EQ(entries, std::vector<std::string>{"com.kavro.Fetchwell.plist"});
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 2u);
        // The counter file's name is the beginning of the copy's name, so it sorts first and
        // entries[1] is the copy.
        const fs::path aside = folder() / entries[1];
        EXPECT_TRUE(entries[1].starts_with("com.kavro.Fetchwell.plist.unreadable-"));
        EXPECT_EQ(readText(aside), c.contents);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(aside.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(file().string()), std::string::npos) << lines[0];
    }
}

TEST_F(FwlAppletLogDataManagerTest, MissingCounterFileIsNoFault) {
    std::vector<std::string> lines;
    platform::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    auto manager = start("2.0.0");
    EXPECT_TRUE(lines.empty());
    // Loading does not make the folder; that is left to writeLogData.
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(FwlAppletLogDataManagerTest, WritesThatCannotBeMadeAnswerNo) {
    // No bundle identifier: no file to name.
    auto anonymous = start("2.0.0", std::nullopt);
    EXPECT_FALSE(anonymous->logFilePath());
    EXPECT_FALSE(anonymous->writeLogData());

    // The counter file's folder is made without its parents.
    fs::remove_all(root / "var");
    auto manager = start("2.0.0");
    manager->countupForKey("LaunchCount");
    EXPECT_FALSE(manager->writeLogData());
    EXPECT_FALSE(fs::exists(root / "var"));

    // A plain file where the folder belongs.
    fs::create_directories(root / "var" / "tmp");
    writeText(folder(), "in the way");
    // The parent folders are back, so this failure comes from the plain file alone. The same
    // manager is used again to show that a failed write costs it no counts.
    EXPECT_FALSE(manager->writeLogData());
    EXPECT_EQ(readText(folder()), "in the way");
    EXPECT_EQ(manager->logInfo().at("LaunchCount"), Value(1)); // still counted in memory
}

// The counter folder is shared by every account: a link planted where the file belongs is
// replaced, never followed, and its target keeps its contents and permissions.
TEST_F(FwlAppletLogDataManagerTest, PlantedLinkIsReplacedNotFollowed) {
    fs::create_directories(folder());
    const fs::path victim = root / "private.txt";
    writeText(victim, "secret");
    // Starts at 0600, so that a change to 0666 made through the link would show.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(victim, file());

    EXPECT_FALSE(FwlAppletLogDataManager::setSharedFilePermissions(file()));
    EXPECT_EQ(modeOf(victim), 0600u);

    // The link is in place for the load as well as the write, so a slip in either would show in
    // the target's text or mode.
    const Dictionary counters = run("2.0.0");
    EXPECT_EQ(counters.at("LaunchCount"), Value(1));
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(modeOf(file()), 0666u);
    EXPECT_EQ(readText(victim), "secret");
    EXPECT_EQ(modeOf(victim), 0600u);

    // A second name for someone else's file is not ours to open up either.
    const fs::path linked = root / "linked.txt";
    // To lstat a hard link is a regular file, and the mode belongs to the file and not to the
    // name, so opening up linked would open victim too. What tells it apart is its link count of
    // 2.
    fs::create_hard_link(victim, linked);
    EXPECT_FALSE(FwlAppletLogDataManager::setSharedFilePermissions(linked));
    EXPECT_EQ(modeOf(victim), 0600u);
}

TEST_F(FwlAppletLogDataManagerTest, CountsFromManyThreadsAllArrive) {
    auto manager = start("2.0.0");
    constexpr int kThreads = 4;
    constexpr int kCounts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the outer loop changes it while the threads run. manager can be
        // taken by reference since the joins below come before it is destroyed.
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < kCounts; ++i) {
                manager->countupApplciationDownloadCount(t % 2 == 0 ? "A" : "B");
                manager->countupForKey("LaunchCount");
                // Mixes reads in with the counting, 20 for each thread, so that reading while
                // another thread changes the dictionary is exercised too.
                if (i % 100 == 0) {
                    (void)manager->appletLogData();
                }
            }
        });
    }
    // Must come before logInfo, which could otherwise miss late counts. A std::thread destroyed
    // while still joinable would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    const Dictionary counters = manager->logInfo();
    // Four threads of 2000 make 8000 launches. Threads 0 and 2 count A, 1 and 3 count B, so each
    // gets 4000, and a single lost update would leave a total short.
    EXPECT_EQ(counters.at("LaunchCount"), Value(kThreads * kCounts));
    EXPECT_EQ(counters.at("ApplicationDLCount"),
              Value(Dictionary{{"A", kThreads / 2 * kCounts}, {"B", kThreads / 2 * kCounts}}));
}
