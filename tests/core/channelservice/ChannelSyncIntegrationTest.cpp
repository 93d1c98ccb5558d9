// The channel service client against the real demo channel server on loopback.

#include "client/document/MyDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "tests/support/DemoDocumentServices.h"
#include "tests/support/DemoServer.h"
#include "tests/support/FixedClientFacts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

using client::DocumentServices;
using client::MyDocument;

using namespace channelservice;

using namespace filter;

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedHeaders;

// Each test has a server of its own, so the log of calls starts empty and the counts need no
// clearing. Tests judge by what the server logged as well as by what the store holds.
class ChannelSync : public ::testing::Test {
protected:
    void SetUp() override { setApplicationDelegate(&headers_); }
    void TearDown() override { setApplicationDelegate(nullptr); }

    std::unique_ptr<MyDocument> document(std::vector<std::string> arguments = {"vantle"}) {
        return std::make_unique<MyDocument>(
            channelservice::testing::servicesOnServer(server_.address(), std::move(arguments)));
    }
    // Picks the logged calls of one method, in order. Entries without a method are passed over,
    // and the matches are copied so that they do not depend on the log.
    std::vector<Dictionary> callsOf(const std::string& method) const {
        std::vector<Dictionary> found;
        for (const Value& call : server_.calls()) {
            if (call.find("method") != nullptr && call.find("method")->stringValue() == method) {
                found.push_back(*call.asDictionary());
            }
        }
        return found;
    }

    FixedHeaders headers_;
    channelservice::testing::DemoServer server_;
};

TEST_F(ChannelSync, FirstRunFetchesChannelsAndOffersWithOrderedOptions) {
    auto doc = document();
    auto* record = doc->managedObjectContext().insertNew<store::RegRecord>("RegRecord");
    record->setRecordFromString("MFGR:DEMO\tFNAM:Ann Lee");
    ChannelMgr& mgr = doc->channelMgr();
    mgr.setupChannels();
    mgr.updateMessages();
    // The second update is there to catch a topic being asked about again in the same run; the set
    // filled below rejects a repeat.
    mgr.updateMessages();

    const auto lists = callsOf("getAllChannelsWithInfo");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].at("debug"), Value("0"));
    // No locale country and no download source yet: "ctry" and "srce" are left out.
    EXPECT_EQ(lists[0].at("memberOrder"),
              Value(Array{Value("lang"), Value("oemn"), Value("osys"), Value("includeExpired"),
                          Value("ignoreFiltering"), Value("plat"), Value("usid"), Value("vers"),
                          Value("sess")}));

    const auto offers = callsOf("getOffersForRecords");
    ASSERT_FALSE(offers.empty());
    std::set<std::string> asked;
    for (const auto& call : offers) {
        // There are two parameters: the options, then the list of record entries.
        const Array& params = *call.at("params").asArray();
        ASSERT_EQ(params.size(), 2u);
        // Codes of one fixed length keep the joined key below unambiguous. DEMO and news give
        // "DEMOnews", which no other pair of code and topic can produce.
        EXPECT_EQ(params[0].find("mfgr")->stringValue().size(), 4u);
        EXPECT_EQ(call.at("memberOrder").asArray()->back(), Value("mfgr"));
        const Value& entry = (*params[1].asArray())[0];
        const std::string topic =
            (*entry.find("topics")->asArray())[0].find("topic")->stringValue();
        EXPECT_TRUE(asked.insert(params[0].find("mfgr")->stringValue() + topic).second)
            << "asked twice in one run: " << topic;
    }

    // The DEMO news topic needs FNAM and USID: the record's name and the user's identifier.
    store::Channel* demo = nullptr;
    for (store::Channel* channel : mgr.channelsWithInfo()) {
        if (channel->valueForKey("mfgr") == Value("DEMO")) {
            demo = channel;
        }
    }
    ASSERT_NE(demo, nullptr);
    store::Topic* news = demo->topicByName("news");
    ASSERT_NE(news, nullptr);
    store::Message* fresh = news->messageWithID(Value("n-new"));
    ASSERT_NE(fresh, nullptr);
    // The link carries the values sent as record data: the document's identifier after "u=" and
    // the record's name after "n=", with the space in Ann Lee written as %20.
    const std::string url = fresh->valueForKey("msg_url").stringValue();
    EXPECT_NE(url.find("u=" + doc->userUuid()), std::string::npos) << url;
    EXPECT_NE(url.find("n=Ann%20Lee"), std::string::npos) << url;
    EXPECT_TRUE(news->lastMessageCheck());

    // The unsubscribed tips topic is sent with an empty field list: it adds no field code, so
    // every record entry carries exactly the news topic's codes.
    for (const auto& call : offers) {
        const Array& entries = *call.at("params").asArray()->at(1).asArray();
        for (const Value& entry : entries) {
            std::set<std::string> keys;
            for (const auto& [key, value] : *entry.find("data")->asDictionary()) {
                keys.insert(key);
            }
            // Topics of other makers may need other codes, so only the calls for DEMO are held to
            // this set.
            if (call.at("params").asArray()->at(0).find("mfgr")->stringValue() == "DEMO") {
                EXPECT_EQ(keys, (std::set<std::string>{"FNAM", "USID"}));
            }
        }
    }
}

