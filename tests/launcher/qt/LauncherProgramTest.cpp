// The vantle-launcher program itself, started as the launch agent starts it ("-s", "-a"),
// against the demo channel server, in a session without a display or a session bus.

#include "tests/launcher/ClientStore.h"
#include "tests/support/DemoServer.h"
#include "tests/support/FixedReplyServer.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifndef VANTLE_LAUNCHER_PATH
#error "VANTLE_LAUNCHER_PATH must name the vantle-launcher program"
#endif

namespace {

using launcher::testing::prepareClientStore;
using launcher::testing::Store;
using platform::testing::readText;
using platform::testing::TempDir;

struct ProgramRun {
    int exitStatus = -1;
    std::string errors;
};

class LauncherProgramTest : public ::testing::Test {
protected:
    std::filesystem::path storePath() const { return home_ / "data" / "Vantle" / "vantle.xml"; }
    // A runtime folder of the test's own, where no client listens.
    std::filesystem::path runtimeFolder() const {
        const std::filesystem::path folder = home_ / "run";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        return folder;
    }

    // Runs the program (at most 60 seconds) with a small environment of its own, against the
    // demo server or the given one.
    ProgramRun run(std::optional<std::string> serverAddress = std::nullopt, int seconds = 60) {
        const std::filesystem::path errorsFile = home_ / "stderr.txt";
        std::vector<std::string> args{"/usr/bin/timeout",
                                      std::to_string(seconds),
                                      VANTLE_LAUNCHER_PATH,
                                      "-s",
                                      "-a",
                                      "-HV_LOG_LEVEL",
                                      "1"};
        std::vector<std::string> env{
            "HOME=" + home_.path().string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(), "PATH=/usr/bin:/bin",
            "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeFolder().string(),
            // A bus address where no bus listens, so nothing is started for one.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home_ / "no-bus").string(),
            "VANTLE_CHANNEL_SERVER=" + serverAddress.value_or(server_.address())};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun result;
        if (rc != 0) {
            ADD_FAILURE() << "cannot start the launcher";
            return result;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = readText(errorsFile);
        return result;
    }

    TempDir home_;
    channelservice::testing::DemoServer server_;
};

TEST_F(LauncherProgramTest, WithoutAStoreQuitsAtOnceAndMakesNone) {
    std::filesystem::create_directories(home_ / "data");
    const ProgramRun result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.errors.find("Would not launch Vantle"), std::string::npos) << result.errors;
    EXPECT_TRUE(std::filesystem::is_directory(storePath().parent_path()));
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

TEST_F(LauncherProgramTest, NewsWithoutAnyIdleSourceEndsWithStatusOneAndLeavesTheStore) {
    prepareClientStore(server_, storePath(), Store::Unread);
    const std::string before = readText(storePath());
    const ProgramRun result = run();
    EXPECT_EQ(result.exitStatus, 1) << result.errors;
    EXPECT_NE(result.errors.find("Would  launch Vantle"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("HvIdleTimer: No IOHIDSystem Objects"), std::string::npos)
        << result.errors;
    EXPECT_EQ(readText(storePath()), before);
    EXPECT_EQ(TempDir::entriesOf(storePath().parent_path()),
              std::vector<std::string>{"vantle.xml"});
}

TEST_F(LauncherProgramTest, ACheckCarriesAllItsCallsOverOneConnection) {
    prepareClientStore(server_, storePath(), Store::Unread);
    ASSERT_TRUE(server_.clearCalls());
    const ProgramRun result = run();
    EXPECT_EQ(result.exitStatus, 1) << result.errors;
    // The channel list, then the offers of the watched channels' topics.
    const platform::Array calls = server_.calls();
    EXPECT_GE(calls.size(), 2u);
    for (const platform::Value& call : calls) {
        EXPECT_EQ(call.find("connection")->integerValue(), 1) << call.description();
    }
    EXPECT_EQ(server_.connections(), 1);
}

TEST_F(LauncherProgramTest, ServerDownDecidesOnTheStoresSubscribedTopics) {
    // Unread messages of subscribed topics are in the store; the server is gone.
    prepareClientStore(server_, storePath(), Store::Unread);
    const std::string before = readText(storePath());
    const std::string address = server_.address();
    server_.stop();
    const ProgramRun result = run(address);
    // The launch is due (and then waits for an idle source this session lacks).
    EXPECT_NE(result.errors.find("Would  launch Vantle"), std::string::npos) << result.errors;
    EXPECT_EQ(result.exitStatus, 1) << result.errors;
    EXPECT_EQ(readText(storePath()), before);
}

std::string repeated(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

std::string methodResponse(const std::string& value) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value +
           "</value></param></params></methodResponse>";
}

struct HostileReply {
    const char* name;
    std::string body;
    const char* trace; // what the log says about the refused reply
};

class LauncherHostileReplyTest : public LauncherProgramTest,
                                 public ::testing::WithParamInterface<HostileReply> {};

// The server answers every call with the hostile reply: the launcher neither crashes nor
// hangs (30 s is half the call time-out, and far beyond a refused reply's cost), decides on
// the store's subscribed topics as without a server, and leaves the store as it was.
TEST_P(LauncherHostileReplyTest, IsRefusedAndTheStoreStays) {
    prepareClientStore(server_, storePath(), Store::Unread);
    const std::string before = readText(storePath());
    channelservice::testing::FixedReplyServer hostile(GetParam().body);
    const ProgramRun result = run(hostile.address(), 30);
    EXPECT_GT(hostile.requests(), 0);
    EXPECT_EQ(result.exitStatus, 1) << result.errors.substr(0, 4000);
    EXPECT_NE(result.errors.find(GetParam().trace), std::string::npos)
        << result.errors.substr(0, 4000);
    EXPECT_NE(result.errors.find("Would  launch Vantle"), std::string::npos);
    EXPECT_EQ(readText(storePath()), before);
    EXPECT_EQ(TempDir::entriesOf(storePath().parent_path()),
              std::vector<std::string>{"vantle.xml"});
}

std::string entityBomb() {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    char previous = 'a';
    for (char c = 'b'; c <= 'i'; ++c) {
        doc += std::string("<!ENTITY ") + c + " \"" +
               repeated(std::string("&") + previous + ";", 10) + "\">\n";
        previous = c;
    }
    return doc + "]>\n" + methodResponse("<string>&i;</string>");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LauncherHostileReplyTest,
    ::testing::Values(
        // 60,000 levels of channel lists, about 2.6 MB.
        HostileReply{"DeepChannelList",
                     methodResponse(repeated("<array><data><value>", 60000) + "x" +
                                    repeated("</value></data></array>", 60000)),
                     "elements nested deeper than 256"},
        HostileReply{"NestedEntities", entityBomb(), "document type declaration"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
