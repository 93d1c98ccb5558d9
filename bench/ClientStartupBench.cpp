// Start-up of the vantle program with a store of 10,000 messages and the demo channel server on
// loopback, on the offscreen platform: the time until the window is visible, the first message
// is the current one and its page has started loading.
//
// Cold: this program started again with --cold=<home>; the child takes its clock at the top of
// main and reports each step (application object, program, start(), window shown, first
// message) and the moment it was ready on the system's monotonic clock, so the parent also has
// the whole time from before the spawn (exec and library loading included). One start per
// process. Warm: the program made, started, waited for and closed again in this process.
// Baselines in the same run: opening the same store file alone, and one synchronisation (the
// channel list, then the offers of each subscribed topic) against the same server.
//
// The store is made once: a first run of the program accepts the terms and makes the test
// record (whose maker makes the demo channel visible) against the demo server, closes and
// saves; 10,000 messages are then added to the saved store, most of them read.

#include "client/app/qt/ClientProgram.h"
#include "client/app/qt/MessageWindow.h"
#include "client/app/qt/WelcomePanel.h"
#include "client/document/MyDocument.h"
#include "core/channelservice/XmlRpcCaller.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/PersistentDocument.h"
#include "core/store/Topic.h"
#include "core/store/VantleModel.h"
#include "platform/Bundle.h"
#include "tests/support/DemoServer.h"
#include "tests/support/FixedClientFacts.h"
#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace client;

using channelservice::ChannelServerEndpoints;
using channelservice::XmlRpcCaller;

using namespace filter;

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::Date;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

