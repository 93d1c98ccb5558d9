/*
 * Checks how the settings manager picks its server addresses and what it logs or dumps to disk.
 * Each test works in a temporary root: it writes a settings file or leaves it out, builds a
 * manager and compares the answers. An address comes from the settings file first, then from the
 * run-time update server, then from the build's defaults. Settings are read when a manager is
 * built, so tests write the file before that and build another manager to see a change. Log lines
 * are caught by a sink that the fixture installs.
 */
#include "navigator/workflow/FwlSettingModeManager.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

class FwlSettingModeManagerTest : public ::testing::Test {
protected:
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string and
    // not a temporary or a constant.
    FwlSettingModeManagerTest() {
        std::string pattern = (fs::temp_directory_path() / "navset-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        // The sink belongs to the whole process and captures this, which is why the destructor has
        // to take it out again.
        platform::Log::setSink([this](std::string_view line) { logged_.emplace_back(line); });
    }
    ~FwlSettingModeManagerTest() override {
        // Done first, while logged_ still exists, so that no later log line is sent to a destroyed
        // fixture.
        platform::Log::setSink({});
        std::error_code ec;
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the test program.
        fs::remove_all(root_, ec);
    }

    platform::SystemLayout layout() const { return platform::SystemLayout(root_); }
    fs::path logFolder() const { return layout().resolve(FwlSettingModeManager::kLogFolder); }

    // Writes a file with just the given keys, so a second call drops those of the first. A failed
    // ASSERT_TRUE in here ends only this helper, and the calling test goes on.
    void writeSettings(const Dictionary& settings) {
        const fs::path file = layout().resolve(FwlSettingModeManager::kSettingsFile);
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::PropertyList::writeFile(file, settings));
    }

    // The run-time update server of the developer's shell must not move the defaults.
    platform::testing::ScopedEnv noUpdateServer_{
        FwlSettingModeManager::kUpdateServerEnvironmentVariable, std::nullopt};
    fs::path root_;
    std::vector<std::string> logged_;
};

// Without a settings file there is no mode dictionary, and each address equals the build's
// default.
TEST_F(FwlSettingModeManagerTest, DefaultsWithoutTheSettingsFile) {
    const FwlSettingModeManager manager(layout());
    EXPECT_FALSE(manager.dictionary_modeInfo());
    EXPECT_EQ(manager.modelListURLPath(), FwlSettingModeManager::defaultModelListURLPath());
    EXPECT_EQ(manager.softwareListURLPath(), FwlSettingModeManager::defaultSoftwareListURLPath());
    EXPECT_EQ(manager.rcxFileListURLPath(), FwlSettingModeManager::defaultRCXFileListURLPath());
    EXPECT_EQ(manager.firmwareInformationURLPath(),
              FwlSettingModeManager::defaultFirmwareInformationURLPath());
    EXPECT_FALSE(manager.isAccessDummyServer());
    EXPECT_FALSE(manager.isWriteLog());

    const std::string model = FwlSettingModeManager::defaultModelListURLPath();
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(model.rfind("http://", 0), 0u);
    // Only the end of the address is compared, which leaves the host of the build open.
    const std::string tail = "/dsc/du/01/DriverUpdateInfo?PR=INK&PR=AIO&PR=SC&CTI=60&LG2=";
    EXPECT_EQ(model.substr(model.size() - tail.size()), tail);
    EXPECT_TRUE(
        FwlSettingModeManager::defaultSoftwareListURLPath().ends_with("?PR=SW&CTI=61&LG2="));
    EXPECT_TRUE(
        FwlSettingModeManager::defaultRCXFileListURLPath().ends_with("?PR=INK&PR=AIO&CTI=64&LG2="));
    EXPECT_TRUE(FwlSettingModeManager::defaultFirmwareInformationURLPath().ends_with(
        "?PR=INK&PR=AIO&CTI=63&LG2="));
}

