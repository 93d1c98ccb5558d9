// Also the set-up of one channel of thousands of topics and the storing of thousands of offers
// into one topic, at doubling sizes, with the growth of the time per doubling.
//
// Synchronisation of 100 channels of 20 subscribed topics (5 offers each) against the demo
// channel server on loopback: the wall time of one first run (channel list, then one offers
// call per topic), and the client's share of it, measured as this process's CPU time (request
// building, XML-RPC encoding and decoding, store updates) over the wall time. The server runs
// in its own process, so its work does not count towards the client's share. Also the
// client's CPU per offers call (the offers phase over its calls) and the TCP connections that
// the server saw carry the run's calls, with a fresh caller for each run as a new program
// start has.

#include "client/document/MyDocument.h"
#include "core/channelservice/XmlRpcCaller.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "platform/PropertyList.h"
#include "tests/support/DemoServer.h"
#include "tests/support/FixedClientFacts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <string>

using channelservice::ChannelServerEndpoints;
using channelservice::OrderedStruct;
using channelservice::RemoteCaller;
using channelservice::XmlRpcCaller;
using client::DocumentServices;
using client::MyDocument;

using namespace filter;

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

// Measures how the client sets up channels and stores offers, timing the calls by hand so that
// fixtures, server start and document creation stay outside the figures. The first benchmark runs
// a complete synchronisation in two phases and splits wall and CPU time between them by
// subtraction. The other two each stress one growing collection and hand their mean time to a
// shared report, which keeps the cost of earlier sizes and compares each size with its half. That
// comparison needs the sizes to run in ascending order, each twice the one before. Every iteration
// starts with a new document.
constexpr int kChannels = 100;
constexpr int kTopics = 20;
constexpr int kOffers = 5;

// Forwards to the real caller and counts the offers calls.
class CountingCaller : public RemoteCaller {
public:
    platform::Dictionary invoke(const std::string& url, const std::string& method,
                                const platform::Array& parameters) override {
        // Counted before forwarding, so a call that ends in an exception is included.
        count(method);
        return caller_.invoke(url, method, parameters);
    }
    platform::Dictionary invokeWithOrderedStruct(const std::string& url, const std::string& method,
                                                 const OrderedStruct& first,
                                                 const platform::Array& rest) override {
        count(method);
        return caller_.invokeWithOrderedStruct(url, method, first, rest);
    }
    long offersCalls() const { return offersCalls_; }

private:
    void count(const std::string& method) {
        // Other methods, such as those of the set-up phase, add nothing, so the count can serve as
        // the divisor for the offers phase alone.
        offersCalls_ += method == "getOffersForRecords" ? 1 : 0;
    }

    XmlRpcCaller caller_;
    long offersCalls_ = 0;
};

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

