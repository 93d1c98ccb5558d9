// Printer discovery against a private CUPS scheduler on loopback with three queues of the maker
// (the demo printer's PPD): one whole discovery by a fresh manager (destinations, one PPD per
// queue for the models and again for the RIDs, no scanner) against the baseline of listing the
// destinations alone, with the ratio.

#include "navigator/devices/FwlCUPSAccessUtility.h"
#include "navigator/devices/FwlPrinterInfoManager.h"
#include "navigator/devices/FwlScannerInfoManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "tests/support/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"

#include <cups/cups.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>

using namespace navigator;

namespace {

// Sets how many queues the private server gets and how many results each benchmark demands, so
// setup and check change together.
constexpr int kQueues = 3;

// Members are destroyed in reverse order: tmpdir first, then cups, then folder. The folder must
// stay declared first so that it outlives the server whose files lie in it.
struct Environment {
    platform::testing::TempDir folder;
    PrivateCupsServer cups;
    std::optional<platform::testing::ScopedEnv> tmpdir;
    std::string failure;

    // A failed start is kept as text, not thrown, and leaves tmpdir unset. Callers test failure
    // before they use the rest.
    Environment() {
        if (auto error =
                cups.startWithQueues(folder / "cups", "Inkline_D100", kQueues, DEMO_PRINTER_PPD)) {
            failure = *error;
            return;
        }
        std::filesystem::create_directories(folder / "tmp");
        tmpdir.emplace("TMPDIR", (folder / "tmp").string());
    }
};

// Built on the first call and shared afterwards. Both benchmarks call it ahead of their loops,
// which keeps the server's start out of the timings.
Environment& environment() {
    static Environment env;
    return env;
}

void BM_Discovery(benchmark::State& state) {
    Environment& env = environment();
    if (!env.failure.empty()) {
        state.SkipWithError(env.failure.c_str());
        return;
    }
    const platform::SystemLayout layout(env.folder.path() / "root");
    const FwlSettingModeManager settings(layout);
    // The callback returns a disengaged optional, which is not the same as an empty list of
    // products.
    FwlScannerInfoManager scanners(layout, env.folder.path() / "Fetchwell.app", [] {
        return std::optional<std::vector<FwlConnectedProduct>>();
    });
    for (auto _ : state) {
        // A new manager per pass keeps results held by the previous one from shortening this one.
        // Its construction and destruction are part of the measured time.
        FwlPrinterInfoManager manager(scanners, settings, layout);
        const auto models = manager.registrationModelList();
        // The printer info query sits inside the loop, so its cost counts as well as the check.
        if (!models || manager.registrationPrinterInfo().size() != kQueues) {
            state.SkipWithError("discovery did not find the queues");
            return;
        }
        benchmark::DoNotOptimize(models);
    }
}

void BM_DestinationsOnly(benchmark::State& state) {
    Environment& env = environment();
    if (!env.failure.empty()) {
        state.SkipWithError(env.failure.c_str());
        return;
    }
    for (auto _ : state) {
        const auto names = FwlCUPSAccessUtility::destinationNames();
        if (names.size() != kQueues) {
            state.SkipWithError("the destinations are not the queues");
            return;
        }
        benchmark::DoNotOptimize(names);
    }
}

BENCHMARK(BM_Discovery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestinationsOnly)->Unit(benchmark::kMillisecond);

// Mean wall time of n calls of f, in milliseconds.
template <typename F>
double meanMilliseconds(int n, F f) {
    // A steady clock is immune to changes of the system time. n must be above zero because the
    // total is divided by it: 20 calls in 500 ms give 25.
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
    Environment& env = environment();
    // The comparison is measured separately from the registered benchmarks, with 20 calls a side.
    // Means of 60 ms and 4 ms would print a ratio of 15.
    if (env.failure.empty()) {
        const platform::SystemLayout layout(env.folder.path() / "root");
        const FwlSettingModeManager settings(layout);
        FwlScannerInfoManager scanners(layout, env.folder.path() / "Fetchwell.app", [] {
            return std::optional<std::vector<FwlConnectedProduct>>();
        });
        const double discovery = meanMilliseconds(20, [&] {
            FwlPrinterInfoManager manager(scanners, settings, layout);
            benchmark::DoNotOptimize(manager.registrationModelList());
        });
        const double destinations = meanMilliseconds(
            20, [] { benchmark::DoNotOptimize(FwlCUPSAccessUtility::destinationNames()); });
        std::cout << "discovery of " << kQueues << " queues: " << discovery
                  << " ms, destinations alone: " << destinations << " ms, ratio "
                  << discovery / destinations << "\n";
    }
    // The environment is static and would otherwise last until process exit, so the server is
    // stopped explicitly here.
    env.cups.stop();
    benchmark::Shutdown();
    return 0;
}
