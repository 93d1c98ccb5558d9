// The launcher's delegate against the demo channel server on loopback: the decision, the
// progress lines, the idle wait and the launch, with the client's store only ever read.

#include "launcher/LaunchMgr.h"

#include "core/store/StoreLock.h"
#include "launcher/LauncherApplication.h"
#include "launcher/LauncherView.h"
#include "launcher/RunningClient.h"
#include "platform/LinuxWorkspace.h"
#include "platform/PropertyList.h"
#include "tests/launcher/ClientStore.h"
#include "tests/support/DemoServer.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/ScriptedIdleTimeSource.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace launcher;

using channelservice::ChannelServerEndpoints;

namespace {

using launcher::testing::prepareClientStore;
using launcher::testing::Store;
using platform::Value;
using platform::testing::readText;
using platform::testing::RecordingWorkspace;
using platform::testing::ScopedEnv;
using platform::testing::ScriptedIdleTimeSource;
using platform::testing::TempDir;
using platform::testing::writeText;

class RecordingView : public LauncherView {
public:
    void appendText(const std::string& text) override { lines.push_back(text); }
    void showIconWell() override { iconShown = true; }
    std::vector<std::string> lines;
    bool iconShown = false;
};

class RecordingApplication : public LauncherApplication {
public:
    void terminate() override { ++terminated; }
    void exitWithStatus(int status) override { exits.push_back(status); }
    int terminated = 0;
    std::vector<int> exits;
};

const std::vector<std::string> kNoLaunchLines{"Checking....\n", "Would not launch Vantle\n"};
const std::vector<std::string> kLaunchLines{
    "Checking....\n", "Would  launch Vantle\n",
    "Will quit launcher and start Vantle after user idle for 20 seconds"};

class LaunchMgrTest : public ::testing::Test {
protected:
    std::filesystem::path supportFolder() const { return home_ / "data" / "Vantle"; }
    std::filesystem::path storePath() const { return supportFolder() / "vantle.xml"; }
    std::filesystem::path clientBundle() const { return home_ / "Vantle.app"; }
    std::filesystem::path launcherBundle() const {
        return clientBundle() / "Contents" / "Resources" / "VantleLauncher.app";
    }

    void prepareStore(Store how) {
        prepareClientStore(server_, storePath(), how);
        ASSERT_TRUE(server_.clearCalls());
    }

    std::unique_ptr<LaunchMgr> makeLauncher(platform::Workspace& workspace,
                                            RunningClient* runningClient = nullptr) {
        LaunchMgr::Environment environment{
            platform::UserFolders(home_.path(), home_ / "data", home_ / "config"),
            platform::SystemLayout("/nonexistent"),
            platform::ProcessInfo({"vantle-launcher", "-s", "-a"}),
            {},
            launcherBundle()};
        return std::make_unique<LaunchMgr>(
            std::move(environment),
            LaunchMgr::Collaborators{loop_, idle_, workspace, application_, &view_, runningClient});
    }

    // The store file's bytes and the support folder's entries.
    std::pair<std::string, std::vector<std::string>> storeState() const {
        std::error_code ec;
        if (!std::filesystem::exists(supportFolder(), ec)) {
            return {};
        }
        return {readText(storePath()), TempDir::entriesOf(supportFolder())};
    }

    std::vector<std::string> methodsCalled() const { return server_.methods(); }

    TempDir home_;
    channelservice::testing::DemoServer server_;
    ScopedEnv serverOverride_{ChannelServerEndpoints::kOverrideEnvironmentVariable,
                              server_.address()};
    platform::ManualEventLoop loop_;
    ScriptedIdleTimeSource idle_;
    RecordingWorkspace workspace_;
    RecordingApplication application_;
    RecordingView view_;
};

TEST_F(LaunchMgrTest, NothingToReadQuitsAtOnceWithTheNotLine) {
    struct Case {
        const char* name;
        Store store;
        bool asksForOffers;
    };
    const Case cases[] = {
        {"no subscribed topic, unread messages", Store::NothingSubscribed, false},
        {"subscribed, all messages viewed", Store::AllViewed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepareStore(c.store);
        const auto before = storeState();
        view_ = {};
        application_ = {};
        auto launcher = makeLauncher(workspace_);
        launcher->applicationDidFinishLaunching();

        EXPECT_EQ(view_.lines, kNoLaunchLines);
        EXPECT_EQ(application_.terminated, 1);
        EXPECT_EQ(launcher->idleTimer(), nullptr);
        EXPECT_EQ(launcher->doc(), nullptr);
        EXPECT_EQ(loop_.pendingTimerCount(), 0u);
        EXPECT_TRUE(workspace_.launchedApplications.empty());
        // The channel list comes from the server named by the override.
        const auto methods = methodsCalled();
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "getAllChannelsWithInfo"), 1);
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "getOffersForRecords") > 0,
                  c.asksForOffers);
        EXPECT_EQ(storeState(), before);
    }
}

