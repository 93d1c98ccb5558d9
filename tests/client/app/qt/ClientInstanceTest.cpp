// The vantle program itself, several at a time on one home folder (offscreen, the demo channel
// server on loopback): one client per store, later starts hand their record files over,
// a killed client's socket is replaced, the launcher asks a running client instead of
// starting another, two homes run side by side, termination signals close normally, a kill
// at any moment while record files are read loses no record, a client that does not answer
// keeps its store, and odd store files (a FIFO, a symbolic link) are handled.

#include "client/document/MyDocument.h"
#include "tests/support/DemoDocumentServices.h"
#include "tests/support/DemoServer.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace client;

using channelservice::ChannelServerEndpoints;
using channelservice::XmlRpcCaller;

#ifndef VANTLE_PATH
#error "VANTLE_PATH must name the vantle program"
#endif
#ifndef VANTLE_LAUNCHER_PATH
#error "VANTLE_LAUNCHER_PATH must name the vantle-launcher program"
#endif

namespace {

namespace fs = std::filesystem;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;
using Clock = std::chrono::steady_clock;

// Polls the condition every 10 ms until it holds or the bound has passed.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One user's home: data, config, a runtime folder of its own (0700) and a temporary folder.
struct Home {
    TempDir dir;
    fs::path runtime = dir / "run";

    Home() {
        fs::create_directories(dir / "data" / "Vantle");
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "tmp");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path support() const { return dir / "data" / "Vantle"; }
    fs::path store() const { return support() / "vantle.xml"; }
    fs::path agent() const { return dir / "config" / "LaunchAgents" / "vantle.plist"; }
    std::string saved() const { return readText(store()); }
};

// A store whose terms were accepted, as a first run leaves it.
void prepareAcceptedStore(const Home& home) {
    MyDocument doc(channelservice::testing::servicesOnServer("http://127.0.0.1:9"));
    doc.prefs().setValueForKey(platform::Value("1"), "have_accepted_license");
    doc.userUuid();
    ASSERT_FALSE(doc.saveToURL(home.store()));
}

// A record file whose record carries a token found in the saved store.
std::string recordText(const std::string& token) {
    return ">BeginMfgrInfo\nmfgr:DEMO\n>BeginFileInfo\nid:" + token +
           "\n>BeginRecord\nFNAM:" + token + "\n";
}

// A program started with its own environment; killed (SIGKILL) if it is still running when
// the object goes.
class Program {
public:
    Program(const fs::path& path, std::vector<std::string> arguments, const Home& home,
            const std::string& server, std::optional<fs::path> runtime = std::nullopt)
        : output_(home.dir / ("output-" + std::to_string(++count_) + ".txt")) {
        std::vector<std::string> args{path.string(), "-HV_LOG_LEVEL", "1"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env{"HOME=" + home.dir.path().string(),
                                     "XDG_DATA_HOME=" + (home.dir / "data").string(),
                                     "XDG_CONFIG_HOME=" + (home.dir / "config").string(),
                                     "XDG_RUNTIME_DIR=" + runtime.value_or(home.runtime).string(),
                                     "TMPDIR=" + (home.dir / "tmp").string(),
                                     "PATH=/usr/bin:/bin",
                                     "QT_QPA_PLATFORM=offscreen",
                                     "QTWEBENGINE_DISABLE_SANDBOX=1",
                                     "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu",
                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                                         (home.dir / "no-bus").string(),
                                     "VANTLE_LAUNCHCTL=/bin/true",
                                     "VANTLE_CHANNEL_SERVER=" + server};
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
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            waitForExit(std::chrono::seconds(30));
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        reap();
        return pid_ > 0 && !status_;
    }
    void signal(int number) { ::kill(pid_, number); }
    // The wait status once the program has ended within the bound.
    std::optional<int> waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        waitUntil([this] { return !running(); }, bound);
        return status_;
    }
    // The exit status of a normal end; -1 for an end by a signal or none within the bound.
    int exitStatus(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        const auto status = waitForExit(bound);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    std::string output() const { return readText(output_); }
    bool said(const std::string& text) const { return output().find(text) != std::string::npos; }

private:
    void reap() {
        if (pid_ > 0 && !status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
        }
    }

    static inline int count_ = 0;
    fs::path output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ClientInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> vantle(const Home& home, std::vector<std::string> arguments = {},
                                    std::optional<fs::path> runtime = std::nullopt) {
        return std::make_unique<Program>(VANTLE_PATH, std::move(arguments), home, server_.address(),
                                         runtime);
    }
    // The sockets of running clients in the home's runtime folder.
    static std::size_t sockets(const fs::path& runtime) {
        const fs::path folder = runtime / "vantle";
        if (!fs::is_directory(folder)) {
            return 0;
        }
        std::size_t found = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found += entry.is_socket() ? 1 : 0;
        }
        return found;
    }
    // Starts a client and waits until it listens for later starts.
    std::unique_ptr<Program> runningClient(const Home& home, std::size_t socketsBefore = 0) {
        auto client = vantle(home);
        EXPECT_TRUE(client->started());
        EXPECT_TRUE(waitUntil([&] {
            return client->said("Listening for later starts on") &&
                   sockets(home.runtime) > socketsBefore;
        })) << client->output();
        return client;
    }
    // A later start with no arguments ends at once with 0 only when a running client on the
    // home's store took its request.
    void expectARunningClientAnswers(const Home& home) {
        auto later = vantle(home);
        EXPECT_EQ(later->exitStatus(std::chrono::seconds(30)), 0) << later->output();
    }
    // SIGTERM closes a running client normally: exit status 0, store saved, agent written.
    void expectNormalCloseOnSigterm(Program& client, const Home& home) {
        expectNormalCloseOn(SIGTERM, "SIGTERM", client, home);
    }
    void expectNormalCloseOn(int number, const std::string& name, Program& client,
                             const Home& home) {
        client.signal(number);
        EXPECT_EQ(client.exitStatus(), 0) << client.output();
        EXPECT_TRUE(client.said("Received " + name + ": closing")) << client.output();
        EXPECT_TRUE(fs::exists(home.agent()));
    }

