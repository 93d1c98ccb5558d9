// A 200 MB package downloaded through the navigator's download request (real worker, progress
// notifications observed, signature checked) from a loopback server, against the curl program
// fetching the same file in the same run; prints the ratio (target: within 1.5x).

#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"
#include "platform/ChildProcess.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/navigator/DownloadTestServer.h"
#include "tests/support/navigator/TestSigningKey.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>

using namespace navigator;

namespace fs = std::filesystem;

namespace {

// Builds one shared Environment, a signed package on a local server, and times fetching it by two
// routes: a download request handed to a worker, and a curl child process. Google Benchmark runs
// each route for three iterations; main then times three more runs of each itself and divides the
// two means. Both routes read the same URL, but only the request is given a signature verifier.
// Without curl, BM_Curl is skipped and no ratio is printed.
constexpr std::size_t kBodySize = 200u * 1024 * 1024;

struct Environment {
    Environment() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/fwl-download-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        fs::create_directories(folder / "keys");
        fs::permissions(folder / "keys", fs::perms::owner_all);
        key.writePublicKey(folder / "keys/bench.pem");
        std::string body(kBodySize, '\0');
        // The low byte of the shifted product gives a repeatable, varied body: index 1 gives 0x9E
        // and index 2 gives 0x3C.
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>((i * 2654435761u) >> 24);
        fwltest::DownloadTestServer::File signature;
        // Signing must come before the body is moved into the served file below, which leaves the
        // local string without its contents.
        signature.body = key.sign(body);
        server.put("/Package.pkg.sig", signature);
        fwltest::DownloadTestServer::File file;
        file.body = std::move(body);
        server.put("/Package.pkg", std::move(file));
        verifier = std::make_shared<const FwlSignatureVerifier>(folder / "keys");
    }
    ~Environment() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    fs::path folder;
    fwltest::TestSigningKey key;
    fwltest::DownloadTestServer server;
    std::shared_ptr<const FwlSignatureVerifier> verifier;
};

// Built on the first call and then reused, so the body is generated and signed only once per
// process.
Environment& environment() {
    static Environment* env = new Environment();
    return *env;
}

// One download through the request; answers the number of progress notifications.
int downloadThroughRequest() {
    Environment& env = environment();
    std::error_code error;
    // Clears what an earlier call downloaded, so each run starts without its files. A missing
    // folder is no error here.
    fs::remove_all(env.folder / "downloads", error);
    platform::ManualEventLoop loop;
    platform::NotificationCenter centre;
    int progress = 0;
    bool ended = false;
    // Registered before the worker starts, so early notifications are counted too. The lambda
    // writes to locals by reference, and the worker, declared after them, is destroyed before
    // them.
    centre.addObserver("", [&](const platform::Notification& note) {
        if (note.name == FwlServerAccessRequestDownloadSoftware::kProgressNotificationName)
            ++progress;
        if (note.name == FwlServerAccessRequestDownloadSoftware::kEndNotificationName)
            ended = true;
    });
    FwlServerAccessWorker worker(loop, centre);
    worker.startThread();
    FwlDownloadRequestContext context;
    context.downloadURL = [&](const std::string&) {
        return std::optional(env.server.url("/Package.pkg"));
    };
    context.size = [](const std::string&) { return std::optional<std::string>("200"); };
    // No earlier path is reported and the new one is not recorded, so no call passes a file on to
    // the next.
    context.downloadFilePath = [](const std::string&) { return std::optional<std::string>(); };
    context.recordDownloadFilePath = [](const std::string&, const std::string&) {};
    context.isNetworkConnecting = [] { return true; };
    context.downloadFolderPath = [&] { return env.folder / "downloads"; };
    context.signatureVerifier = [&] { return env.verifier; };
    worker.putRequest(
        std::make_shared<FwlServerAccessRequestDownloadSoftware>(&worker, "Package", context));
    // The wait ends on the end notification, with five minutes given as the limit.
    loop.runUntil([&] { return ended; }, std::chrono::minutes(5));
    return progress;
}

void downloadWithCurl(const fs::path& curl) {
    Environment& env = environment();
    platform::ChildProcessLauncher launcher;
    launcher.run(curl,
                 {"-s", "-o", (env.folder / "curl.pkg").string(), env.server.url("/Package.pkg")});
}

void BM_DownloadRequest(benchmark::State& state) {
    for (auto _ : state)
        state.counters["progress"] = downloadThroughRequest();
    // Three iterations of 209,715,200 bytes make 629,145,600, from which the library derives the
    // throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_DownloadRequest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Curl(benchmark::State& state) {
    const auto curl = platform::findExecutable("curl");
    if (!curl) {
        state.SkipWithError("no curl program");
        return;
    }
    for (auto _ : state)
        downloadWithCurl(*curl);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->Iterations(3);

template <typename F>
double meanMilliseconds(int n, F f) {
    // One interval spans all n calls, so 1,200 ms over 3 calls gives 400. n must be above zero.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        f();
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / n;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (const auto curl = platform::findExecutable("curl")) {
        int progress = 0;
        const double request = meanMilliseconds(3, [&] { progress = downloadThroughRequest(); });
        const double plain = meanMilliseconds(3, [&] { downloadWithCurl(*curl); });
        std::cout << "200 MB: download request " << request << " ms (" << progress
                  << " progress notifications, signature checked), curl " << plain << " ms, ratio "
                  << request / plain << " (target: at most 1.5)\n";
    }
    benchmark::Shutdown();
    return 0;
}
