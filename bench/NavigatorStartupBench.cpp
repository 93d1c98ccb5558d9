// Start-up of the navigator until the list of software is shown, against the demo update server
// on loopback with 50 packages in the software map for the demo printer, a private CUPS
// scheduler with three queues of the maker and a copy of the demo system root.
//
// Window: this program started again with --window-child; the child runs the navigator program
// on the offscreen platform, answers the first question (may it contact the server) at once,
// and reports on the system's monotonic clock the moment the window's list holds the offered
// packages, so the time counts from before the spawn (exec and library loading included).
// Listing: the real `fetchwell --list-updates` from spawn to exit, as a script would run it.
// Target for both: under 1.5 s.

#include "navigator/app/FetchwellProgram.h"
#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtMainWindow.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/UserDefaults.h"
#include "tests/support/DemoUpdateServerProcess.h"
#include "tests/support/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Measures two kinds of start against one Environment, which is built on first use and whose
// variables the started processes inherit. For the window, the program runs itself as a child;
// main sends that child to runWindowChild before the benchmark library sees the arguments. The
// child prints a clock reading, from which the parent subtracts its own reading taken before the
// spawn. Both benchmarks also store their times in the shared Summary, which main prints last. If
// the setup fails, its error text is kept and both benchmarks skip.
constexpr int kPackages = 50;
constexpr int kQueues = 3;
constexpr double kTargetMs = 1500.0;
constexpr int kChildTimeoutMs = 30000;

// Readings from parent and child can be subtracted because the monotonic clock on Linux is common
// to all processes, not started anew in each.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two digits keep the names equally long for 1 to 50: index 7 gives BenchTool07.
std::string packageName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "BenchTool%02d", index);
    return name;
}

// The demo's served tree with a software map of kPackages packages for the demo printer, each
// with an information file; the firmware lists stay as they are.
void writeUpdateTree(const fs::path& tree) {
    // The copy comes first, so that the two lists written at the end replace the demo's own.
    fs::copy(SUITE_DEMO_UPDATES, tree, fs::copy_options::recursive);
    std::string software;
    std::string models = "[Inkline D100;MacI10]\nScannerDriver=";
    for (int i = 1; i <= kPackages; ++i) {
        const std::string name = packageName(i);
        // Each package adds two sections, its own and one with the suffix Info. Package 1 gets
        // version 1.1.0 and size 1052672, package 50 gets 1.50.0 and 1253376. The sizes are only
        // stated in the list; no zip file is written here.
        software += "[" + name + ";MacI10]\nDriverVersion=1." + std::to_string(i) +
                    ".0\nDriverLocation=<SERVER>/packages/" + name + "/" + name +
                    ".zip\nDriverSize=" + std::to_string(1048576 + i * 4096) + "\n[" + name +
                    "Info;MacI10]\nDriverLocation=<SERVER>/info/" + name + "/info.xml\n";
        // The model's entry must name each package by its section name. The separator goes before
        // every name but the first, giving BenchTool01;BenchTool02 and so on.
        models += (i > 1 ? ";" : "") + name;
        // The path under the tree has to match the info location written into the list above.
        writeFile(tree / "info" / name / "info.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "\t<key>ApplicationDescription</key>\n\t<dict>\n\t\t<key>EN</key>\n"
                  "\t\t<string>Tool number " +
                      std::to_string(i) +
                      " for the Inkline D100.</string>\n\t</dict>\n"
                      "\t<key>ApplicationName</key>\n\t<string>" +
                      name + ".app</string>\n\t<key>DisplayName</key>\n\t<string>Bench Tool " +
                      std::to_string(i) +
                      "</string>\n\t<key>DoNotShowFXLicenseAgreement</key>\n\t<true/>\n"
                      "\t<key>InstallFolderPath</key>\n\t<string>/Applications/Kavro</string>\n"
                      "\t<key>MinimumOS</key>\n\t<string>10.5</string>\n</dict>\n</plist>\n");
    }
    writeFile(tree / "lists/SoftwareList.txt", software);
    writeFile(tree / "lists/ModelList.txt", models + "\n");
}

// The servers, the system root and the environment both kinds of start use.
struct Environment {
    // Members are destroyed in reverse order, so the folder goes last, after the servers that use
    // files in it.
    platform::testing::TempDir folder;
    PrivateCupsServer cups;
    std::unique_ptr<demoupdate::testing::DemoUpdateServerProcess> server;
    std::vector<std::unique_ptr<platform::testing::ScopedEnv>> env;
    // Empty means the setup succeeded. Otherwise the constructor returned early, server is null
    // and no variables were set, so callers must check this before starting anything.
    std::string failure;