TEST_F(FwlSettingModeManagerTest, UnreadableSettingsFileGivesDefaults) {
    const fs::path file = layout().resolve(FwlSettingModeManager::kSettingsFile);
    fs::create_directories(file.parent_path());
    // The file is there and readable but cannot be parsed, so this covers a failed parse and not a
    // missing file.
    ASSERT_TRUE(platform::writeFileAtomically(file, "not a property list"));
    const FwlSettingModeManager manager(layout());
    EXPECT_FALSE(manager.dictionary_modeInfo());
    EXPECT_FALSE(manager.isWriteLog());
}

// One differing address is enough, whichever of the four it is. The first case stores the default
// address itself and expects false: what counts is the difference, not that the key is present.
TEST_F(FwlSettingModeManagerTest, DummyServerWhenAnyAddressDiffers) {
    const struct {
        const char* key;
        std::string address;
        bool expected;
    } cases[] = {
        {"ModelListURLPathKey", FwlSettingModeManager::defaultModelListURLPath(), false},
        {"ModelListURLPathKey", "http://127.0.0.1:8080/list?LG2=", true},
        {"SoftwareListURLPathKey", "http://test/sw?LG2=", true},
        {"RCXFileURLPathKey", "http://test/rcx?LG2=", true},
        {"FirmwareInformationURLPathKey", "http://test/fw?LG2=", true},
    };
    for (const auto& c : cases) {
        writeSettings({{c.key, c.address}});
        const FwlSettingModeManager manager(layout());
        EXPECT_EQ(manager.isAccessDummyServer(), c.expected) << c.key << " " << c.address;
    }
    // A file with one key changes one address, and the others keep their defaults.
    writeSettings({{"SoftwareListURLPathKey", "http://test/sw?LG2="}});
    const FwlSettingModeManager manager(layout());
    EXPECT_EQ(manager.softwareListURLPath(), "http://test/sw?LG2=");
    EXPECT_EQ(manager.modelListURLPath(), FwlSettingModeManager::defaultModelListURLPath());
}

TEST_F(FwlSettingModeManagerTest, LogModeIsReadOnce) {
    writeSettings({{"LogModeKey", true}});
    const FwlSettingModeManager manager(layout());
    // Rewritten after the manager was built. That manager keeps true, while one built afterwards
    // reads false.
    writeSettings({{"LogModeKey", false}});
    EXPECT_TRUE(manager.isWriteLog());
    EXPECT_FALSE(FwlSettingModeManager(layout()).isWriteLog());
}

TEST_F(FwlSettingModeManagerTest, WriteLogOnlyInLogMode) {
    FwlSettingModeManager(layout()).writeLog("quiet %d", 1);
    EXPECT_TRUE(logged_.empty());

    writeSettings({{"LogModeKey", true}});
    const FwlSettingModeManager manager(layout());
    manager.writeLog("model %s count %d", "PX-1", 3);
    // A null format adds no line, so the count below stays at 1.
    manager.writeLog(nullptr);
    // Stops the test here if the line is missing, because the next check indexes the vector.
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0], "model PX-1 count 3");
}

