// Opening and saving the client's store, against pugixml alone on the same file, for stores of
// 10,000 and 100,000 messages (100 channels of 20 topics, messages spread evenly), and the
// memory an open needs per message.
//
// Open: StoreFile::load (read the file, parse it in place, build the object graph) against
// reading the same file and pugi::xml_document::load_buffer on its bytes, with the store's
// parse flags; also shown against pugixml's default flags and against an in-place parse.
// Save: StoreFile::save (build a pugixml document from the objects, serialise it, write a
// temporary file, fsync, rename, fsync the folder) against pugixml writing the same, already
// parsed document to a file in the same folder and fsyncing it. Each iteration runs the
// baselines and the store back to back, so the ratios hold up on a busy machine. Opens are
// timed warm, in the heap the last operation left, and cold, each after the heap was handed
// back to the system, since what a warm open costs depends on the pages others left.
//
// Memory: each open is repeated in a fresh process (this program started again with
// --measure-open or --measure-parse), so nothing freed by an earlier open is reused. That
// process resets its peak resident size to the current one (writing 5 to
// /proc/self/clear_refs), reads VmRSS, opens, and reads VmHWM: the difference is the peak the
// open added, in pages actually touched: file bytes, parser document and objects together.
// VmRSS after the open shows what stays resident, and malloc's count of bytes in use
// (mallinfo2) what the heap holds for it.

#include "core/store/ManagedObjectContext.h"
#include "core/store/StoreFile.h"
#include "core/store/VantleModel.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

using platform::Date;
using platform::Value;

// Targets: open and save against their baselines' times, open's peak memory against the bare
// parse's.
constexpr double kOpenTarget = 2.0;
constexpr double kSaveTarget = 2.0;
constexpr double kMemoryTarget = 1.25;

constexpr int kChannels = 100;
constexpr int kTopicsPerChannel = 20;
// The flags StoreFile parses with.
constexpr unsigned kStoreParseFlags = pugi::parse_escapes | pugi::parse_ws_pcdata_single;

std::string code(int n) {
    std::string text = "AAAA";
    for (int i = 3; i >= 0; --i, n /= 26) {
        text[i] = static_cast<char>('A' + n % 26);
    }
    return text;
}

void buildStore(store::ManagedObjectContext& context, int messages) {
    std::vector<store::ManagedObject*> topics;
    const double now = Date::now().secondsSince1970;
    for (int c = 0; c < kChannels; ++c) {
        const std::string mfgr = code(c);
        store::ManagedObject* channel = context.insertNewObject("Channel");
        channel->setValueForKey(Value(mfgr), "mfgr");
        channel->setValueForKey(Value("Channel of maker " + mfgr), "channel_title");
        channel->setValueForKey(Value("(eq (field \"MFGR\") \"" + mfgr + "\")"), "channel_filter");
        channel->setValueForKey(Value("0"), "channel_was_filtered");
        channel->setValueForKey(Value("http://channels.example.test/" + mfgr + "/icon.png"),
                                "channel_small_icon");
        for (int t = 0; t < kTopicsPerChannel; ++t) {
            store::ManagedObject* topic = context.insertNewObject("Topic");
            topic->setValueForKey(Value("topic" + std::to_string(t)), "topic");
            topic->setValueForKey(Value("Offers & news " + std::to_string(t)), "topic_title");
            topic->setValueForKey(Value("Offers for owners of " + mfgr + " products"),
                                  "topic_description");
            topic->setValueForKey(Value("(match \"^Mac\" (header \"plat\"))"), "topic_filter");
            topic->setValueForKey(Value(true), "subscribed");
            topic->setValueForKey(Value(86400), "frequency");
            topic->setValueForKey(Value(Date{now - 3600}), "last_time_checked");
            topic->setValueForKey(Value("FNAM\tLNAM"), "fields");
            topic->setToOne("toChannel", channel);
            topics.push_back(topic);
        }
    }
    for (int i = 0; i < messages; ++i) {
        store::ManagedObject* message = context.insertNewObject("Message");
        const std::string id = std::to_string(i);
        message->setValueForKey(Value("offer-" + id), "msg_id");
        message->setValueForKey(Value("Offer " + id + ": ink cartridges at half price"),
                                "msg_title");
        message->setValueForKey(
            Value("http://offers.example.test/offer?id=" + id + "&usid=<USID>&flid=<FLID>"),
            "msg_url");
        message->setValueForKey(Value("Two cartridges for the price of one until the end of the "
                                      "month, for registered owners only."),
                                "msg_description");
        message->setValueForKey(Value("Half-price ink, offer " + id), "offer");
        message->setValueForKey(Value(Date{now - i}), "retrieved_date");
        const bool viewed = i % 3 == 0;
        if (viewed) {
            message->setValueForKey(Value(Date{now - i / 2.0}), "msg_viewed_date");
        }
        message->setValueForKey(Value(!viewed), "wasUnread");
        message->setToOne("toTopic", topics[static_cast<std::size_t>(i) % topics.size()]);
    }
}