TEST_F(ChannelSync, EachRunCarriesAllItsCallsOverOneConnection) {
    // Two program runs, each with its caller: the channel list, then one offers call for each
    // topic, over one connection per run.
    for (int run = 1; run <= 2; ++run) {
        // The document lives for one pass of the loop, and its caller goes with it, so the next
        // run opens a new connection. Nothing is saved, so both runs start from an empty store and
        // make the same calls.
        auto doc = document();
        auto* record = doc->managedObjectContext().insertNew<store::RegRecord>("RegRecord");
        record->setRecordFromString("MFGR:DEMO\tFNAM:Ann Lee");
        doc->channelMgr().setupChannels();
        doc->channelMgr().updateMessages();
        doc->channelMgr().updateMessages();
    }
    std::vector<long long> numbers;
    for (const Value& call : server_.calls()) {
        numbers.push_back(call.find("connection")->integerValue());
    }
    const auto callsOfARun = std::count(numbers.begin(), numbers.end(), 1);
    EXPECT_GE(callsOfARun, 3);
    // Builds the whole expected sequence from the size of the first run. With three calls per run
    // it is 1, 1, 1, 2, 2, 2: resize() keeps the first half and fills the rest with 2. A reconnect
    // within a run, or runs of unequal length, would break the match.
    std::vector<long long> expected(callsOfARun, 1);
    expected.resize(2 * callsOfARun, 2);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(server_.connections(), 2);
}

TEST_F(ChannelSync, TestServerFlagSendsDebugOne) {
    // The flag is accepted in lower case as well as in upper case, and its effect is visible in
    // the debug value that the server logs.
    auto doc = document({"vantle", "-wwwtest"});
    doc->channelMgr().getAllChannelsWithInfoDictionaries();
    const auto lists = callsOf("getAllChannelsWithInfo");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].at("debug"), Value("1"));
}

TEST_F(ChannelSync, BrokenRepliesGiveNoChannelsAndTheNextRequestCallsAgain) {
    auto doc = document();
    ChannelMgr& mgr = doc->channelMgr();
    // A failed list is not kept, so the direct request and setupChannels() each call the server.
    // That makes two calls for each of the two modes, and the request in normal mode brings the
    // total to 5.
    for (const char* mode : {"fault", "malformed"}) {
        ASSERT_TRUE(server_.setMode(mode));
        EXPECT_FALSE(mgr.getAllChannelsWithInfoDictionaries()) << mode;
        mgr.setupChannels();
        EXPECT_TRUE(mgr.channelsWithInfo().empty()) << mode;
    }
    ASSERT_TRUE(server_.setMode("normal"));
    EXPECT_TRUE(mgr.getAllChannelsWithInfoDictionaries());
    EXPECT_EQ(callsOf("getAllChannelsWithInfo").size(), 5u);
}

TEST_F(ChannelSync, RegistrationSendsTheIdentifierAndCode) {
    auto doc = document();
    // A code of three characters is replaced by HALV. The second registration has an empty
    // identifier and must not reach the server, which is why one call is logged.
    doc->channelMgr().registerNewUser(doc->userUuid(), std::string("DEM"));
    doc->channelMgr().registerNewUser(std::string(), std::string("DEMO"));
    const auto registrations = callsOf("registerNewClient");
    ASSERT_EQ(registrations.size(), 1u);
    const Array& params = *registrations[0].at("params").asArray();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1], Value(doc->userUuid()));
    EXPECT_EQ(params[2], Value("HALV"));
}

// A channel server of another make: ids sent as numbers, a topic whose field list is empty,
// and offers that it sends again at every check (a lastCheck it does not narrow by).
class ChannelSyncOtherServer : public ::testing::Test {
protected:
    static constexpr long long kFuture = 4102444800; // 2100-01-01: newer than any lastCheck