// Covers the CPU time of all threads of this process, so work done on a helper thread counts as
// the client's too, while waiting for the server costs next to nothing.
double processSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The monotonic clock is not moved by changes to the system's date, and only differences between
// two readings have a meaning.
double wallSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Writes 100 x 20 = 2,000 topics and 2,000 x 5 = 10,000 offers into one property list. The file
// lies in the caller's folder, which must exist for as long as the file is needed.
std::filesystem::path writeFixture(const std::filesystem::path& folder) {
    Array channels;
    Array offers;
    for (int c = 0; c < kChannels; ++c) {
        // Starting at 1000 keeps the names equally long, from M1000 to M1099.
        const std::string mfgr = "M" + std::to_string(1000 + c);
        Array topics;
        for (int t = 0; t < kTopics; ++t) {
            // The same topic names recur in every channel, so an offer is tied to its topic by
            // mfgr and topic together; its id contains both, as in M1000-topic0-0, and is unique
            // in the whole fixture.
            const std::string topic = "topic" + std::to_string(t);
            topics.emplace_back(Dictionary{
                {"topic", Value(topic)},
                {"topic_title", Value("Topic " + std::to_string(t))},
                {"topic_description", Value("Description of topic " + std::to_string(t))},
                {"topic_filter", Value("")},
                {"topic_autosub", Value(1)},
                {"frequency", Value(86400)},
                {"fields", Value(Array{Value("FNAM"), Value("USID")})}});
            for (int o = 0; o < kOffers; ++o) {
                offers.emplace_back(
                    Dictionary{{"mfgr", Value(mfgr)},
                               {"topic", Value(topic)},
                               {"id", Value(mfgr + "-" + topic + "-" + std::to_string(o))},
                               {"title", Value("Offer " + std::to_string(o) + " of " + topic)},
                               {"url", Value("<SERVER>/pages/offer.html?u=<USID>&n=<FNAM>")},
                               {"description", Value("A fine offer for the readers of " + topic)},
                               {"offer", Value("Offer line " + std::to_string(o))},
                               {"posted_time", Value(1700000000 + o)}});
            }
        }
        channels.emplace_back(Dictionary{{"mfgr", Value(mfgr)},
                                         {"channel_title", Value("Channel " + mfgr)},
                                         {"channel_filter", Value("")},
                                         {"topics", Value(std::move(topics))}});
    }
    const auto path = folder / "sync-fixture.plist";
    (void)platform::PropertyList::writeFile(
        path, Value(Dictionary{{"channels", Value(std::move(channels))},
                               {"offers", Value(std::move(offers))}}));
    return path;
}

void BM_FirstSync(benchmark::State& state) {
    // Declared before the server and therefore destroyed after it, so the fixture file is still
    // there while the server exists.
    platform::testing::TempDir folder;
    channelservice::testing::DemoServerOptions options;
    options.fixture = writeFixture(folder.path());
    options.recordCalls = false;
    channelservice::testing::DemoServer server(options);
    FixedHeaders headers;
    // Registers the address of a local object; it has to be taken back with nullptr before this
    // function returns.
    setApplicationDelegate(&headers);
    auto facts = std::make_shared<FixedFacts>();

    double wall = 0;
    double cpu = 0;
    double setupWall = 0;
    double setupCpu = 0;
    long offersCalls = 0;
    long long connections = 0;
    std::size_t messages = 0;
    for (auto _ : state) {
        // Outside the measured time: each run counts its own connections.
        if (!server.clearCalls()) {
            state.SkipWithError("the demo server did not clear its call log");
            break;
        }
        // The new caller's count starts at zero, so adding it after the run sums the iterations
        // without counting a call twice.
        auto caller = std::make_shared<CountingCaller>();
        {
            MyDocument document(
                DocumentServices{platform::ProcessInfo({"bench"}), caller, facts,
                                 ChannelServerEndpoints::onServer(server.address())});
            // For the set-up phase the wall clock is read first and last, with the CPU readings
            // inside, so the cost of reading the CPU clock falls into the wall time.
            const double wallStart = wallSeconds();
            const double cpuStart = processSeconds();
            document.channelMgr().setupChannels();
            setupCpu += processSeconds() - cpuStart;
            setupWall += wallSeconds() - wallStart;
            document.channelMgr().updateMessages();
            // Runs from the start of the set-up, so it holds both phases; the offers phase is
            // found later by subtracting the set-up sums.
            const double elapsed = wallSeconds() - wallStart;
            cpu += processSeconds() - cpuStart;
            wall += elapsed;
            state.SetIterationTime(elapsed);
            // Reset in each iteration, so the reported number is that of the last run and not a
            // sum. If every fixture offer is stored it is 10,000. The counting comes after the
            // clocks are read.
            messages = 0;
            for (auto* channel : document.channelMgr().channelsWithInfo()) {
                for (auto* topic : channel->topics()) {
                    messages += topic->messages().size();
                }
            }
        }
        // The document is already destroyed here, so whatever its closing does is over before the
        // calls and connections are read.
        offersCalls += caller->offersCalls();
        connections += server.connections();
    }
    setApplicationDelegate(nullptr);
    const auto n = static_cast<double>(state.iterations());
    // A ratio of sums, so a longer run weighs more than it would in a mean of the single shares.
    const double share = cpu / wall;
    // The lower bound of 1 avoids a division by zero when no offers call was made. As an example,
    // 0.9 s of CPU with 0.3 s of it in the set-up, over 6,000 calls, gives 0.0001 s, printed as
    // 100 us.
    const double perOffersCall = (cpu - setupCpu) / static_cast<double>(std::max(1L, offersCalls));
    const double connectionsPerRun = static_cast<double>(connections) / n;
    state.counters["client_share"] = share;
    state.counters["cpu_per_offers_call_us"] = 1e6 * perOffersCall;
    state.counters["connections"] = connectionsPerRun;
    state.counters["messages"] = static_cast<double>(messages);
    // The sums are in seconds over all iterations; 1000 / n turns them into milliseconds per
    // synchronisation.
    std::cout << "channel list and store update: " << 1000.0 * setupWall / n << " ms wall, "
              << 1000.0 * setupCpu / n
              << " ms client CPU; offers: " << 1000.0 * (wall - setupWall) / n << " ms wall, "
              << 1000.0 * (cpu - setupCpu) / n << " ms client CPU\n";
    std::cout << "first sync of " << kChannels << " channels x " << kTopics
              << " topics: " << 1000.0 * wall / n << " ms wall, " << messages
              << " messages stored\n";
    std::cout << "client share of the first sync: " << 100.0 * share
              << "% (client CPU / wall; target <= 25%: " << verdict(share <= 0.25) << ")\n";
    std::cout << "client CPU per getOffersForRecords call: " << 1e6 * perOffersCall << " us ("
              << offersCalls / static_cast<long>(n) << " calls per sync)\n";
    // Compares the totals: three iterations must have made exactly three connections, and fewer
    // count as missed as well.
    std::cout << "TCP connections per sync: " << connectionsPerRun
              << " (target 1: " << verdict(connections == static_cast<long long>(n)) << ")\n";
}

