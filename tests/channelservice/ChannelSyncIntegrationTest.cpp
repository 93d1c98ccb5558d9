// The channel service client against the real demo channel server on loopback.

#include "client/document/MyDocument.h"
#include "core/channelservice/XmlRpcCaller.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "tests/channelservice/DemoServer.h"
#include "tests/channelservice/FixedClientFacts.h"

#include <gtest/gtest.h>

#include <set>

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

// gtest builds a new fixture object for each test, so each test runs its own server process and
// starts with an empty call log. The header delegate is a member registered by address; TearDown
// withdraws it while that member still exists.
class ChannelSync : public ::testing::Test {
protected:
    void SetUp() override { setApplicationDelegate(&headers_); }
    void TearDown() override { setApplicationDelegate(nullptr); }

    // The server takes a free port when it starts, so the endpoints must come from the running
    // server_ and cannot be constants. Passing further arguments lets a test start the client with
    // a command-line flag.
    std::unique_ptr<MyDocument> document(std::vector<std::string> arguments = {"vantle"}) {
        return std::make_unique<MyDocument>(
            DocumentServices{platform::ProcessInfo(std::move(arguments)),
                             std::make_shared<XmlRpcCaller>(std::chrono::seconds(5)),
                             std::make_shared<FixedFacts>(std::nullopt),
                             ChannelServerEndpoints::onServer(server_.address())});
    }
    // Reads the log file afresh on each use, so it must be called after the requests under test.
    // Filtering by method also keeps control calls such as demo.setMode out of the counts.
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
    // The second update must not repeat requests made by the first; the set of asked pairs below
    // would reveal a repeat.
    mgr.updateMessages();

    const auto lists = callsOf("getAllChannelsWithInfo");
    // A single list request has to serve setupChannels and both updates.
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
        const Array& params = *call.at("params").asArray();
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0].find("mfgr")->stringValue().size(), 4u);
        // The parsed dictionary cannot prove the order on the wire, so the check uses memberOrder,
        // which was read from the request's XML.
        EXPECT_EQ(call.at("memberOrder").asArray()->back(), Value("mfgr"));
        const Value& entry = (*params[1].asArray())[0];
        const std::string topic =
            (*entry.find("topics")->asArray())[0].find("topic")->stringValue();
        // insert reports false for a key already in the set. The key joins manufacturer and topic,
        // so DEMO and news give DEMOnews; the four-character length checked above keeps such
        // joined keys distinct.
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
    // ASSERT ends the test here because the next line dereferences the pointer. The topic and the
    // message are guarded in the same way.
    ASSERT_NE(demo, nullptr);
    store::Topic* news = demo->topicByName("news");
    ASSERT_NE(news, nullptr);
    store::Message* fresh = news->messageWithID(Value("n-new"));
    ASSERT_NE(fresh, nullptr);
    const std::string url = fresh->valueForKey("msg_url").stringValue();
    EXPECT_NE(url.find("u=" + doc->userUuid()), std::string::npos) << url;
    // The name set in the record, "Ann Lee", contains a space, which must reach the address as
    // %20.
    EXPECT_NE(url.find("n=Ann%20Lee"), std::string::npos) << url;
    EXPECT_TRUE(news->lastMessageCheck());
}

TEST_F(ChannelSync, TestServerFlagSendsDebugOne) {
    auto doc = document({"vantle", "-wwwtest"});
    doc->channelMgr().getAllChannelsWithInfoDictionaries();
    const auto lists = callsOf("getAllChannelsWithInfo");
    // The flag changes only the value sent, from "0" in the first test to "1" here, and still as a
    // string.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].at("debug"), Value("1"));
}

TEST_F(ChannelSync, BrokenRepliesGiveNoChannelsAndTheNextRequestCallsAgain) {
    auto doc = document();
    ChannelMgr& mgr = doc->channelMgr();
    for (const char* mode : {"fault", "malformed"}) {
        // Were the switch to fail, the server would go on answering in its previous mode and the
        // checks below would prove nothing, hence ASSERT.
        ASSERT_TRUE(server_.setMode(mode));
        EXPECT_FALSE(mgr.getAllChannelsWithInfoDictionaries()) << mode;
        mgr.setupChannels();
        EXPECT_TRUE(mgr.channelsWithInfo().empty()) << mode;
    }
    ASSERT_TRUE(server_.setMode("normal"));
    EXPECT_TRUE(mgr.getAllChannelsWithInfoDictionaries());
    // Each of the two broken modes costs two requests, one direct and one from setupChannels, and
    // the normal mode adds one: 2 * 2 + 1 = 5. A smaller count would mean that a failed reply had
    // been remembered.
    EXPECT_EQ(callsOf("getAllChannelsWithInfo").size(), 5u);
}

TEST_F(ChannelSync, RegistrationSendsTheIdentifierAndCode) {
    auto doc = document();
    doc->channelMgr().registerNewUser(doc->userUuid(), std::string("DEM"));
    doc->channelMgr().registerNewUser(std::string(), std::string("DEMO"));
    const auto registrations = callsOf("registerNewClient");
    // Two registrations were attempted but one was sent: an empty identifier makes no call. The
    // check of parameter 1 shows that the logged call is the one with the user's identifier.
    ASSERT_EQ(registrations.size(), 1u);
    const Array& params = *registrations[0].at("params").asArray();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1], Value(doc->userUuid()));
    EXPECT_EQ(params[2], Value("HALV"));
}

} // namespace
