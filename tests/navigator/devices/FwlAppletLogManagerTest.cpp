/*
 * Runs the applet's log manager over a temporary system root and an in-memory catalogue, then
 * checks the grouping of packages, the download counts and the files left on disk. Keeping the
 * software list groups package names by installation path; counting an ordinary download looks up
 * that grouping and raises every name grouped with it. Writing at quit turns the counts into one
 * counter file and a summary per research folder. Call order matters: an ordinary download counted
 * before a list was kept is lost, and no summary appears until a launch has been counted.
 */
#include "navigator/devices/FwlAppletLogManager.h"

#include "navigator/devices/AppletBase64Utility.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;

struct Package {
    std::optional<std::string> installedPath;
    bool firmwareUpdater = false;
};

// Answers from a map that the tests change between calls, so one manager can be shown a different
// catalogue each time.
class FakeCatalogue : public FwlAppletLogCatalogue {
public:
    std::optional<std::vector<std::string>> uniqueSoftwareNameList() const override {
        // No list is a different answer from an empty one: listed = false gives nullopt, while an
        // empty map would give an empty vector.
        if (!listed) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        for (const auto& [name, package] : packages) {
            names.push_back(name);
        }
        return names;
    }
    bool isFirmwareupdater(const std::string& name) const override {
        const auto it = packages.find(name);
        return it != packages.end() && it->second.firmwareUpdater;
    }
    std::optional<std::string>
    installedSoftwarePathWithUniqueSoftwareName(const std::string& name) const override {
        // An unknown name and a package without a path both come back as nullopt, but "Empty Path"
        // comes back as an empty string, so the manager has to turn down both forms.
        const auto it = packages.find(name);
        return it == packages.end() ? std::nullopt : it->second.installedPath;
    }

    bool listed = true;
    std::map<std::string, Package> packages;
};

// A system root with /var/tmp, a catalogue of packages and the manager over both.
class FwlAppletLogManagerTest : public testing::Test {
protected:
    FwlAppletLogManagerTest() {
        fs::create_directories(root / "var" / "tmp");
        // Two ordinary packages and a firmware updater share the Inkline path, so a test can tell
        // grouping by path from the exclusion of updaters. The last two entries have no usable
        // path.
        catalogue.packages = {
            {"Inkline D100 Driver", {"/Library/Printers/Kavro/Inkline", false}},
            {"Inkline D100 PPD", {"/Library/Printers/Kavro/Inkline", false}},
            {"Scan Utility", {"/Applications/Kavro Scan Utility.app", false}},
            {"Inkline D100 - FW", {"/Library/Printers/Kavro/Inkline", true}},
            {"No Path", {std::nullopt, false}},
            {"Empty Path", {"", false}},
        };
        // The data manager is handed over to the log manager, while the catalogue stays in the
        // fixture, so later changes to it show at the next keepSoftwareList().
        manager = std::make_unique<FwlAppletLogManager>(
            std::make_unique<FwlAppletLogDataManager>(FwlAppletLogDataManager::Configuration{
                platform::SystemLayout(root.path()), "com.kavro.Fetchwell", "2.0.0"}),
            catalogue);
    }

    Dictionary downloads() {
        const Dictionary info = manager->dataManager().logInfo();
        return *info.at("ApplicationDLCount").asDictionary();
    }

    // The constructor only makes var/tmp, so a test that needs research folders has to create them
    // before writing the log.
    fs::path research() const { return root / "var/tmp/pollvane/Application"; }

    // Members are destroyed in reverse order: the manager goes before the catalogue it reads and
    // the root it writes into.
    TempDir root;
    FakeCatalogue catalogue;
    std::unique_ptr<FwlAppletLogManager> manager;
};

} // namespace

TEST_F(FwlAppletLogManagerTest, KeepsPackagesByInstallationPath) {
    // Three of the six packages are kept. The updater is left out although it shares the Inkline
    // path.
    manager->keepSoftwareList();
    const FwlAppletLogManager::InstallPathMap expected{
        {"/Library/Printers/Kavro/Inkline", {"Inkline D100 Driver", "Inkline D100 PPD"}},
        {"/Applications/Kavro Scan Utility.app", {"Scan Utility"}},
    };
    EXPECT_EQ(manager->installpathUniqueSoftwarename(), expected);

    // A later list without any path, or no list at all, leaves the grouping alone.
    catalogue.packages = {{"No Path", {std::nullopt, false}}};
    manager->keepSoftwareList();
    catalogue.listed = false;
    manager->keepSoftwareList();
    EXPECT_EQ(manager->installpathUniqueSoftwarename(), expected);

    // A list with paths replaces it.
    catalogue.listed = true;
    // The Inkline group must vanish and Scan Utility must appear under its new path only, so the
    // grouping is rebuilt and not merged.
    catalogue.packages = {{"Scan Utility", {"/Applications/Other.app", false}}};
    manager->keepSoftwareList();
    EXPECT_EQ(manager->installpathUniqueSoftwarename(),
              (FwlAppletLogManager::InstallPathMap{{"/Applications/Other.app", {"Scan Utility"}}}));
}