// One store of a given size on disk, built once and kept for the run.
struct StoreFixture {
    std::filesystem::path folder;
    std::filesystem::path file;
    std::size_t bytes = 0;
    std::unique_ptr<store::ManagedObjectContext> context;
    pugi::xml_document parsed;
};

std::filesystem::path benchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "storebench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

StoreFixture& fixture(int messages) {
    static std::map<int, std::unique_ptr<StoreFixture>> fixtures;
    auto& slot = fixtures[messages];
    if (!slot) {
        slot = std::make_unique<StoreFixture>();
        slot->folder = benchFolder() / std::to_string(messages);
        std::filesystem::create_directories(slot->folder);
        slot->file = slot->folder / "vantle.xml";
        slot->context = std::make_unique<store::ManagedObjectContext>(store::vantleModel());
        buildStore(*slot->context, messages);
        if (store::StoreFile::save(*slot->context, slot->file)) {
            std::fprintf(stderr, "cannot write %s\n", slot->file.c_str());
            std::exit(1);
        }
        const std::string text = platform::readWholeFile(slot->file).value_or("");
        slot->bytes = text.size();
        slot->parsed.load_buffer(text.data(), text.size(), kStoreParseFlags, pugi::encoding_utf8);
    }
    return *slot;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The file's bytes in one read.
std::vector<char> readFile(const std::filesystem::path& file) {
    std::vector<char> bytes;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        bytes.resize(std::filesystem::file_size(file));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
    }
    return bytes;
}

// The plain open: the file's bytes read and parsed by pugixml, nothing built from them.
bool bareParse(const std::filesystem::path& file, unsigned flags, bool inPlace = false) {
    pugi::xml_document document;
    std::vector<char> bytes = readFile(file);
    return inPlace ? document.load_buffer_inplace(bytes.data(), bytes.size(), flags,
                                                  pugi::encoding_utf8)
                   : document.load_buffer(bytes.data(), bytes.size(), flags, pugi::encoding_utf8);
}