constexpr int kMessages = 10000;
constexpr double kTargetMs = 1000.0;
constexpr int kReadyTimeoutMs = 30000;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the event loop in short slices until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = kReadyTimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QEventLoop slice;
        QTimer::singleShot(1, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

bool firstMessageShown(const ClientProgram& program) {
    const MessageWindow* window = program.window();
    const MyDocument* doc = program.document();
    return window != nullptr && doc != nullptr && window->isVisible() &&
           doc->currentMessage() != nullptr &&
           (doc->frameStatus().has_value() || doc->resourceStatus().has_value());
}

// The program with a support folder under `home`, recorders for the loader, the sounds and the
// workspace, and preferences that never run.
struct Session {
    explicit Session(const fs::path& home) {
        ClientProgram::Options options;
        options.process = platform::ProcessInfo({"vantle"});
        options.folders = platform::UserFolders(home, home / "data", home / "config");
        options.bundlePath = fs::path(SUITE_VANTLE_BUNDLE_PATH);
        options.loaderLauncher = loader;
        options.soundLauncher = sounds;
        options.terminate = [] {};
        options.workspace = workspace;
        options.runPrefs = [](MyDocument&, const std::optional<std::string>&, bool) {
            return true;
        };
        program = std::make_unique<ClientProgram>(std::move(options));
    }
    ~Session() {
        if (program) {
            program->finish();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::shared_ptr<platform::testing::RecordingProcessLauncher> loader =
        std::make_shared<platform::testing::RecordingProcessLauncher>();
    std::shared_ptr<platform::testing::RecordingProcessLauncher> sounds =
        std::make_shared<platform::testing::RecordingProcessLauncher>();
    std::shared_ptr<platform::testing::RecordingWorkspace> workspace =
        std::make_shared<platform::testing::RecordingWorkspace>();
    std::unique_ptr<ClientProgram> program;
};

fs::path storePath(const fs::path& home) {
    return home / "data" / "Vantle" / "vantle.xml";
}

store::ManagedObject* findTopic(store::ManagedObjectContext& context, const std::string& mfgr,
                                const std::string& name) {
    const auto* entity = context.model().entity("Topic");
    for (store::ManagedObject* topic : context.objectsOfEntity(entity->index())) {
        const store::ManagedObject* channel = topic->toOne("toChannel");
        if (channel != nullptr && channel->valueForKey("mfgr").stringValue() == mfgr &&
            topic->valueForKey("topic").stringValue() == name) {
            return topic;
        }
    }
    return nullptr;
}

// A first run that accepts the terms with the test record, then the messages added to the
// saved store. Answers an error text, empty on success.
std::string prepareHome(const fs::path& home) {
    fs::create_directories(home / "data");
    fs::create_directories(home / "config");
    {
        Session first(home);
        ClientProgram& program = *first.program;
        if (!program.start()) {
            return "first run: the store could not be opened";
        }
        MessageWindow* window = program.window();
        if (!waitFor([&] { return window->welcomePanel() != nullptr; })) {
            return "first run: no welcome panel";
        }
        window->action("makeTestRecord")->trigger();
        window->welcomePanel()->acceptButton()->click();
        if (!waitFor([&] { return firstMessageShown(program); })) {
            return "first run: no message shown after accepting the terms";
        }
    }

    store::PersistentDocument document(store::vantleModel());
    if (document.readFromURL(storePath(home))) {
        return "cannot read the first run's store";
    }
    store::ManagedObjectContext& context = document.managedObjectContext();
    store::ManagedObject* news = findTopic(context, "DEMO", "news");
    store::ManagedObject* tips = findTopic(context, "DEMO", "mac-tips");
    if (news == nullptr || news->toMany("toMessages").empty()) {
        return "the first run stored no message in the demo channel's news";
    }
    const std::string url =
        news->toMany("toMessages").front()->valueForKey("msg_url").stringValue();
    const double now = Date::now().secondsSince1970;
    for (int i = 0; i < kMessages; ++i) {
        store::ManagedObject* message = context.insertNewObject("Message");
        const std::string id = std::to_string(i);
        message->setValueForKey(Value("bench-" + id), "msg_id");
        message->setValueForKey(Value("Product news " + id + ": firmware update available"),
                                "msg_title");
        message->setValueForKey(Value(url), "msg_url");
        message->setValueForKey(Value("A new firmware for your Demo printer fixes paper jams "
                                      "and speeds up duplex printing."),
                                "msg_description");
        message->setValueForKey(Value("Firmware " + id), "offer");
        message->setValueForKey(Value(Date{now - 86400.0 - i * 60.0}), "retrieved_date");
        const bool unread = i % 10 == 0;
        if (!unread) {
            message->setValueForKey(Value(Date{now - 3600.0 - i * 30.0}), "msg_viewed_date");
        }
        message->setValueForKey(Value(unread), "wasUnread");
        // Most go to the news; one in twenty to the second subscribed topic when there is one.
        message->setToOne("toTopic", tips != nullptr && i % 20 == 19 ? tips : news);
    }
    if (document.saveToURL(storePath(home))) {
        return "cannot save the store with the added messages";
    }
    return {};
}

// --- Cold start, in a fresh process --------------------------------------------------------

struct ColdFigures {
    double applicationMs = 0; // from the top of main: the application object made
    double programMs = 0;     // the program made
    double startedMs = 0;     // start() returned
    double visibleMs = 0;     // the window visible
    double readyMs = 0;       // the first message current and its page loading
    long long readyAtNs = 0;  // the ready moment on the monotonic clock
};

int runCold(int argc, char** argv, const fs::path& home, Clock::time_point processStart) {
    platform::Bundle::setMainBundlePath(SUITE_VANTLE_BUNDLE_PATH);
    ColdFigures figures;
    QApplication application(argc, argv);
    figures.applicationMs = msBetween(processStart, Clock::now());
    auto session = std::make_unique<Session>(home);
    figures.programMs = msBetween(processStart, Clock::now());
    if (!session->program->start()) {
        std::fprintf(stderr, "cold start: the store could not be opened\n");
        return 1;
    }
    figures.startedMs = msBetween(processStart, Clock::now());
    ClientProgram& program = *session->program;
    const bool visible = waitFor([&] { return program.window()->isVisible(); });
    figures.visibleMs = msBetween(processStart, Clock::now());
    const bool ready = visible && waitFor([&] { return firstMessageShown(program); });
    const auto readyAt = Clock::now();
    figures.readyMs = msBetween(processStart, readyAt);
    figures.readyAtNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(readyAt.time_since_epoch()).count();
    if (!ready) {
        std::fprintf(stderr, "cold start: the first message was not shown\n");
        return 1;
    }
    std::printf("COLD %.3f %.3f %.3f %.3f %.3f %lld\n", figures.applicationMs, figures.programMs,
                figures.startedMs, figures.visibleMs, figures.readyMs, figures.readyAtNs);
    std::fflush(stdout);
    session.reset();
    return 0;
}

// Runs this program with --cold=<home> and reads its figures; the spawn moment is `spawnedAt`.
std::optional<ColdFigures> coldStartInChild(const fs::path& home, Clock::time_point& spawnedAt) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--cold=" + home.string();
    char* argv[] = {const_cast<char*>(self.c_str()), flag.data(), nullptr};
    pid_t pid = 0;
    spawnedAt = Clock::now();
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    std::string output;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        // The web engine's helper processes share the pipe, so the end of the report line,
        // not the end of the pipe, ends the reading.
        if (const auto at = output.find("COLD ");
            at != std::string::npos && output.find('\n', at) != std::string::npos) {
            break;
        }
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    const auto exitDeadline = Clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > exitDeadline) {
            ::kill(pid, SIGKILL);
            timedOut = true;
        }
        if (timedOut) {
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    // Closed only now, so that a late write of the child does not end it with SIGPIPE.
    ::close(pipeFds[0]);
    const auto at = output.find("COLD ");
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        return std::nullopt;
    }
    ColdFigures figures;
    std::istringstream line(output.substr(at + 5));
    line >> figures.applicationMs >> figures.programMs >> figures.startedMs >> figures.visibleMs >>
        figures.readyMs >> figures.readyAtNs;
    if (!line) {
        return std::nullopt;
    }
    return figures;
}

// --- The shared fixture and the summary ----------------------------------------------------

struct Fixture {
    platform::testing::TempDir folder;
    std::unique_ptr<channelservice::testing::DemoServer> server;
    fs::path home;
    std::string error;
};

// Made by the first benchmark that runs; ended (server stopped, folder removed) by main.
std::unique_ptr<Fixture> shared;

Fixture& fixture() {
    if (!shared) {
        auto made = std::make_unique<Fixture>();
        channelservice::testing::DemoServer::Options demo;
        demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" /
                       "demo" / "channels.plist";
        demo.recordCalls = false;
        made->server = std::make_unique<channelservice::testing::DemoServer>(demo);
        // The program finds the server here; the cold children inherit it.
        ::setenv("VANTLE_CHANNEL_SERVER", made->server->address().c_str(), 1);
        made->home = made->folder.path() / "home";
        MyDocument::resetFirstAutoLoad();
        made->error = prepareHome(made->home);
        shared = std::move(made);
    }
    return *shared;
}

struct Summary {
    std::optional<double> coldMs;     // spawn to ready, first child
    std::optional<double> coldMainMs; // top of main to ready, first child
    std::optional<double> coldExecMs; // spawn to the top of main, first child
    std::optional<ColdFigures> coldSteps;
    std::optional<double> warmMs;
    std::optional<double> storeOpenMs;
    std::optional<double> syncMs;
};
Summary summary;

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// --- Benchmarks -----------------------------------------------------------------------------

void BM_StoreOpen(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<double> times;
    std::size_t objects = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        store::PersistentDocument document(store::vantleModel());
        const auto error = document.readFromURL(storePath(f.home));
        const auto end = Clock::now();
        if (error) {
            state.SkipWithError("the store could not be read");
            return;
        }
        objects = document.managedObjectContext().objectCount();
        times.push_back(msBetween(begin, end));
        state.SetIterationTime(msBetween(begin, end) / 1000.0);
    }
    summary.storeOpenMs = mean(times);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["bytes"] = static_cast<double>(fs::file_size(storePath(f.home)));
}