    ChannelSyncOtherServer() {
        const Dictionary topic{{"topic", Value("ids")},
                               {"topic_title", Value("Numbered")},
                               {"topic_autosub", Value(1)},
                               {"frequency", Value(0)},
                               {"fields", Value(Array{})}};
        const Dictionary channel{{"mfgr", Value("NUMS")},
                                 {"channel_title", Value("Numbers")},
                                 {"topics", Value(Array{Value(topic)})}};
        // The offers differ only in their id: a whole number, a fraction and a text. With the date
        // in kFuture no lastCheck holds them back, so each run is sent all three again.
        auto offer = [](Value id) {
            return Value(Dictionary{{"mfgr", Value("NUMS")},
                                    {"topic", Value("ids")},
                                    {"id", std::move(id)},
                                    {"title", Value("Numbered offer")},
                                    {"url", Value("<SERVER>/pages/n.html")},
                                    {"offer", Value("n")},
                                    {"posted_time", Value(kFuture)}});
        };
        const Dictionary fixture{
            {"channels", Value(Array{Value(channel)})},
            {"offers", Value(Array{offer(Value(42)), offer(Value(7.5)), offer(Value("t-1"))})}};
        // The file has to exist before the server is built, because the server's options name it.
        // EXPECT is used since ASSERT returns from the function, which a constructor does not
        // permit.
        EXPECT_TRUE(platform::PropertyList::writeFile(folder_ / "channels.plist", Value(fixture)));
        channelservice::testing::DemoServer::Options options;
        options.fixture = folder_ / "channels.plist";
        server_ = std::make_unique<channelservice::testing::DemoServer>(options);
        setApplicationDelegate(&headers_);
    }
    // The body runs before the members are destroyed, so the delegate is cleared while headers_
    // still exists.
    ~ChannelSyncOtherServer() override { setApplicationDelegate(nullptr); }

    // One run of the program over the store file: channels, then the messages.
    std::vector<std::string> runOnce() {
        MyDocument doc(channelservice::testing::servicesOnServer(server_->address()));
        // The first run finds no file and starts with an empty store; later runs load what the run
        // before them saved. Both loading and saving give a value that tests false on success.
        if (std::filesystem::exists(store_)) {
            EXPECT_FALSE(doc.readFromURL(store_));
        }
        doc.channelMgr().setupChannels();
        doc.channelMgr().updateMessages();
        std::vector<std::string> ids;
        for (store::Channel* channel : doc.channelMgr().channelsWithInfo()) {
            for (store::Topic* topic : channel->topics()) {
                for (store::Message* message : topic->messages()) {
                    ids.push_back(message->valueForKey("msg_id").stringValue());
                }
            }
        }
        // Sorting makes the lists of two runs comparable whatever order the store returns the
        // messages in.
        std::sort(ids.begin(), ids.end());
        EXPECT_FALSE(doc.saveToURL(store_));
        return ids;
    }

    platform::testing::TempDir folder_;
    // Initialised from folder_, so it has to be declared after it.
    std::filesystem::path store_ = folder_ / "vantle.xml";
    FixedHeaders headers_;
    std::unique_ptr<channelservice::testing::DemoServer> server_;
};

TEST_F(ChannelSyncOtherServer, NumericIdsAreKeptAsTextAndNeverStoredTwice) {
    const std::vector<std::string> first = runOnce();
    ASSERT_EQ(first.size(), 3u);
    // The ids are sorted as text, so "42" comes first and "t-1" last. The one between them comes
    // from 7.5; its exact text is not fixed here, only that it stays the same in later runs.
    EXPECT_EQ(first[0], "42");
    EXPECT_EQ(first[2], "t-1");
    // Later runs are sent the same offers again: nothing new is stored.
    EXPECT_EQ(runOnce(), first);
    EXPECT_EQ(runOnce(), first);
    size_t offersCalls = 0;
    for (const Value& call : server_->calls()) {
        offersCalls += call.find("method")->stringValue() == "getOffersForRecords" ? 1 : 0;
    }
    // One topic asked about in each of three runs gives 3. This shows that the later runs did
    // fetch the offers, so the equal lists are not due to missing calls.
    EXPECT_EQ(offersCalls, 3u);
}

TEST_F(ChannelSyncOtherServer, AnEmptyFieldListSendsOneEntryWithEmptyData) {
    runOnce();
    // Without this flag the test would also pass if no offers call had been made, since the checks
    // sit inside the loop.
    bool asked = false;
    for (const Value& call : server_->calls()) {
        if (call.find("method")->stringValue() != "getOffersForRecords") {
            continue;
        }
        asked = true;
        const Array& entries = *call.find("params")->asArray()->at(1).asArray();
        // A topic that needs no fields must still be asked about, so one entry is sent even though
        // there is no data to put in it.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(*entries[0].find("data"), Value(Dictionary{}));
    }
    EXPECT_TRUE(asked);
}

} // namespace
