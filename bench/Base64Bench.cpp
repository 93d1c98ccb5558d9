// Base64 encoding and decoding of 10 MB, the usage log's routines against a straightforward
// table-driven reference loop (one character at a time through a bit accumulator) in the same
// run, both into buffers made beforehand. The target: each within 2x of the reference's time.

#include "navigator/devices/Base64.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace navigator;

namespace {

// Feeds one fixed set of pseudo-random bytes, or its encoded text, to six benchmarks, so that a
// routine and its reference work on identical data. Both are built on first use, which happens
// before the timed loops. A reporter stores each benchmark's time under its function name as
// results arrive and forms the ratios only at the end, when both halves of a pair can be known. If
// a filter leaves out either half, that pair gets no ratio line.
constexpr std::size_t kInputSize = 10 * 1000 * 1000;
constexpr double kTargetRatio = 2.0;

// A character's position is its six-bit value; referenceTable() inverts this same string, so the
// reference encoder and decoder agree.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::vector<std::uint8_t>& input() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kInputSize);
        // The seed must not be zero: shifts and XORs of zero stay zero, and the whole input would
        // be zero bytes.
        std::uint32_t x = 2463534242u; // xorshift: fixed, varied bytes
        for (auto& byte : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = static_cast<std::uint8_t>(x);
        }
        return b;
    }();
    return bytes;
}

const std::string& encodedInput() {
    static const std::string text = [] {
        const auto& bytes = input();
        return encodeBase64(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }();
    return text;
}

// The reference: every input unit shifted through an accumulator, one table look-up each.
std::size_t referenceEncode(const std::uint8_t* in, std::size_t length, char* out) {
    std::size_t o = 0;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        accumulator = (accumulator << 8) | in[i];
        bits += 8;
        // At most four bits are pending when a byte arrives, so each byte emits one or two
        // characters: three bytes bring the count to 8, 10 and 12, leaving 2, 4 and 0.
        while (bits >= 6) {
            bits -= 6;
            out[o++] = kAlphabet[(accumulator >> bits) & 0x3F];
        }
    }
    // The last bits are filled up with zeros on the right. For the single byte 0x41 the loop emits
    // Q (16) and leaves the bits 01, which become 010000, again Q; the padding then makes QQ==.
    if (bits > 0) {
        out[o++] = kAlphabet[(accumulator << (6 - bits)) & 0x3F];
    }
    while (o % 4 != 0) {
        out[o++] = '=';
    }
    // The terminator is not counted in the result, so the buffer needs one place more than the
    // returned length.
    out[o] = '\0';
    return o;
}

const std::array<std::int8_t, 256>& referenceTable() {
    static const std::array<std::int8_t, 256> table = [] {
        std::array<std::int8_t, 256> t{};
        // -1 marks characters outside the alphabet. The padding sign keeps it too, but
        // referenceDecode stops before looking it up.
        t.fill(-1);
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        }
        return t;
    }();
    return table;
}

// Stops at the padding; any other character outside the alphabet fails, as the routine does.
std::size_t referenceDecode(const char* in, std::size_t length, std::uint8_t* out) {
    const auto& table = referenceTable();
    std::size_t o = 0;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length && in[i] != '='; ++i) {
        const int value = table[static_cast<unsigned char>(in[i])];
        if (value < 0) {
            // Empty input also gives 0; the caller sees a failure because it expects exactly
            // kInputSize bytes.
            return 0;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // One test is enough where the encoder loops: at most six bits are pending, so a character
        // brings them to 12 at most. QQ== gives 16 and 16, together 1040; shifted right by 4 that
        // is 65, and the four bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out[o++] = static_cast<std::uint8_t>(accumulator >> bits);
        }
    }
    out[o] = 0;
    return o;
}

// The rate counts the bytes read: raw bytes for encoding, text characters for decoding.
void finish(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void BM_Encode(benchmark::State& state) {
    const auto& in = input();
    std::vector<char> out(EncodeBase64Length(in.size()));
    for (auto _ : state) {
        const std::size_t n = EncodeBase64(in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    finish(state, in.size());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_EncodeReference(benchmark::State& state) {
    const auto& in = input();
    std::vector<char> out(EncodeBase64Length(in.size()));
    for (auto _ : state) {
        const std::size_t n = referenceEncode(in.data(), in.size(), out.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    finish(state, in.size());
}
BENCHMARK(BM_EncodeReference)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const std::string& text = encodedInput();
    std::vector<std::uint8_t> out(DecodeBase64Length(text.size()));
    for (auto _ : state) {
        const std::size_t n = DecodeBase64(text.data(), text.size(), out.data(), out.size());
        // Only the length is checked; the decoded bytes are not compared with input().
        if (n != kInputSize) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    finish(state, text.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeReference(benchmark::State& state) {
    const std::string& text = encodedInput();
    std::vector<std::uint8_t> out(DecodeBase64Length(text.size()));
    for (auto _ : state) {
        const std::size_t n = referenceDecode(text.data(), text.size(), out.data());
        if (n != kInputSize) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    finish(state, text.size());
}
BENCHMARK(BM_DecodeReference)->Unit(benchmark::kMillisecond);

// The owned-buffer forms the usage-log files go through (allocation included), for comparison.
void BM_EncodeOwned(benchmark::State& state) {
    const auto& in = input();
    const std::string_view bytes(reinterpret_cast<const char*>(in.data()), in.size());
    for (auto _ : state) {
        std::string text = encodeBase64(bytes);
        benchmark::DoNotOptimize(text);
    }
    finish(state, in.size());
}
BENCHMARK(BM_EncodeOwned)->Unit(benchmark::kMillisecond);

void BM_DecodeOwned(benchmark::State& state) {
    const std::string& text = encodedInput();
    for (auto _ : state) {
        auto bytes = decodeBase64(text);
        benchmark::DoNotOptimize(bytes);
    }
    finish(state, text.size());
}
BENCHMARK(BM_DecodeOwned)->Unit(benchmark::kMillisecond);

// Console output, then each routine's time as a multiple of its reference's, with the target.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the plain runs overwrite one another, and the median, reported
            // after them, replaces the last; other aggregates are passed over.
            if (!run.error_occurred &&
                (run.aggregate_name.empty() || run.aggregate_name == "median")) {
                // This is the time per iteration in the benchmark's own unit; the "ms" printed by
                // Finalize() relies on every registration here using milliseconds.
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_Encode", "BM_EncodeReference"},
            {"BM_Decode", "BM_DecodeReference"},
            {"BM_EncodeOwned", "BM_EncodeReference"},
            {"BM_DecodeOwned", "BM_DecodeReference"},
        };
        for (const auto& [name, reference] : pairs) {
            const auto it = times_.find(name);
            const auto ref = times_.find(reference);
            if (it == times_.end() || ref == times_.end() || ref->second <= 0) {
                continue;
            }
            const double ratio = it->second / ref->second;
            // The verdict uses the unrounded ratio: 2.004 prints as 2.00 and still counts as
            // MISSED.
            std::printf("%-16s %8.2f ms vs %8.2f ms reference, ratio %.2f (target <= %.1f: %s)\n",
                        name, it->second, ref->second, ratio, kTargetRatio,
                        ratio <= kTargetRatio ? "met" : "MISSED");
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    // The custom reporter is passed in here. A missed target changes only the printed text, not
    // the exit code.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
