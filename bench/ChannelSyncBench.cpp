// Synchronisation of 100 channels of 20 subscribed topics (5 offers each) against the demo
// channel server on loopback: the wall time of one first run (channel list, then one offers
// call per topic), and the client's share of it, measured as this process's CPU time (request
// building, XML-RPC encoding and decoding, store updates) over the wall time. The server runs
// in its own process, so its work does not count towards the client's share.

#include "client/document/MyDocument.h"
#include "core/channelservice/XmlRpcCaller.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "platform/PropertyList.h"
#include "tests/channelservice/DemoServer.h"
#include "tests/channelservice/FixedClientFacts.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

constexpr int kChannels = 100;
constexpr int kTopics = 20;
constexpr int kOffers = 5;

double processSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::filesystem::path writeFixture(const std::filesystem::path& folder) {
    Array channels;
    Array offers;
    for (int c = 0; c < kChannels; ++c) {
        const std::string mfgr = "M" + std::to_string(1000 + c);
        Array topics;
        for (int t = 0; t < kTopics; ++t) {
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
    platform::PropertyList::writeFile(path,
                                      Value(Dictionary{{"channels", Value(std::move(channels))},
                                                       {"offers", Value(std::move(offers))}}));
    return path;
}

void BM_FirstSync(benchmark::State& state) {
    platform::testing::TempDir folder;
    channelservice::testing::DemoServerOptions options;
    options.fixture = writeFixture(folder.path());
    options.recordCalls = false;
    channelservice::testing::DemoServer server(options);
    FixedHeaders headers;
    setApplicationDelegate(&headers);
    auto caller = std::make_shared<XmlRpcCaller>();
    auto facts = std::make_shared<FixedFacts>();

    double wall = 0;
    double cpu = 0;
    double setupWall = 0;
    double setupCpu = 0;
    std::size_t messages = 0;
    for (auto _ : state) {
        MyDocument document(DocumentServices{platform::ProcessInfo({"bench"}), caller, facts,
                                             ChannelServerEndpoints::onServer(server.address())});
        const double wallStart = wallSeconds();
        const double cpuStart = processSeconds();
        document.channelMgr().setupChannels();
        setupCpu += processSeconds() - cpuStart;
        setupWall += wallSeconds() - wallStart;
        document.channelMgr().updateMessages();
        const double elapsed = wallSeconds() - wallStart;
        cpu += processSeconds() - cpuStart;
        wall += elapsed;
        state.SetIterationTime(elapsed);
        messages = 0;
        for (auto* channel : document.channelMgr().channelsWithInfo()) {
            for (auto* topic : channel->topics()) {
                messages += topic->messages().size();
            }
        }
    }
    setApplicationDelegate(nullptr);
    state.counters["client_share"] = cpu / wall;
    const auto n = static_cast<double>(state.iterations());
    std::cout << "channel list and store update: " << 1000.0 * setupWall / n << " ms wall, "
              << 1000.0 * setupCpu / n
              << " ms client CPU; offers: " << 1000.0 * (wall - setupWall) / n << " ms wall, "
              << 1000.0 * (cpu - setupCpu) / n << " ms client CPU\n";
    state.counters["messages"] = static_cast<double>(messages);
    std::cout << "first sync of " << kChannels << " channels x " << kTopics
              << " topics: " << (wall / static_cast<double>(state.iterations())) * 1000.0
              << " ms wall, client " << 100.0 * cpu / wall << "% of it (target <= 25%), "
              << messages << " messages stored\n";
}

} // namespace

BENCHMARK(BM_FirstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