// A client that answers the socket, or one that holds the store's lock without answering:
// either way the launcher starts no other client, asks the server nothing and quits, even
// with unread messages waiting.
class AnsweringClient : public RunningClient {
public:
    explicit AnsweringClient(bool answers) : answers_(answers) {}
    bool askToCheckForMessages(const std::filesystem::path& storePath) override {
        asked.push_back(storePath);
        return answers_;
    }
    std::vector<std::filesystem::path> asked;

private:
    bool answers_;
};

TEST_F(LaunchMgrTest, AClientThatHasTheStoreIsAskedAndNoOtherStarts) {
    struct Case {
        const char* name;
        bool answers;
        std::string line;
    };
    const Case cases[] = {
        {"the client answers", true, "Vantle is running: asked it to check for new messages\n"},
        {"the client holds the lock but does not answer", false,
         "Vantle has the store open but does not answer: not starting another\n"},
    };
    prepareStore(Store::Unread);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lock = store::StoreLock::acquire(storePath());
        ASSERT_EQ(lock.state, store::StoreLock::State::Acquired) << lock.reason;
        const auto before = storeState();
        view_ = {};
        application_ = {};
        AnsweringClient client(c.answers);
        auto launcher = makeLauncher(workspace_, &client);
        launcher->applicationDidFinishLaunching();

        EXPECT_EQ(client.asked, std::vector<std::filesystem::path>{storePath()});
        EXPECT_EQ(view_.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(application_.terminated, 1);
        EXPECT_EQ(launcher->idleTimer(), nullptr);
        EXPECT_TRUE(workspace_.launchedApplications.empty());
        EXPECT_TRUE(methodsCalled().empty());
        EXPECT_EQ(storeState(), before);
    }
}

