// The Linux workspace against real programs: fixture application folders whose executables
// are small scripts that leave a marker file, and a stand-in xdg-open on a private PATH.

#include "platform/LinuxWorkspace.h"

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using platform::LinuxWorkspace;
using platform::Value;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;

// Waits (at most five seconds) for a file to appear; answers its text, empty when it did not.
std::string waitForFile(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            return readText(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

void writeScript(const std::filesystem::path& path, const std::string& body, bool executable) {
    writeText(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// A marker is written whole and then renamed into place, so a reader never sees half of it.
std::string markerCommand(const std::filesystem::path& marker, const std::string& what) {
    return "printf '%s\\n' " + what + " > '" + marker.string() + ".part' && mv '" +
           marker.string() + ".part' '" + marker.string() + "'\n";
}

// No child of this process is left, running or as a zombie.
bool noChildLeft() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

class LinuxWorkspaceTest : public ::testing::Test {
protected:
    LinuxWorkspace workspace() const {
        return LinuxWorkspace(platform::UserFolders(dir_.path(), dir_ / "data", dir_ / "config"),
                              (dir_ / "bin").string());
    }
    // Client.app with an Info.plist naming `executable` (a value of any type).
    std::filesystem::path makeApplication(const Value& executable) const {
        const auto app = dir_ / "Client.app";
        std::filesystem::create_directories(app / "Contents" / "MacOS");
        EXPECT_TRUE(platform::PropertyList::writeFile(
            app / "Contents" / "Info.plist",
            Value(platform::Dictionary{{"CFBundleExecutable", executable}})));
        return app;
    }

    TempDir dir_;
};

TEST_F(LinuxWorkspaceTest, LaunchesTheNamedProgramDetachedWithNoArguments) {
    const auto app = makeApplication(Value("client"));
    const auto marker = dir_ / "launched";
    writeScript(app / "Contents" / "MacOS" / "client", markerCommand(marker, "\"$#\""), true);

    ASSERT_TRUE(workspace().launchApplication(app));
    // The intermediate child is reaped and the program is not this process's child.
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(waitForFile(marker), "0\n");
}

TEST_F(LinuxWorkspaceTest, ApplicationWithoutAUsableExecutableIsNotLaunched) {
    struct Case {
        const char* name;
        Value executable;
        bool writeProgram;
        bool executableBit;
    };
    const Case cases[] = {
        {"missing program", Value("client"), false, false},
        {"not executable", Value("client"), true, false},
        {"name leaves MacOS", Value("../client"), true, true},
        {"not a string", Value(std::int64_t{7}), true, true},
        {"empty name", Value(""), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "Client.app");
        const auto app = makeApplication(c.executable);
        const auto marker = dir_ / "launched";
        if (c.writeProgram) {
            // Both where a plain name and where "../client" would point.
            writeScript(app / "Contents" / "MacOS" / "client", markerCommand(marker, "x"),
                        c.executableBit);
            writeScript(app / "Contents" / "client", markerCommand(marker, "x"), c.executableBit);
        }
        EXPECT_FALSE(workspace().launchApplication(app));
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    EXPECT_FALSE(workspace().launchApplication(dir_ / "Nothing.app"));
}

TEST_F(LinuxWorkspaceTest, OpensAnAddressWithXdgOpenAsOneArgumentWithoutAShell) {
    const auto marker = dir_ / "opened";
    writeScript(dir_ / "bin" / "xdg-open", markerCommand(marker, "\"$@\""), true);
    const std::string url = "http://127.0.0.1/a b;$(touch " + (dir_ / "pwned").string() + ")";

    ASSERT_TRUE(workspace().openURL(url));
    EXPECT_EQ(waitForFile(marker), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(LinuxWorkspaceTest, OpenFailsWithoutXdgOpenOrForAnOptionLikeAddress) {
    EXPECT_FALSE(workspace().openURL("http://127.0.0.1/"));

    const auto marker = dir_ / "opened";
    writeScript(dir_ / "bin" / "xdg-open", markerCommand(marker, "\"$@\""), true);
    EXPECT_FALSE(workspace().openURL("--help"));
    EXPECT_FALSE(workspace().openURL(""));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(LinuxWorkspaceTest, RecyclesFilesIntoTheTrashAndAnswersTheirNewPlaces) {
    const auto file = dir_ / "data" / "Vantle" / "old.vantlerec";
    writeText(file, "record");
    const auto missing = dir_ / "data" / "Vantle" / "missing.vantlerec";

    const auto moved = workspace().recycleFiles({file, missing});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].parent_path(), dir_ / "data" / "Trash" / "files");
    EXPECT_EQ(readText(moved[0]), "record");
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace

namespace {

// A watched program: the launch notice comes once it runs, the terminate notice once it has
// ended (and been reaped), both on the main thread with its path, identifier and process id.
TEST_F(LinuxWorkspaceTest, WatchedProgramPostsLaunchAndTerminateNoticesOnTheMainThread) {
    const auto app = dir_ / "Client.app";
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    ASSERT_TRUE(platform::PropertyList::writeFile(
        app / "Contents" / "Info.plist",
        Value(platform::Dictionary{{"CFBundleExecutable", Value("client")},
                                   {"CFBundleIdentifier", Value("com.kavro.Client")}})));
    const auto gate = dir_ / "gate";
    // The program runs until the test lets it end.
    writeScript(app / "Contents" / "MacOS" / "client",
                "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n", true);

    platform::ManualEventLoop loop;
    platform::NotificationCenter center;
    std::vector<std::string> notices;
    std::vector<platform::Dictionary> infos;
    for (const auto name : {platform::Workspace::kDidLaunchApplicationNotification,
                            platform::Workspace::kDidTerminateApplicationNotification}) {
        center.addObserver(std::string(name), [&](const platform::Notification& notification) {
            EXPECT_TRUE(loop.isMainThread());
            notices.push_back(notification.name);
            infos.push_back(notification.userInfo.value_or(platform::Dictionary{}));
        });
    }
    std::optional<long> pid;
    {
        LinuxWorkspace workspace = this->workspace();
        // Without a place for its notices the workspace starts nothing.
        EXPECT_EQ(workspace.openWatched(app), std::nullopt);
        workspace.setProcessNotices(&loop, &center);
        pid = workspace.openWatched(app);
        ASSERT_TRUE(pid);
        ASSERT_TRUE(loop.runUntil([&] { return notices.size() == 1; }, std::chrono::seconds(5)));
        writeText(gate, "");
        ASSERT_TRUE(loop.runUntil([&] { return notices.size() == 2; }, std::chrono::seconds(5)));
    }
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  std::string(platform::Workspace::kDidLaunchApplicationNotification),
                  std::string(platform::Workspace::kDidTerminateApplicationNotification)}));
    for (const auto& info : infos) {
        EXPECT_EQ(info.at("NSApplicationPath"), Value(app.string()));
        EXPECT_EQ(info.at("NSApplicationBundleIdentifier"), Value("com.kavro.Client"));
        EXPECT_EQ(info.at("NSApplicationProcessIdentifier"),
                  Value(static_cast<std::int64_t>(*pid)));
    }
    EXPECT_TRUE(noChildLeft());
}

} // namespace