    Environment() {
        if (auto error =
                cups.startWithQueues(folder / "cups", "Inkline_D100", kQueues, DEMO_PRINTER_PPD)) {
            failure = *error;
            return;
        }
        // The tree is complete before the server is started on it.
        writeUpdateTree(folder / "updates");
        demoupdate::testing::DemoUpdateServerProcess::Options served;
        served.root = folder / "updates";
        server = std::make_unique<demoupdate::testing::DemoUpdateServerProcess>(served);
        // Symbolic links inside the demo root are copied as links rather than followed.
        fs::copy(SUITE_DEMO_ROOT, folder / "root",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(folder / "home");
        // The scoped settings are kept in env, so they last as long as the Environment and reach
        // every process the benchmarks start.
        const auto set = [this](const char* name, std::optional<std::string> value) {
            env.push_back(std::make_unique<platform::testing::ScopedEnv>(name, std::move(value)));
        };
        set("HOME", (folder / "home").string());
        set("XDG_CONFIG_HOME", (folder / "home/config").string());
        set("XDG_DATA_HOME", (folder / "home/share").string());
        set("XDG_CACHE_HOME", (folder / "home/cache").string());
        set("SUITE_ROOT", (folder / "root").string());
        set("FETCHWELL_UPDATE_SERVER", server->address());
        set("SUITE_SYSTEM_VERSION", std::nullopt);
        set("DEMO_INFO_COUNTRY", std::string("US"));
        set("DEMO_INFO_LANGUAGE", std::string("en"));
        set("DISPLAY", std::nullopt);
        set("QT_QPA_PLATFORM", std::string("offscreen"));
        set("QTWEBENGINE_DISABLE_SANDBOX", std::string("1"));
    }
};

// Both benchmarks call this before their timed loop, so starting the servers and copying the trees
// is not part of a measured time.
Environment& environment() {
    static Environment env;
    return env;
}

struct Summary {
    std::vector<double> windowMs;
    std::vector<double> listingMs;
    // Holds the count from the latest successful window run, not a sum.
    std::size_t rows = 0;
};

Summary& summary() {
    static Summary s;
    return s;
}

// Answers the first modal question with its first button (Yes) as soon as it is up.
void answerFirstQuestion(int attemptsLeft = 2000) {
    // Each try is a single 1 ms timer that arms the next one, up to 2001 tries with the default.
    // Timers also fire in the nested event loop of a modal dialog, which is how the click gets
    // through while the caller is blocked.
    QTimer::singleShot(1, [attemptsLeft] {
        // The cast gives null both when nothing modal is up and when the modal widget is not a
        // message box; either way the polling goes on.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            const auto buttons = FwlQtAlertPresenter::buttonsOf(*box);
            if (!buttons.isEmpty()) {
                buttons.front()->click();
            }
            return;
        }
        if (attemptsLeft > 0) {
            answerFirstQuestion(attemptsLeft - 1);
        }
    });
}