TEST_F(LaunchMgrTest, UnreadMessagesWaitForIdlenessThenLaunchTheClientAndQuit) {
    prepareStore(Store::Unread);
    const auto before = storeState();
    // A client whose program leaves a marker with its argument count.
    std::filesystem::create_directories(clientBundle() / "Contents" / "MacOS");
    ASSERT_TRUE(platform::PropertyList::writeFile(
        clientBundle() / "Contents" / "Info.plist",
        Value(platform::Dictionary{{"CFBundleExecutable", Value("vantle")}})));
    const auto marker = home_ / "client-started";
    const auto program = clientBundle() / "Contents" / "MacOS" / "vantle";
    writeText(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + marker.string() + ".part' && mv '" +
                           marker.string() + ".part' '" + marker.string() + "'\n");
    ::chmod(program.c_str(), 0755);

    platform::LinuxWorkspace workspace(
        platform::UserFolders(home_.path(), home_ / "data", home_ / "config"), std::string());
    auto launcher = makeLauncher(workspace);
    launcher->applicationDidFinishLaunching();

    EXPECT_EQ(view_.lines, kLaunchLines);
    EXPECT_EQ(application_.terminated, 0);
    ASSERT_NE(launcher->idleTimer(), nullptr);
    EXPECT_EQ(launcher->idleTimer()->delaySeconds(), 20);
    EXPECT_EQ(launcher->doc(), nullptr);

    // Away since before the start: nothing happens until the user is back and idle again.
    for (std::uint64_t units : {40, 60, 0, 20, 21}) {
        idle_.pushUnits(units);
    }
    loop_.advance(4 * 2.0);
    EXPECT_EQ(application_.terminated, 0);
    EXPECT_FALSE(view_.iconShown);
    loop_.advance(2.0);
    EXPECT_EQ(application_.terminated, 1);
    EXPECT_TRUE(view_.iconShown);

    std::string started;
    for (int i = 0; i < 500 && started.empty(); ++i) {
        std::error_code ec;
        if (std::filesystem::exists(marker, ec)) {
            started = readText(marker);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(started, "0\n");
    EXPECT_EQ(storeState(), before);
}

TEST_F(LaunchMgrTest, FailedLaunchLeavesTheIconWellHiddenAndStillQuits) {
    prepareStore(Store::Unread);
    workspace_.launchSucceeds = false;
    auto launcher = makeLauncher(workspace_);
    launcher->applicationDidFinishLaunching();
    idle_.pushUnits(0);
    idle_.pushUnits(21);
    loop_.advance(2 * 2.0);
    EXPECT_EQ(workspace_.launchedApplications, std::vector<std::filesystem::path>{clientBundle()});
    EXPECT_FALSE(view_.iconShown);
    EXPECT_EQ(application_.terminated, 1);
}

TEST_F(LaunchMgrTest, NoIdleSourceEndsTheWaitWithStatusOne) {
    prepareStore(Store::Unread);
    auto launcher = makeLauncher(workspace_);
    launcher->applicationDidFinishLaunching();
    loop_.advance(2.0);
    EXPECT_EQ(application_.exits, std::vector<int>{1});
    EXPECT_TRUE(workspace_.launchedApplications.empty());
}

TEST_F(LaunchMgrTest, UnreachableServerDecidesOnTheStoresSubscribedTopics) {
    struct Case {
        const char* name;
        Store store;
        const std::vector<std::string>& lines;
    };
    const Case cases[] = {
        {"subscribed topics with unread messages", Store::Unread, kLaunchLines},
        {"subscribed topics, all messages viewed", Store::AllViewed, kNoLaunchLines},
        {"no subscribed topic, unread messages", Store::NothingSubscribed, kNoLaunchLines},
    };
    // A server that was started and stopped again: its port no longer answers.
    channelservice::testing::DemoServer gone;
    const std::uint16_t port = gone.port();
    gone.stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepareStore(c.store);
        const auto before = storeState();
        view_ = {};
        application_ = {};
        ScopedEnv deadServer(ChannelServerEndpoints::kOverrideEnvironmentVariable,
                             "http://127.0.0.1:" + std::to_string(port));
        auto launcher = makeLauncher(workspace_);
        launcher->applicationDidFinishLaunching();
        EXPECT_EQ(view_.lines, c.lines);
        EXPECT_EQ(application_.terminated, &c.lines == &kLaunchLines ? 0 : 1);
        EXPECT_EQ(launcher->idleTimer() != nullptr, &c.lines == &kLaunchLines);
        EXPECT_EQ(storeState(), before);
    }
}

TEST_F(LaunchMgrTest, MissingOrUnreadableStoreIsNeverMadeOrReplaced) {
    {
        SCOPED_TRACE("no store");
        std::filesystem::create_directories(home_ / "data");
        auto launcher = makeLauncher(workspace_);
        launcher->applicationDidFinishLaunching();
        EXPECT_EQ(view_.lines, kNoLaunchLines);
        EXPECT_EQ(application_.terminated, 1);
        // The support folder is made, the store is not.
        EXPECT_TRUE(std::filesystem::is_directory(supportFolder()));
        EXPECT_TRUE(TempDir::entriesOf(supportFolder()).empty());
        EXPECT_TRUE(methodsCalled().empty());
    }
    {
        SCOPED_TRACE("unreadable store");
        writeText(storePath(), std::string("<vantle-store\0\xff garbage", 23));
        const auto before = storeState();
        view_ = {};
        application_ = {};
        auto launcher = makeLauncher(workspace_);
        launcher->applicationDidFinishLaunching();
        EXPECT_EQ(view_.lines, kNoLaunchLines);
        EXPECT_EQ(application_.terminated, 1);
        EXPECT_EQ(storeState(), before);
    }
}

TEST(LaunchMgrPathTest, ClientFolderIsTheTextBeforeTheFirstContentsComponent) {
    struct Case {
        const char* launcher;
        std::optional<std::filesystem::path> client;
    };
    const Case cases[] = {
        {"/opt/vantle-suite/Vantle.app/Contents/Resources/VantleLauncher.app",
         "/opt/vantle-suite/Vantle.app"},
        {"/home/ann/Apps/Vantle.app/Contents", "/home/ann/Apps/Vantle.app"},
        // A folder whose name only begins with "Contents" is not the bundle's Contents.
        {"/home/ann/ContentsOld/Vantle.app/Contents/Resources/VantleLauncher.app",
         "/home/ann/ContentsOld/Vantle.app"},
        {"/home/ann/VantleLauncher.app", std::nullopt},
        {"/Contents/Resources/VantleLauncher.app", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchMgr::clientBundlePath(c.launcher), c.client) << c.launcher;
    }
    // The build tree's folders follow the same rule.
    EXPECT_EQ(LaunchMgr::clientBundlePath(SUITE_LAUNCHER_BUNDLE_PATH),
              std::filesystem::path(SUITE_VANTLE_BUNDLE_PATH));
}

TEST(LaunchMgrPathTest, LauncherOutsideAClientFolderLaunchesNothingAndQuits) {
    TempDir home;
    platform::ManualEventLoop loop;
    ScriptedIdleTimeSource idle;
    RecordingWorkspace workspace;
    RecordingApplication application;
    RecordingView view;
    LaunchMgr launcher(
        LaunchMgr::Environment{platform::UserFolders(home.path(), home / "data", home / "config"),
                               platform::SystemLayout("/nonexistent"),
                               platform::ProcessInfo({"vantle-launcher"}),
                               {},
                               home / "VantleLauncher.app"},
        LaunchMgr::Collaborators{loop, idle, workspace, application, &view});
    launcher.launchVantle();
    EXPECT_TRUE(workspace.launchedApplications.empty());
    EXPECT_FALSE(view.iconShown);
    EXPECT_EQ(application.terminated, 1);
}

} // namespace