TEST_F(FwlSettingModeManagerTest, DumpsOnlyInLogMode) {
    const Value list = platform::Array{Value("a"), Value(2)};
    // With log mode off not even the log folder may appear.
    FwlSettingModeManager(layout()).writeInfoToFile(list, "ModelList.plist");
    EXPECT_FALSE(fs::exists(logFolder()));

    writeSettings({{"LogModeKey", true}});
    const FwlSettingModeManager manager(layout());
    const Value map = Dictionary{{"key", "value"}};
    // The kind of value decides the form: a dictionary or an array becomes an XML property list,
    // and a string is written as plain text. A bare number or an empty file name writes nothing.
    manager.writeInfoToFile(map, "SoftwareMap.plist");
    manager.writeInfoToFile(list, "ModelList.plist");
    manager.writeInfoToFile(Value("text"), "Note.txt");
    manager.writeInfoToFile(Value(42), "Number.plist"); // not a property-list file kind
    manager.writeInfoToFile(map, "");

    ASSERT_TRUE(fs::is_directory(logFolder()));
    // Compared for equality, so the folder has to be open to everyone (0777) whatever the umask of
    // the test process would take away.
    EXPECT_EQ(fs::status(logFolder()).permissions(), fs::perms::all);
    EXPECT_EQ(platform::PropertyList::readFile(logFolder() / "SoftwareMap.plist"), map);
    EXPECT_EQ(platform::PropertyList::readFile(logFolder() / "ModelList.plist"), list);
    EXPECT_NE(platform::readWholeFile(logFolder() / "SoftwareMap.plist").value_or("").find("<?xml"),
              std::string::npos);
    EXPECT_EQ(platform::readWholeFile(logFolder() / "Note.txt").value_or(""), "text");
    EXPECT_FALSE(fs::exists(logFolder() / "Number.plist"));
    // Read and write for everyone and no execute bit, 0666, again as an exact match.
    constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (const char* name : {"SoftwareMap.plist", "ModelList.plist", "Note.txt"})
        EXPECT_EQ(fs::status(logFolder() / name).permissions(), rw) << name;
    // Five calls leave three files. The count also catches anything that the number or the empty
    // name might have left under an unexpected name.
    EXPECT_EQ(std::distance(fs::directory_iterator(logFolder()), fs::directory_iterator()), 3);
}

// The folder goes together with its contents, here a nested folder, and is not made again. With
// log mode off it stays untouched.
TEST_F(FwlSettingModeManagerTest, ResetLogFolderOnlyInLogMode) {
    fs::create_directories(logFolder() / "inner");
    FwlSettingModeManager(layout()).resetLogFolder();
    EXPECT_TRUE(fs::exists(logFolder() / "inner"));

    writeSettings({{"LogModeKey", true}});
    const FwlSettingModeManager manager(layout());
    manager.resetLogFolder();
    EXPECT_FALSE(fs::exists(logFolder()));
    manager.resetLogFolder(); // nothing to remove
    EXPECT_FALSE(fs::exists(logFolder()));
}

