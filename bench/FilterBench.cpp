// Evaluations per second of a typical channel filter, each with a fresh Parser as the client
// makes one per record, against a baseline that does the same checks directly.

#include "core/filter/FilterEvaluation.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/filter/Parser.h"
#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdlib.h>
#include <strings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

using namespace filter;

namespace {

// The client passes the stored text, whose size it knows.
constexpr std::string_view kFilter =
    R"((and (match "^Mac" (header "PLAT")) (eq (field "MFGR") "DEMO")))";

class BenchRecord : public RecordFieldSource {
public:
    std::string valueForFieldKey(const std::string& key) const override {
        const auto it = mFields.find(key);
        return it != mFields.end() ? it->second : std::string();
    }

private:
    std::map<std::string, std::string> mFields{{"MFGR", "DEMO"}, {"USID", "0A1B2C3D"}};
};

// Header supplier over a fixture system root holding a system version file.
class BenchDelegate : public HeaderMgrProvider {
public:
    BenchDelegate() {
        ::unsetenv(platform::SystemVersion::kOverrideEnvironmentVariable);
        std::string folder = (std::filesystem::temp_directory_path() / "filterbench-XXXXXX");
        if (::mkdtemp(folder.data()) != nullptr) {
            mRoot = folder;
        }
        const platform::SystemLayout layout(mRoot);
        const auto file = layout.resolve(platform::SystemLayout::kSystemVersionFile);
        std::filesystem::create_directories(file.parent_path());
        (void)platform::PropertyList::writeFile(
            file, platform::Value(platform::Dictionary{{"ProductVersion", "10.5.8"}}));
        mHeaders = std::make_unique<HeaderMgr>(platform::SystemVersion(layout));
    }
    ~BenchDelegate() override {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    HeaderMgr* getHeaderMgr() override { return mHeaders.get(); }

private:
    std::filesystem::path mRoot;
    std::unique_ptr<HeaderMgr> mHeaders;
};

BenchDelegate& delegate() {
    static BenchDelegate shared;
    return shared;
}

void runFilter(benchmark::State& state, std::FILE* trace) {
    setApplicationDelegate(&delegate());
    Parser::setTraceOutput(trace);
    const BenchRecord record;
    for (auto _ : state) {
        std::string result = evaluateFilterForRecord(kFilter, &record);
        benchmark::DoNotOptimize(result);
    }
    Parser::setTraceOutput(nullptr);
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// As the client runs it: every trace line written to a buffered stream (the null device
// here, as standard output redirected to a file would be).
void BM_FilterTraced(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    runFilter(state, sink);
    std::fclose(sink);
}
BENCHMARK(BM_FilterTraced);

// Trace lines switched off, as the command-line checker runs it.
void BM_FilterSilent(benchmark::State& state) {
    runFilter(state, nullptr);
}
BENCHMARK(BM_FilterSilent);

// Baseline: the same two tests done directly, with the compiled pattern kept.
void BM_DirectBaseline(benchmark::State& state) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("^Mac"), PCRE2_ZERO_TERMINATED, 0,
                                     &errorCode, &errorOffset, nullptr);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    HeaderMgr& headers = *delegate().getHeaderMgr();
    const BenchRecord record;
    for (auto _ : state) {
        const std::string platform = headers.getHeader("plat").value_or("");
        const bool isMac = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(platform.data()),
                                       platform.size(), 0, 0, data, nullptr) >= 0;
        const std::string maker = record.valueForFieldKey("MFGR");
        std::string result = (isMac && ::strcasecmp(maker.c_str(), "DEMO") == 0) ? "1" : "0";
        benchmark::DoNotOptimize(result);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectBaseline);

// A filter evaluation may take at most this many times the baseline's time.
constexpr double kTargetRatio = 2.5;

// Console output, then each filter run's time per evaluation as a multiple of the baseline's
// (per repetition statistic when repetitions are asked for), with the target, met or missed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name.empty() || run.aggregate_name == "mean" ||
                run.aggregate_name == "median") {
                mTimes[run.aggregate_name][run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [statistic, times] : mTimes) {
            const auto baseline = times.find("BM_DirectBaseline");
            if (baseline == times.end() || baseline->second <= 0) {
                continue;
            }
            for (const auto& [name, time] : times) {
                if (name != baseline->first) {
                    const double ratio = time / baseline->second;
                    std::printf("%s%s%s: %.2f times the baseline's time per evaluation (target <= "
                                "%.1f: %s)\n",
                                name.c_str(), statistic.empty() ? "" : " ", statistic.c_str(),
                                ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
                }
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> mTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