TEST_F(FwlAppletLogManagerTest, DownloadsCountForEveryPackageOfTheirPath) {
    manager->keepSoftwareList();
    // The steps share one manager, so each expected dictionary is the running total and the order
    // of the rows matters. The PPD row brings Driver and PPD to 1, and the closing Driver row
    // brings both to 2 while the other counts stay.
    const struct {
        std::string downloaded;
        Dictionary counts;
    } steps[] = {
        // Both packages that install to the same place count.
        {"Inkline D100 PPD", {{"Inkline D100 Driver", 1}, {"Inkline D100 PPD", 1}}},
        {"Scan Utility",
         {{"Inkline D100 Driver", 1}, {"Inkline D100 PPD", 1}, {"Scan Utility", 1}}},
        // A firmware updater counts under its own name only.
        {"Inkline D100 - FW",
         {{"Inkline D100 Driver", 1},
          {"Inkline D100 PPD", 1},
          {"Scan Utility", 1},
          {"Inkline D100 - FW", 1}}},
        // A path that was not kept, no path, an unknown package, no name: not counted.
        {"No Path",
         {{"Inkline D100 Driver", 1},
          {"Inkline D100 PPD", 1},
          {"Scan Utility", 1},
          {"Inkline D100 - FW", 1}}},
        {"Unknown",
         {{"Inkline D100 Driver", 1},
          {"Inkline D100 PPD", 1},
          {"Scan Utility", 1},
          {"Inkline D100 - FW", 1}}},
        {"",
         {{"Inkline D100 Driver", 1},
          {"Inkline D100 PPD", 1},
          {"Scan Utility", 1},
          {"Inkline D100 - FW", 1}}},
        {"Inkline D100 Driver",
         {{"Inkline D100 Driver", 2},
          {"Inkline D100 PPD", 2},
          {"Scan Utility", 1},
          {"Inkline D100 - FW", 1}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.downloaded);
        manager->coutupDownloadedApplication(step.downloaded);
        EXPECT_EQ(downloads(), step.counts);
    }
}

TEST_F(FwlAppletLogManagerTest, DownloadsBeforeAnyListAreNotCounted) {
    manager->coutupDownloadedApplication("Scan Utility");
    // The count dictionary exists even with nothing in it; otherwise at() in downloads() would
    // throw.
    EXPECT_EQ(downloads(), Dictionary{});
}

// At quit every research folder entry gets the summary and the counter file is written.
TEST_F(FwlAppletLogManagerTest, QuitWritesTheSummaryForEveryResearchFolder) {
    fs::create_directories(research() / "Survey");
    fs::create_directories(research() / "Panel 2");
    fs::create_directories(research() / ".Trash");
    writeText(research() / "notes.txt", "a plain file");

    // Each call feeds the output: the launch is what allows a summary, and the list must be kept
    // before the download for Scan Utility to count.
    manager->countupLaunchCount();
    manager->keepSoftwareList();
    manager->coutupDownloadedApplication("Scan Utility");
    manager->writeLogInformation();

    // The log line ends in the counted package and its count, "Scan Utility,1", and "Version"
    // differs from the configured 2.0.0.
    const Dictionary summary{
        {"LogData", "1,2.0.0,2.0.0,0,Scan Utility,1"}, {"Version", "1.0.0"}, {"LaunchCount", 1}};
    for (const char* entry : {"Survey", "Panel 2"}) {
        SCOPED_TRACE(entry);
        const fs::path file = research() / entry / "com.kavro.Fetchwell.xml";
        EXPECT_EQ(AppletBase64Utility::decodeDictionaryFromFilePath(file), summary);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        // The mask drops the file type bits and keeps the permission and special bits. A file
        // merely created with 0666 under the common umask 022 would show 0644 and fail here.
        EXPECT_EQ(status.st_mode & 07777, 0666u);
    }
    EXPECT_TRUE(TempDir::entriesOf(research() / ".Trash").empty());
    EXPECT_EQ(readText(research() / "notes.txt"), "a plain file");

    const auto counters = AppletBase64Utility::decodeDictionaryFromFilePath(
        root / "var/tmp/com.kavro.Fetchwell/com.kavro.Fetchwell.plist");
    // Stops the test if the file is missing or cannot be decoded, since the next lines dereference
    // the result.
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->at("LaunchCount"), Value(1));
    EXPECT_EQ(counters->at("ApplicationDLCount"), Value(Dictionary{{"Scan Utility", 1}}));
}

TEST_F(FwlAppletLogManagerTest, QuitWithoutLaunchCountOrResearchFolderWritesCountersOnly) {
    // No research folder: the counter file alone.
    manager->writeLogInformation();
    const fs::path counterFile = root / "var/tmp/com.kavro.Fetchwell/com.kavro.Fetchwell.plist";
    EXPECT_TRUE(fs::exists(counterFile));
    // Writing must not create the research folder's parent either.
    EXPECT_FALSE(fs::exists(root / "var/tmp/pollvane"));

    // A research folder but no launch counted yet: no summary.
    fs::create_directories(research() / "Survey");
    manager->writeLogInformation();
    EXPECT_TRUE(TempDir::entriesOf(research() / "Survey").empty());
    EXPECT_TRUE(fs::exists(counterFile));
}