// Per-item cost of each size of a scaling benchmark, to print the growth per doubling.
std::map<std::string, std::map<long, double>>& perItemCosts() {
    // Static, because each size is a separate call of the benchmark function and must still find
    // the cost that the previous size left.
    static std::map<std::string, std::map<long, double>> costs;
    return costs;
}

void reportScaling(const std::string& what, long items, double seconds) {
    auto& costs = perItemCosts()[what];
    // The number of items must not be zero. Running a size again replaces its earlier cost.
    costs[items] = seconds / static_cast<double>(items);
    std::cout << what << ": " << items << " items, " << 1000.0 * seconds << " ms, "
              << 1e6 * costs[items] << " us per item";
    // Looks for exactly half the size, so the smallest size prints no growth, and neither does a
    // size whose half was filtered out.
    if (const auto half = costs.find(items / 2); half != costs.end()) {
        // Twice the ratio of the per-item costs is the ratio of the times. With 2,500 items in 10
        // ms (4 us each) and 5,000 in 22 ms (4.4 us each) it is 2 x 4.4 / 4 = 2.2, the same as 22
        // / 10.
        std::cout << "; time x" << 2.0 * costs[items] / half->second
                  << " for twice the items (target <= 2.5, near linear)";
    }
    std::cout << "\n";
}