// The child of the window start: prints "ready <ns> <rows>" once the list is shown.
int runWindowChild(int argc, char** argv) {
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Without this, closing the question box could count as closing the last window and end the
    // event loop before the list is shown.
    QApplication::setQuitOnLastWindowClosed(false);
    // HOME must be set; the parent points it at its temporary folder. The program receives a
    // pointer to this object, so it is declared first and outlives the program.
    platform::UserDefaults defaults(fs::path(std::getenv("HOME")) / "defaults.plist", {});
    FetchwellProgram::Options options;
    options.bundlePath = fs::path(SUITE_FETCHWELL_BUNDLE);
    options.defaults = &defaults;
    options.terminate = [] { QCoreApplication::exit(1); };
    FetchwellProgram program(std::move(options));
    // Armed before start(), so that a question shown modally from within that call is answered as
    // well.
    answerFirstQuestion();
    if (!program.start()) {
        return 1;
    }
    const platform::Bundle bundle{fs::path(SUITE_FETCHWELL_BUNDLE)};
    // The guide label is compared with text from the same bundle, so the check follows the
    // language in use. If the string is missing, the key itself is compared.
    const QString listed = QString::fromStdString(
        bundle.localizedString("Main.Message.UpDate").value_or("Main.Message.UpDate"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        FwlQtMainWindow& window = program.window();
        // Both conditions are needed: the label alone could go with an empty list, and rows alone
        // do not show that the guide text has been reached.
        if (window.guideLabel()->text() == listed && window.model()->rowCount() > 0) {
            // The clock is read before anything is printed, so output and shutdown do not count
            // towards the start-up time.
            std::printf("ready %lld %d\n", static_cast<long long>(nowNs()),
                        window.model()->rowCount());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    poll.start(1);
    // Exit status 2 marks a timeout, 1 a failed start or a termination request, and 0 a shown
    // list. The parent treats a failed run as an error and records no time for it.
    QTimer::singleShot(kChildTimeoutMs, [] { QCoreApplication::exit(2); });
    const int status = app.exec();
    program.finish();
    return status;
}

std::string selfPath() {
    std::error_code error;
    // The link leads to the running binary whatever the working directory or argv[0]. On an error
    // the result is an empty string.
    return fs::read_symlink("/proc/self/exe", error).string();
}

void BM_WindowListShown(benchmark::State& state) {
    Environment& env = environment();
    if (!env.failure.empty()) {
        state.SkipWithError(env.failure.c_str());
        return;
    }
    platform::ChildProcessLauncher launcher;
    for (auto _ : state) {
        const std::int64_t spawned = nowNs();
        const platform::ProcessResult result =
            launcher.run(selfPath(), {"--window-child"}, {platform::ChildStream::Capture});
        long long ready = 0;
        int rows = 0;
        // Both numbers must be read. The output has to begin with the ready line, since sscanf
        // matches from the start and anything printed earlier would make it fail.
        if (!result.succeeded() ||
            std::sscanf(result.standardOutput.c_str(), "ready %lld %d", &ready, &rows) != 2) {
            state.SkipWithError("the navigator did not show its list");
            return;
        }
        // Nanoseconds become milliseconds here and seconds for the library: a difference of
        // 850,000,000 gives 850 ms and is reported as 0.85.
        const double ms = static_cast<double>(ready - spawned) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        summary().windowMs.push_back(ms);
        summary().rows = static_cast<std::size_t>(rows);
    }
}

void BM_ListingPrinted(benchmark::State& state) {
    Environment& env = environment();
    if (!env.failure.empty()) {
        state.SkipWithError(env.failure.c_str());
        return;
    }
    platform::ChildProcessLauncher launcher;
    for (auto _ : state) {
        const auto started = Clock::now();
        const platform::ProcessResult result =
            launcher.run(FETCHWELL_PATH, {"--list-updates"}, {platform::ChildStream::Capture});
        // Read straight after run returns, before the result is examined, so the checks are not
        // timed.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (!result.succeeded()) {
            state.SkipWithError("fetchwell --list-updates failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        summary().listingMs.push_back(ms);
    }
}

void printSummary() {
    const Summary& s = summary();
    // Takes a copy because it sorts. For five values it picks the third; for an even count it
    // picks the upper of the two middle ones.
    const auto median = [](std::vector<double> v) {
        if (v.empty()) {
            return 0.0;
        }
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto line = [&](const char* what, const std::vector<double>& v) {
        // A skipped benchmark leaves its vector empty, and max_element would then return an end
        // iterator that must not be dereferenced.
        if (v.empty()) {
            std::cout << "  " << what << ": not measured\n";
            return;
        }
        const double m = median(v);
        // The comparison is strict, so a median of exactly 1500 ms is reported as MISSED.
        std::cout << "  " << what << ": median " << m << " ms, max "
                  << *std::max_element(v.begin(), v.end()) << " ms; target < " << kTargetMs
                  << " ms: " << (m < kTargetMs ? "met" : "MISSED") << "\n";
    };
    std::cout << "\nnavigator start-up until the list is shown: " << kPackages
              << " packages in the software map, " << kQueues
              << " print queues, demo servers on loopback (" << s.rows << " rows listed)\n";
    line("window (spawn to list shown)", s.windowMs);
    line("fetchwell --list-updates (spawn to exit)", s.listingMs);
}

// UseManualTime makes the library use the values given to SetIterationTime; otherwise the child's
// shutdown would be counted too.
BENCHMARK(BM_WindowListShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListingPrinted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--window-child") {
        return runWindowChild(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