    channelservice::testing::DemoServer server_;
};

TEST_F(ClientInstanceTest, SecondStartHandsItsRecordFileToTheFirstAndEnds) {
    Home home;
    prepareAcceptedStore(home);
    auto first = runningClient(home);
    const fs::path file = home.dir / "files" / "second.vantlerec";
    writeText(file, recordText("handed-over-record"));

    // The flags of the later start do not make the running client quit.
    auto second = vantle(home, {"-s", "-a", file.string()});
    EXPECT_EQ(second->exitStatus(std::chrono::seconds(30)), 0) << second->output();
    EXPECT_TRUE(second->said("Handed the request over to the running Vantle"));
    // Read by the first (saved after the batch), left where it was (not the support folder).
    EXPECT_TRUE(waitUntil([&] {
        return home.saved().find("handed-over-record") != std::string::npos;
    })) << first->output();
    EXPECT_TRUE(fs::exists(file));
    expectARunningClientAnswers(home);
    EXPECT_TRUE(first->running());

    expectNormalCloseOnSigterm(*first, home);
    EXPECT_NE(home.saved().find("handed-over-record"), std::string::npos);
}

TEST_F(ClientInstanceTest, AKilledClientsSocketIsReplacedByTheNextStart) {
    Home home;
    prepareAcceptedStore(home);
    auto first = runningClient(home);
    first->signal(SIGKILL);
    first->waitForExit();
    ASSERT_EQ(sockets(home.runtime), 1u);

    auto next = runningClient(home);
    EXPECT_TRUE(next->running());
    expectARunningClientAnswers(home);
    EXPECT_TRUE(next->running());
    expectNormalCloseOnSigterm(*next, home);
    // The socket goes with a normal close.
    EXPECT_EQ(sockets(home.runtime), 0u);
}

TEST_F(ClientInstanceTest, AStartThatBypassesTheHandOffIsRefusedAndLeavesTheStore) {
    Home home;
    prepareAcceptedStore(home);
    auto first = runningClient(home);
    const std::string before = home.saved();

    // Another runtime folder: this start cannot find the running client's socket.
    const fs::path otherRuntime = home.dir / "other-run";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
    auto bypass = vantle(home, {}, otherRuntime);
    ASSERT_TRUE(waitUntil([&] { return bypass->said("is in use by another Vantle"); }))
        << bypass->output();
    EXPECT_TRUE(bypass->said("(process "));
    // Its message waits for the user; a termination signal dismisses it.
    bypass->signal(SIGTERM);
    EXPECT_EQ(bypass->exitStatus(), 1) << bypass->output();
    EXPECT_EQ(home.saved(), before);
    EXPECT_TRUE(first->running());
    expectNormalCloseOnSigterm(*first, home);
}

TEST_F(ClientInstanceTest, TheLauncherAsksTheRunningClientAndStartsNoOther) {
    Home home;
    prepareAcceptedStore(home);
    auto client = runningClient(home);

    Program launcher(VANTLE_LAUNCHER_PATH, {"-s", "-a"}, home, server_.address());
    // Without a running client this session (no idle source) would end with status 1.
    EXPECT_EQ(launcher.exitStatus(), 0) << launcher.output();
    EXPECT_TRUE(launcher.said("Vantle is running: asked it to check for new messages"))
        << launcher.output();
    EXPECT_FALSE(launcher.said("Will quit launcher and start Vantle"));
    EXPECT_TRUE(waitUntil([&] {
        return client->said("Asked by the launcher to check for new messages");
    })) << client->output();
    EXPECT_TRUE(client->running());
    expectNormalCloseOnSigterm(*client, home);
}

TEST_F(ClientInstanceTest, TwoHomesRunSideBySide) {
    Home a;
    Home b;
    prepareAcceptedStore(a);
    prepareAcceptedStore(b);
    // One runtime folder for both: the sockets differ by store.
    auto first = runningClient(a);
    auto second = std::make_unique<Program>(VANTLE_PATH, std::vector<std::string>{}, b,
                                            server_.address(), a.runtime);
    ASSERT_TRUE(waitUntil([&] { return sockets(a.runtime) == 2; })) << second->output();

    const fs::path forA = a.dir / "a.vantlerec";
    const fs::path forB = b.dir / "b.vantlerec";
    writeText(forA, recordText("record-of-home-a"));
    writeText(forB, recordText("record-of-home-b"));
    auto toA = vantle(a, {forA.string()});
    auto toB = std::make_unique<Program>(VANTLE_PATH, std::vector<std::string>{forB.string()}, b,
                                         server_.address(), a.runtime);
    EXPECT_EQ(toA->exitStatus(std::chrono::seconds(30)), 0) << toA->output();
    EXPECT_EQ(toB->exitStatus(std::chrono::seconds(30)), 0) << toB->output();
    EXPECT_TRUE(waitUntil([&] { return a.saved().find("record-of-home-a") != std::string::npos; }));
    EXPECT_TRUE(waitUntil([&] { return b.saved().find("record-of-home-b") != std::string::npos; }));
    EXPECT_EQ(a.saved().find("record-of-home-b"), std::string::npos);
    EXPECT_EQ(b.saved().find("record-of-home-a"), std::string::npos);
    expectNormalCloseOnSigterm(*first, a);
    expectNormalCloseOnSigterm(*second, b);
}

TEST_F(ClientInstanceTest, SigtermAfterARecordFileWasReadKeepsTheRecord) {
    Home home;
    prepareAcceptedStore(home);
    auto client = runningClient(home);
    const fs::path dropped = home.support() / "dropped.vantlerec";
    writeText(home.dir / "dropped.tmp", recordText("dropped-while-running"));
    fs::rename(home.dir / "dropped.tmp", dropped);
    // Read, saved, then moved to the Trash.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(dropped); })) << client->output();
    EXPECT_TRUE(fs::exists(home.dir / "data" / "Trash" / "files" / "dropped.vantlerec"));
    EXPECT_NE(home.saved().find("dropped-while-running"), std::string::npos);

    expectNormalCloseOnSigterm(*client, home);
    EXPECT_NE(home.saved().find("dropped-while-running"), std::string::npos);
}

// Each record dropped into the support folder is, after a kill -9 at any moment, either in
// the saved store or still in the support folder: never only in the Trash.
TEST_F(ClientInstanceTest, KillNineWhileRecordFilesAreReadLosesNoRecord) {
    Home home;
    prepareAcceptedStore(home);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kTrials = 5;
    constexpr int kFilesPerTrial = 8;
    std::vector<std::string> tokens;
    for (int trial = 0; trial < kTrials; ++trial) {
        auto client = runningClient(home);
        for (int i = 0; i < kFilesPerTrial; ++i) {
            const std::string token = "kill-" + std::to_string(trial) + "-" + std::to_string(i);
            tokens.push_back(token);
            writeText(home.dir / "drop.tmp", recordText(token));
            fs::rename(home.dir / "drop.tmp", home.support() / (token + ".vantlerec"));
        }
        // Kill in the middle of the reading: a random moment up to 60 ms after it began, or
        // (every other trial) up to a second after the files were dropped.
        if (trial % 2 == 0) {
            ASSERT_TRUE(waitUntil([&] { return client->said("RegRecDoc reading file"); }))
                << client->output();
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1000)(random)));
        }
        client->signal(SIGKILL);
        ASSERT_TRUE(client->waitForExit());
        const std::string saved = home.saved();
        for (const std::string& token : tokens) {
            // No token is the beginning of another (single-digit indices).
            const bool inStore = saved.find(token) != std::string::npos;
            const bool waiting = fs::exists(home.support() / (token + ".vantlerec"));
            EXPECT_TRUE(inStore || waiting) << token << " is lost (trial " << trial << ")";
        }
    }
}