// One channel of `count` topics from the demo server: the channel list call and the set-up
// of every topic in the store (each looked up by name before it is made).
void BM_TopicsOfOneChannel(benchmark::State& state) {
    const long count = state.range(0);
    platform::testing::TempDir folder;
    Array topics;
    for (long t = 0; t < count; ++t) {
        // Every name is different, so none of the look-ups by name should find an existing topic,
        // and the final check can expect exactly `count` topics.
        const std::string topic = "topic" + std::to_string(t);
        topics.emplace_back(Dictionary{{"topic", Value(topic)},
                                       {"topic_title", Value("Topic " + std::to_string(t))},
                                       {"topic_filter", Value("")},
                                       {"topic_autosub", Value(1)},
                                       {"frequency", Value(86400)}});
    }
    const auto fixture = folder.path() / "topics.plist";
    (void)platform::PropertyList::writeFile(
        fixture,
        Value(Dictionary{
            {"channels", Value(Array{Value(Dictionary{{"mfgr", Value("BIG")},
                                                      {"channel_title", Value("Big channel")},
                                                      {"channel_filter", Value("")},
                                                      {"topics", Value(std::move(topics))}})})},
            {"offers", Value(Array{})}}));
    channelservice::testing::DemoServerOptions options;
    options.fixture = fixture;
    options.recordCalls = false;
    channelservice::testing::DemoServer server(options);
    FixedHeaders headers;
    setApplicationDelegate(&headers);
    auto caller = std::make_shared<XmlRpcCaller>();
    auto facts = std::make_shared<FixedFacts>();
    double total = 0;
    for (auto _ : state) {
        // Made before the clock starts: each iteration fills a new store, and making the document
        // is not timed.
        MyDocument document(DocumentServices{platform::ProcessInfo({"bench"}), caller, facts,
                                             ChannelServerEndpoints::onServer(server.address())});
        const double start = wallSeconds();
        // The measured time also holds the server's answer and its transfer, so the printed growth
        // is that of the whole call and not of the store alone.
        document.channelMgr().setupChannels();
        const double elapsed = wallSeconds() - start;
        total += elapsed;
        state.SetIterationTime(elapsed);
        const auto channels = document.channelMgr().channelsWithInfo();
        // The size is tested first, so front() is not reached when the list is empty.
        if (channels.size() != 1 || channels.front()->topics().size() != std::size_t(count)) {
            state.SkipWithError("the topics were not all stored");
        }
    }
    setApplicationDelegate(nullptr);
    reportScaling("topics of one channel", count, total / static_cast<double>(state.iterations()));
}

// `count` offers stored into one topic at once (each looked up by id before it is stored).
void BM_OffersOfOneTopic(benchmark::State& state) {
    const long count = state.range(0);
    // Built once, outside the timed part, and handed to each iteration's topic. The ids differ,
    // which the check on the number of stored messages depends on.
    Array offers;
    for (long o = 0; o < count; ++o) {
        offers.emplace_back(Dictionary{{"topic", Value("news")},
                                       {"id", Value("offer-" + std::to_string(o))},
                                       {"title", Value("Offer " + std::to_string(o))},
                                       {"url", Value("http://127.0.0.1/offer.html")},
                                       {"posted_time", Value(1700000000)}});
    }
    double total = 0;
    for (auto _ : state) {
        // No server, caller or endpoints are given here: the offers go straight into the store, so
        // this figure holds no network time.
        MyDocument document(platform::ProcessInfo({"bench"}));
        auto& context = document.managedObjectContext();
        auto* channel = context.insertNew<store::Channel>("Channel");
        auto* topic = context.insertNew<store::Topic>("Topic");
        // The name matches the "topic" entry of every offer built above.
        topic->setValueForKey(Value("news"), "topic");
        topic->setToOne("toChannel", channel);
        const double start = wallSeconds();
        topic->setMessages(offers);
        const double elapsed = wallSeconds() - start;
        total += elapsed;
        state.SetIterationTime(elapsed);
        if (topic->messages().size() != std::size_t(count)) {
            state.SkipWithError("the offers were not all stored");
        }
    }
    reportScaling("offers of one topic", count, total / static_cast<double>(state.iterations()));
}

} // namespace

// UseManualTime makes the library take the values passed to SetIterationTime instead of its own
// clock, which would include the document's creation and the counting of messages.
BENCHMARK(BM_FirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Keep the sizes doubling and ascending: reportScaling() finds the half of 5,000 only if 2,500 has
// already run. With one iteration per size, each printed time is a single measurement.
BENCHMARK(BM_TopicsOfOneChannel)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000);
// The same rule holds for these sizes; 5,000 prints no growth, as it has no smaller size to
// compare with.
BENCHMARK(BM_OffersOfOneTopic)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000);
BENCHMARK_MAIN();