void BM_SyncRoundTrip(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    FixedHeaders headers;
    setApplicationDelegate(&headers);
    auto caller = std::make_shared<XmlRpcCaller>();
    auto facts = std::make_shared<FixedFacts>();
    std::vector<double> times;
    std::size_t channels = 0;
    std::size_t messages = 0;
    for (auto _ : state) {
        MyDocument document(
            DocumentServices{platform::ProcessInfo({"bench"}), caller, facts,
                             ChannelServerEndpoints::onServer(f.server->address())});
        const auto begin = Clock::now();
        document.channelMgr().setupChannels();
        document.channelMgr().updateMessages();
        const auto end = Clock::now();
        times.push_back(msBetween(begin, end));
        state.SetIterationTime(msBetween(begin, end) / 1000.0);
        channels = document.channelMgr().channelsWithInfo().size();
        messages = 0;
        for (auto* channel : document.channelMgr().channelsWithInfo()) {
            for (auto* topic : channel->topics()) {
                messages += topic->messages().size();
            }
        }
    }
    setApplicationDelegate(nullptr);
    state.counters["channels"] = static_cast<double>(channels);
    state.counters["messages"] = static_cast<double>(messages);
    summary.syncMs = mean(times);
}

void BM_WarmStart(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        MyDocument::resetFirstAutoLoad();
        const auto begin = Clock::now();
        Session session(f.home);
        if (!session.program->start()) {
            state.SkipWithError("the store could not be opened");
            return;
        }
        ClientProgram& program = *session.program;
        const bool ready = waitFor([&] { return firstMessageShown(program); });
        const auto end = Clock::now();
        if (!ready) {
            state.SkipWithError("the first message was not shown");
            return;
        }
        times.push_back(msBetween(begin, end));
        state.SetIterationTime(msBetween(begin, end) / 1000.0);
        // Closing (the store is saved) is not part of the start.
        state.PauseTiming();
        program.finish();
        session.program.reset();
        state.ResumeTiming();
    }
    summary.warmMs = mean(times);
    state.counters["first_ms"] = times.empty() ? 0 : times.front();
}