// SIGINT (Ctrl-C) and SIGHUP (a closed terminal) close the client as SIGTERM does: the store
// is saved again (an atomic save replaces the file, so it is another file afterwards).
TEST_F(ClientInstanceTest, SigintAndSighupCloseNormallyAndSave) {
    for (const auto& [number, name] :
         {std::pair{SIGINT, std::string("SIGINT")}, std::pair{SIGHUP, std::string("SIGHUP")}}) {
        SCOPED_TRACE(name);
        Home home;
        prepareAcceptedStore(home);
        auto client = runningClient(home);
        struct stat before {};
        ASSERT_EQ(::stat(home.store().c_str(), &before), 0);
        expectNormalCloseOn(number, name, *client, home);
        struct stat after {};
        ASSERT_EQ(::stat(home.store().c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "the store was not saved on " << name;
    }
}

// A client that holds the store but does not answer (stopped here) is not taken for gone: a
// later start does not open the store, says why and ends with 1 once dismissed, and the
// store is as the first client left it.
TEST_F(ClientInstanceTest, AClientThatDoesNotAnswerKeepsTheStore) {
    Home home;
    prepareAcceptedStore(home);
    auto first = runningClient(home);
    const std::string before = home.saved();
    first->signal(SIGSTOP);
    auto later = vantle(home);
    const bool refused = waitUntil([&] { return later->said("is in use by another Vantle"); });
    first->signal(SIGCONT);
    ASSERT_TRUE(refused) << later->output();
    later->signal(SIGTERM);
    EXPECT_EQ(later->exitStatus(), 1) << later->output();
    EXPECT_FALSE(later->said("Listening for later starts on"));
    EXPECT_EQ(home.saved(), before);
    EXPECT_TRUE(first->running());
    expectARunningClientAnswers(home);
    expectNormalCloseOnSigterm(*first, home);
}

// A FIFO in the store's place does not stall the start: it is set aside like an unreadable
// store and a new store is made.
TEST_F(ClientInstanceTest, AFifoInTheStoresPlaceIsSetAside) {
    Home home;
    ASSERT_EQ(::mkfifo(home.store().c_str(), 0600), 0);
    auto client = runningClient(home);
    EXPECT_TRUE(waitUntil([&] { return client->said("not a regular file"); })) << client->output();
    EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(home.store()); })) << client->output();
    std::size_t fifos = 0;
    for (const auto& entry : fs::directory_iterator(home.support())) {
        fifos += entry.is_fifo() ? 1 : 0;
    }
    EXPECT_EQ(fifos, 1u);
    client->signal(SIGTERM);
    EXPECT_EQ(client->exitStatus(), 0) << client->output();
}

// A store that is a symbolic link stays one: the client saves into the link's target, and
// removes the temporary files that killed saves left beside the target.
TEST_F(ClientInstanceTest, ASymlinkedStoreIsSavedThroughTheLink) {
    Home home;
    prepareAcceptedStore(home);
    const fs::path target = home.dir / "elsewhere" / "my-store.xml";
    fs::create_directories(target.parent_path());
    fs::rename(home.store(), target);
    fs::create_symlink(target, home.store());
    const fs::path stale = target.parent_path() / ".my-store.xml.a1B2c3";
    writeText(stale, "part of a killed save");
    const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), past, 0), 0);

    auto client = runningClient(home);
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(stale); })) << client->output();
    const fs::path dropped = home.support() / "linked.vantlerec";
    writeText(home.dir / "linked.tmp", recordText("saved-through-the-link"));
    fs::rename(home.dir / "linked.tmp", dropped);
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(dropped); })) << client->output();
    expectNormalCloseOnSigterm(*client, home);

    EXPECT_TRUE(fs::is_symlink(home.store()));
    EXPECT_EQ(fs::read_symlink(home.store()), target);
    EXPECT_NE(readText(target).find("saved-through-the-link"), std::string::npos);
}

} // namespace