// pugixml's output straight to a file descriptor.
struct FdWriter final : pugi::xml_writer {
    int fd;
    bool failed = false;
    explicit FdWriter(int descriptor) : fd(descriptor) {}
    void write(const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0 && !failed) {
            const ssize_t n = ::write(fd, p, size);
            if (n < 0) {
                failed = true;
                break;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
};

// The plain save: an already parsed document written to a file and fsync'ed.
bool bareWrite(const pugi::xml_document& document, const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    FdWriter writer(fd);
    document.save(writer, " ", pugi::format_indent, pugi::encoding_utf8);
    const bool ok = !writer.failed && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Each iteration runs the baselines and then the store on the same file, so that a change in
// the machine's load touches both; the iteration time is the store's alone.
//
// Warm (cold:0), each open finds the heap as the one before left it: its pages are already
// there, and how many depends on what ran before. Cold (cold:1), the heap is handed back to
// the system (malloc_trim) before each open, which then pays for every page it touches, as the
// first open of a program does.
void BM_Open(benchmark::State& state) {
    StoreFixture& f = fixture(static_cast<int>(state.range(0)));
    const bool cold = state.range(1) != 0;
    auto settle = [cold] {
        if (cold) {
            ::malloc_trim(0);
        }
    };
    double store = 0;
    double bare = 0;
    double bareDefault = 0;
    double bareInPlace = 0;
    for (auto _ : state) {
        settle();
        auto start = Clock::now();
        if (!bareParse(f.file, kStoreParseFlags)) {
            state.SkipWithError("parse failed");
        }
        bare += millisecondsSince(start);
        settle();
        start = Clock::now();
        if (!bareParse(f.file, pugi::parse_default)) {
            state.SkipWithError("parse failed");
        }
        bareDefault += millisecondsSince(start);
        settle();
        start = Clock::now();
        if (!bareParse(f.file, kStoreParseFlags, true)) {
            state.SkipWithError("parse failed");
        }
        bareInPlace += millisecondsSince(start);

        auto context = std::make_unique<store::ManagedObjectContext>(store::vantleModel());
        settle();
        start = Clock::now();
        if (store::StoreFile::load(f.file, *context)) {
            state.SkipWithError("load failed");
        }
        const double elapsed = millisecondsSince(start);
        store += elapsed;
        state.SetIterationTime(elapsed / 1000.0);
        benchmark::DoNotOptimize(context->objectCount());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / n;
    state.counters["bare_default_ms"] = bareDefault / n;
    state.counters["ratio"] = store / bare;
    state.counters["bare_inplace_ms"] = bareInPlace / n;
    state.counters["ratio_default"] = store / bareDefault;
    state.counters["ratio_inplace"] = store / bareInPlace;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void BM_Save(benchmark::State& state) {
    StoreFixture& f = fixture(static_cast<int>(state.range(0)));
    const auto bareFile = f.folder / "written.xml";
    const auto storeFile = f.folder / "saved.xml";
    double store = 0;
    double bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!bareWrite(f.parsed, bareFile)) {
            state.SkipWithError("write failed");
        }
        bare += millisecondsSince(start);
        start = Clock::now();
        if (store::StoreFile::save(*f.context, storeFile)) {
            state.SkipWithError("save failed");
        }
        const double elapsed = millisecondsSince(start);
        store += elapsed;
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["bare_ms"] = bare / static_cast<double>(state.iterations());
    state.counters["ratio"] = store / bare;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void timing(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

BENCHMARK(BM_Open)
    ->ArgNames({"messages", "cold"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Apply(timing);
BENCHMARK(BM_Save)->ArgName("messages")->Arg(10000)->Arg(100000)->Apply(timing);

// --- Memory, measured in a fresh process ---------------------------------------------------

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
        }
    }
    return -1;
}

// Bytes malloc counts as in use, in small and in separately mapped blocks.
long heapInUseKiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Resets VmHWM to the current VmRSS; false where the kernel does not offer it.
bool resetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Child side: opens the file one way and prints "<peak added KiB> <resident added KiB>
// <heap added KiB>".
int measureOpen(const std::string& mode, const std::filesystem::path& file) {
    const bool reset = resetPeakResident();
    const long rssBefore = statusKiB("VmRSS");
    // Without the reset, the peak before the open is the base: an undercount if the start-up
    // of this process peaked higher.
    const long peakBase = reset ? rssBefore : statusKiB("VmHWM");
    const long heapBefore = heapInUseKiB();
    bool ok = false;
    std::unique_ptr<store::ManagedObjectContext> context;
    std::unique_ptr<pugi::xml_document> document;
    if (mode == "open") {
        context = std::make_unique<store::ManagedObjectContext>(store::vantleModel());
        ok = !store::StoreFile::load(file, *context);
    } else {
        const std::vector<char> bytes = readFile(file);
        document = std::make_unique<pugi::xml_document>();
        ok = !bytes.empty() && document->load_buffer(bytes.data(), bytes.size(), kStoreParseFlags,
                                                     pugi::encoding_utf8);
    }
    const long hwmAfter = statusKiB("VmHWM");
    const long rssAfter = statusKiB("VmRSS");
    std::printf("%ld %ld %ld\n", hwmAfter - peakBase, rssAfter - rssBefore,
                heapInUseKiB() - heapBefore);
    return ok ? 0 : 1;
}

struct OpenMemory {
    long peakKiB = 0;
    long residentKiB = 0;
    long heapKiB = 0;
};

// Parent side: runs this program again in the given mode and reads its numbers.
std::optional<OpenMemory> measureInChild(const std::string& mode,
                                         const std::filesystem::path& file) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = "--measure-" + mode + "=" + file.string();
    char* argv[] = {self.data(), flag.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buf[256];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
        output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    OpenMemory memory;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%ld %ld %ld", &memory.peakKiB, &memory.residentKiB,
                    &memory.heapKiB) != 3) {
        return std::nullopt;
    }
    return memory;
}

// Console output, then the ratios to the baselines and the memory figures.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                runs_.push_back(run);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Run& run : runs_) {
            const std::string full = run.benchmark_name();
            const std::string name = full.substr(0, full.find("/min_time"));
            const bool open = name.starts_with("BM_Open/");
            const double target = open ? kOpenTarget : kSaveTarget;
            const double ratio = run.counters.at("ratio");
            std::printf("%-32s %8.2f ms vs %8.2f ms %s, ratio %.2f (target <= %.1f: %s)\n",
                        name.c_str(), run.GetAdjustedRealTime(), run.counters.at("bare_ms").value,
                        open ? "bare parse" : "bare write", ratio, target,
                        ratio <= target ? "met" : "MISSED");
            if (open) {
                std::printf("%-32s %8.2f ms vs %8.2f ms bare parse with default flags, ratio "
                            "%.2f\n",
                            "", run.GetAdjustedRealTime(), run.counters.at("bare_default_ms").value,
                            run.counters.at("ratio_default").value);
                std::printf("%-32s %8.2f ms vs %8.2f ms bare parse in place, ratio %.2f\n", "",
                            run.GetAdjustedRealTime(), run.counters.at("bare_inplace_ms").value,
                            run.counters.at("ratio_inplace").value);
            }
        }
        for (const int n : {10000, 100000}) {
            const StoreFixture& f = fixture(n);
            const auto open = measureInChild("open", f.file);
            const auto parse = measureInChild("parse", f.file);
            if (!open || !parse) {
                std::printf("memory %d: measurement failed\n", n);
                continue;
            }
            const double perMessage = 1024.0 / n;
            const double ratio =
                parse->peakKiB > 0 ? static_cast<double>(open->peakKiB) / parse->peakKiB : 0.0;
            std::printf("memory %6d messages: file %.0f B/message; open peak %.0f B/message "
                        "(bare parse %.0f), peak ratio %.2f (target <= %.2f: %s)\n",
                        n, static_cast<double>(f.bytes) / n, open->peakKiB * perMessage,
                        parse->peakKiB * perMessage, ratio, kMemoryTarget,
                        ratio > 0 && ratio <= kMemoryTarget ? "met" : "MISSED");
            std::printf("%-22s resident after open %.0f B/message (bare parse %.0f), heap in use "
                        "%.0f B/message (bare parse %.0f)\n",
                        "", open->residentKiB * perMessage, parse->residentKiB * perMessage,
                        open->heapKiB * perMessage, parse->heapKiB * perMessage);
        }
    }

private:
    std::vector<Run> runs_;
};

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        for (const char* mode : {"open", "parse"}) {
            const std::string prefix = std::string("--measure-") + mode + "=";
            if (arg.starts_with(prefix)) {
                return measureOpen(mode, arg.substr(prefix.size()));
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchFolder(), ec);
    return 0;
}