void BM_ColdStart(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<double> whole;
    std::vector<double> fromMain;
    for (auto _ : state) {
        Clock::time_point spawnedAt;
        const auto figures = coldStartInChild(f.home, spawnedAt);
        if (!figures) {
            state.SkipWithError("the cold start in a fresh process failed");
            return;
        }
        const double spawnToReady =
            static_cast<double>(
                figures->readyAtNs -
                std::chrono::duration_cast<std::chrono::nanoseconds>(spawnedAt.time_since_epoch())
                    .count()) /
            1e6;
        if (!summary.coldMs) {
            summary.coldMs = spawnToReady;
            summary.coldMainMs = figures->readyMs;
            summary.coldExecMs = spawnToReady - figures->readyMs;
            summary.coldSteps = figures;
        }
        whole.push_back(spawnToReady);
        fromMain.push_back(figures->readyMs);
        state.SetIterationTime(spawnToReady / 1000.0);
    }
    state.counters["cold_ms"] = whole.empty() ? 0 : whole.front();
    state.counters["cold_main_ms"] = fromMain.empty() ? 0 : fromMain.front();
    state.counters["cold_mean_ms"] = mean(whole);
    state.counters["cold_max_ms"] =
        whole.empty() ? 0 : *std::max_element(whole.begin(), whole.end());
}

void printSummary() {
    const auto ms = [](const std::optional<double>& value) {
        std::ostringstream text;
        if (value) {
            text.setf(std::ios::fixed);
            text.precision(1);
            text << *value << " ms";
        } else {
            text << "n/a";
        }
        return text.str();
    };
    std::cout << "\nclient start-up with " << kMessages << " messages, demo server on loopback\n"
              << "  cold (spawn to first message):  " << ms(summary.coldMs) << "\n"
              << "    of which before main:       " << ms(summary.coldExecMs) << "\n"
              << "    top of main to first message: " << ms(summary.coldMainMs) << "\n";
    if (summary.coldSteps) {
        const ColdFigures& s = *summary.coldSteps;
        std::cout << "    steps from main: application " << s.applicationMs << ", program "
                  << s.programMs << ", start() " << s.startedMs << ", window shown " << s.visibleMs
                  << ", first message " << s.readyMs << " ms\n";
    }
    std::cout << "  warm (in-process restart):      " << ms(summary.warmMs) << "\n"
              << "  store open alone:               " << ms(summary.storeOpenMs) << "\n"
              << "  synchronisation round trip:     " << ms(summary.syncMs) << "\n";
    if (summary.coldMs && summary.warmMs && summary.storeOpenMs) {
        std::cout << "  store open is " << 100.0 * *summary.storeOpenMs / *summary.coldMs
                  << "% of the cold start, " << 100.0 * *summary.storeOpenMs / *summary.warmMs
                  << "% of the warm start\n";
    }
    if (summary.coldMs) {
        std::cout << "  target (cold < " << kTargetMs
                  << " ms): " << (*summary.coldMs < kTargetMs ? "met" : "NOT met") << "\n";
    }
}

} // namespace

BENCHMARK(BM_StoreOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WarmStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    // The test environment's settings for Qt WebEngine without a display, as root.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    const std::string coldFlag = "--cold=";
    if (argc == 2 && std::string(argv[1]).rfind(coldFlag, 0) == 0) {
        return runCold(argc, argv, std::string(argv[1]).substr(coldFlag.size()), processStart);
    }
    platform::Bundle::setMainBundlePath(SUITE_VANTLE_BUNDLE_PATH);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