// An update server is accepted as http or https with a host, an optional port and at most one
// closing slash, which is dropped. A path, a query, a user name or a missing scheme makes the
// manager ignore it. Ports run from 1 to 65535, so 0 and 65536 are both refused.
TEST_F(FwlSettingModeManagerTest, UpdateServerReplacesTheDefaultHost) {
    const std::string path = "/dsc/du/01/DriverUpdateInfo?";
    const struct {
        const char* server;
        const char* base; // nullptr: ignored, the build's defaults stay
    } cases[] = {
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://127.0.0.1:8123/", "http://127.0.0.1:8123"},
        {"https://updates.example.test", "https://updates.example.test"},
        {"http://[::1]:8123", "http://[::1]:8123"},
        {"127.0.0.1:8123", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"http://", nullptr},
        {"http://127.0.0.1:8123/other", nullptr},
        {"http://127.0.0.1:8123?x=1", nullptr},
        {"http://user@127.0.0.1", nullptr},
        {"http://127.0.0.1:", nullptr},
        {"http://127.0.0.1:0", nullptr},
        {"http://127.0.0.1:65536", nullptr},
        {"http://127.0.0.1:80a", nullptr},
        {"http://bad host", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto& c : cases) {
        // Cleared in each round, because the checks below expect no line for an accepted address
        // and exactly one for a refused one.
        logged_.clear();
        const FwlSettingModeManager manager(layout(), std::string(c.server));
        if (c.base) {
            EXPECT_EQ(manager.updateServer(), c.base) << c.server;
            // The path ends in "?", so base, path and parameters join without a separator. Only
            // the host part differs from the default address.
            EXPECT_EQ(manager.softwareListURLPath(), c.base + path + "PR=SW&CTI=61&LG2=");
            EXPECT_EQ(manager.modelListURLPath(),
                      c.base + path + "PR=INK&PR=AIO&PR=SC&CTI=60&LG2=");
            EXPECT_EQ(manager.rcxFileListURLPath(), c.base + path + "PR=INK&PR=AIO&CTI=64&LG2=");
            EXPECT_EQ(manager.firmwareInformationURLPath(),
                      c.base + path + "PR=INK&PR=AIO&CTI=63&LG2=");
            EXPECT_TRUE(logged_.empty()) << c.server;
        } else {
            EXPECT_EQ(manager.updateServer(), "") << c.server;
            EXPECT_EQ(manager.softwareListURLPath(),
                      FwlSettingModeManager::defaultSoftwareListURLPath())
                << c.server;
            // The line appears although no settings file exists here, so this warning does not
            // depend on log mode.
            ASSERT_EQ(logged_.size(), 1u) << c.server;
            EXPECT_NE(logged_[0].find("FETCHWELL_UPDATE_SERVER"), std::string::npos);
        }
        // The run-time server is not a test server.
        EXPECT_FALSE(manager.isAccessDummyServer()) << c.server;
    }
    // The build's defaults themselves do not move.
    const FwlSettingModeManager overridden(layout(), std::string("http://127.0.0.1:8123"));
    EXPECT_EQ(FwlSettingModeManager::defaultSoftwareListURLPath().find("127.0.0.1:8123"),
              std::string::npos);
}

// The two sources mix per address: the software list comes from the file and the model list from
// the update server. The dummy-server answer is true because of the file's address alone.
TEST_F(FwlSettingModeManagerTest, SettingsAddressesWinOverTheUpdateServer) {
    writeSettings({{"SoftwareListURLPathKey", "http://test/sw?LG2="}});
    const FwlSettingModeManager manager(layout(), std::string("http://127.0.0.1:8123"));
    EXPECT_EQ(manager.softwareListURLPath(), "http://test/sw?LG2=");
    EXPECT_EQ(manager.modelListURLPath(),
              "http://127.0.0.1:8123/dsc/du/01/DriverUpdateInfo?PR=INK&PR=AIO&PR=SC&CTI=60&LG2=");
    EXPECT_TRUE(manager.isAccessDummyServer());
}

TEST_F(FwlSettingModeManagerTest, UpdateServerFromTheEnvironment) {
    {
        // Overrides the fixture's unset variable for this block only. A manager built from the
        // layout alone takes its server from the environment.
        platform::testing::ScopedEnv env(FwlSettingModeManager::kUpdateServerEnvironmentVariable,
                                         "http://127.0.0.1:8123");
        const FwlSettingModeManager manager(layout());
        EXPECT_EQ(manager.softwareListURLPath(),
                  "http://127.0.0.1:8123/dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61&LG2=");
    }
    // An unset variable and an empty one both mean no override. Neither is logged, in contrast to
    // an address that is refused.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        platform::testing::ScopedEnv env(FwlSettingModeManager::kUpdateServerEnvironmentVariable,
                                         value);
        const FwlSettingModeManager manager(layout());
        EXPECT_EQ(manager.softwareListURLPath(),
                  FwlSettingModeManager::defaultSoftwareListURLPath());
        EXPECT_TRUE(logged_.empty());
    }
}

// A system without /Users/Shared has no settings file, so no log mode; and a log folder is
// never made together with missing parents.
TEST_F(FwlSettingModeManagerTest, NothingIsCreatedWithoutUsersShared) {
    const Value map = Dictionary{{"key", "value"}};
    {
        const FwlSettingModeManager manager(layout());
        EXPECT_FALSE(manager.isWriteLog());
        manager.resetLogFolder();
        manager.writeInfoToFile(map, "SoftwareMap.plist");
        // The whole root is checked, so a parent folder made along the way would fail the test
        // too.
        EXPECT_TRUE(fs::is_empty(root_));
    }
    writeSettings({{"LogModeKey", true}});
    const FwlSettingModeManager manager(layout());
    ASSERT_TRUE(manager.isWriteLog());
    // Takes away the settings file and the log folder's parents together. The manager has already
    // read its settings and stays in log mode, so the calls below reach the point where a folder
    // would be made.
    fs::remove_all(root_ / "Users");
    manager.writeInfoToFile(map, "SoftwareMap.plist");
    manager.resetLogFolder();
    EXPECT_TRUE(fs::is_empty(root_));
}

} // namespace
