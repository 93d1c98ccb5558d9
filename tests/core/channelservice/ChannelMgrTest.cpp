/*
 * Checks the channel service client through a real document whose remote calls go to a scripted
 * fake, so a test can see both what was asked and what reached the store. A test usually puts a
 * channel list in place with serve(), runs setupChannels() to bring it into the store, may run
 * updateMessages() to fetch offers, and then compares the recorded calls with the stored objects.
 * Caller, facts and document are replaced together to stand for a new run of the program. Prepared
 * replies and recorded calls belong to the replaced caller, so a list has to be served again for
 * the new one.
 */
#include "core/channelservice/ChannelMgr.h"

#include "client/document/MyDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "tests/support/FixedClientFacts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>

using client::DocumentServices;
using client::MyDocument;

using namespace channelservice;

using namespace filter;

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

// Records every call and answers from a script: one reply per call in order, then the
// default reply for the method.
class FakeCaller : public RemoteCaller {
public:
    // One recorded call. The two ways of calling fill it differently: invokeWithOrderedStruct()
    // keeps the leading struct in options with its member order, while invoke() leaves options
    // empty and drops its first parameter. Either way rest holds what follows the first parameter.
    struct Call {
        std::string url;
        std::string method;
        OrderedStruct options;
        Array rest;
    };

    Dictionary invoke(const std::string& url, const std::string& method,
                      const Array& parameters) override {
        // Stepping one past begin() is not allowed on an empty list, so that case copies from the
        // start and gives an empty rest. With three parameters, rest holds the last two.
        Array rest(parameters.begin() + (parameters.empty() ? 0 : 1), parameters.end());
        calls.push_back({url, method, {}, rest});
        return answer(method);
    }
    Dictionary invokeWithOrderedStruct(const std::string& url, const std::string& method,
                                       const OrderedStruct& first, const Array& rest) override {
        calls.push_back({url, method, first, rest});
        return answer(method);
    }

    // A successful reply carries its value under kResultKey; a fault carries a code and a text
    // instead. The empty dictionary that answer() gives when nothing was prepared holds none of
    // these keys.
    static Dictionary result(Value value) { return Dictionary{{kResultKey, std::move(value)}}; }
    static Dictionary fault() {
        return Dictionary{{kFaultCodeKey, Value(1)}, {kFaultStringKey, Value("broken")}};
    }

    // Returns copies in call order, so the result stays usable when later calls make the calls
    // vector grow.
    std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const auto& call : calls) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<Call> calls;
    // Scripted replies are used up one per call and go to whichever method is called next, so a
    // script has to allow for every call the client makes on its own too. The defaults are looked
    // up by method name, and the same one answers repeated calls.
    std::deque<Dictionary> script;
    std::map<std::string, Dictionary> defaults;

private:
    Dictionary answer(const std::string& method) {
        if (!script.empty()) {
            Dictionary reply = script.front();
            script.pop_front();
            return reply;
        }
        const auto it = defaults.find(method);
        return it == defaults.end() ? Dictionary{} : it->second;
    }
};

// The name argument wins over extra, but title and frequency are filled in only where extra lacks
// them: a test that passes a frequency of 0 keeps 0, the others get 86400.
Value topicStruct(const std::string& name, Dictionary extra = {}) {
    extra.insert_or_assign("topic", Value(name));
    extra.try_emplace("topic_title", Value("Title " + name));
    extra.try_emplace("frequency", Value(86400));
    return Value(std::move(extra));
}

// The maker's code and the topics come from the arguments, while channel_title is a default that
// extra can replace, as AAAA does in the watched channels test.
Value channelStruct(const std::string& mfgr, Array topics, Dictionary extra = {}) {
    extra.insert_or_assign("mfgr", Value(mfgr));
    extra.try_emplace("channel_title", Value("Channel " + mfgr));
    extra.insert_or_assign("topics", Value(std::move(topics)));
    return Value(std::move(extra));
}

// Gives each test a document of its own over the fake caller. Channels, topics and messages belong
// to the current doc_, so pointers to them have to be looked up again after makeDocument() or
// makeDocumentKeepingStore().
class ChannelMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationDelegate(&headers_);
        makeDocument({"vantle"});
    }
    // The delegate is set outside the fixture and would go on pointing at headers_ after the test.
    // Clearing it here happens while headers_ still exists.
    void TearDown() override { setApplicationDelegate(nullptr); }

    // Starts from nothing: no replies, no recorded calls, a new store. The tests keep hold of
    // caller_ and facts_, so replies and facts can still be changed after the document is built.
    void makeDocument(std::vector<std::string> arguments) {
        caller_ = std::make_shared<FakeCaller>();
        facts_ = std::make_shared<FixedFacts>();
        // The two endpoints differ in host and in debug value, so a test can tell from the URL
        // alone which one was picked.
        doc_ = std::make_unique<MyDocument>(
            DocumentServices{platform::ProcessInfo(std::move(arguments)), caller_, facts_,
                             ChannelServerEndpoints{"http://live.test/rpc?debug=0",
                                                    "http://test.test/rpc?debug=1"}});
    }
    ChannelMgr& mgr() { return doc_->channelMgr(); }
    store::ManagedObjectContext& context() { return doc_->managedObjectContext(); }

    // The list becomes the standing answer of the current caller. Scripted replies still go first,
    // which lets a test put failures in front of it.
    void serve(Array channels) {
        caller_->defaults["getAllChannelsWithInfo"] =
            FakeCaller::result(Value(std::move(channels)));
    }

    // The next run of the program: a new document (and channel service client) over the
    // saved store. With dropRecords, a new store with the same channels instead.
    void makeDocumentKeepingStore(bool dropRecords = false) {
        // Copied now because makeDocument() replaces the caller that holds the list.
        const Array served = served_();
        if (dropRecords) {
            makeDocument({"vantle"});
            serve(served);
            mgr().setupChannels();
            return;
        }
        // The process id in the name keeps test processes that run side by side from using the
        // same file.
        const auto path = std::filesystem::temp_directory_path() /
                          ("channelmgr-" + std::to_string(::getpid()) + ".xml");
        // Saving and loading give a value that tests false on success. A failed ASSERT leaves only
        // this helper, not the test that called it. On this path neither the list nor the setup is
        // repeated, so the test does both itself.
        ASSERT_FALSE(doc_->saveToURL(path));
        makeDocument({"vantle"});
        ASSERT_FALSE(doc_->readFromURL(path));
        std::filesystem::remove(path);
    }
    // Gives an empty list if nothing was served. It expects a result reply as the default: a fault
    // has no kResultKey, and at() would throw.
    Array served_() const {
        const auto it = caller_->defaults.find("getAllChannelsWithInfo");
        if (it == caller_->defaults.end()) {
            return {};
        }
        return *it->second.at(RemoteCaller::kResultKey).asArray();
    }
    store::RegRecord* addRecord(const std::string& record) {
        auto* made = context().insertNew<store::RegRecord>("RegRecord");
        made->setRecordFromString(record);
        return made;
    }
    // Compares the code exactly and searches only what the manager lists, so it gives nullptr
    // until setupChannels() has received a list with that code.
    store::Channel* channel(const std::string& mfgr) {
        for (store::Channel* c : mgr().channelsWithInfo()) {
            if (c->primitiveValueForKey("mfgr").stringValue() == mfgr) {
                return c;
            }
        }
        return nullptr;
    }

    FixedHeaders headers_;
    std::shared_ptr<FakeCaller> caller_;
    std::shared_ptr<FixedFacts> facts_;
    std::unique_ptr<MyDocument> doc_;
};

// Keeps the struct's own order, because the tests check the order of the members apart from their
// values.
std::vector<std::string> keysOf(const OrderedStruct& options) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : options) {
        keys.push_back(key);
    }
    return keys;
}

TEST_F(ChannelMgrTest, RequestOptionsHaveTheirOrderAndLeaveOutUnknownValues) {
    const OrderedStruct first = mgr().createRequestOptions();
    EXPECT_EQ(keysOf(first),
              (std::vector<std::string>{"ctry", "lang", "oemn", "osys", "includeExpired",
                                        "ignoreFiltering", "plat", "usid", "vers", "sess"}));
    const Dictionary values(first.begin(), first.end());
    EXPECT_EQ(values.at("ctry"), Value("US"));
    EXPECT_EQ(values.at("lang"), Value("EN"));
    EXPECT_EQ(values.at("oemn"), Value("Apple"));
    EXPECT_EQ(values.at("osys"), Value("10.6"));
    EXPECT_EQ(values.at("includeExpired"), Value("0"));
    EXPECT_EQ(values.at("ignoreFiltering"), Value("0"));
    EXPECT_EQ(values.at("plat"), Value("Mac"));
    EXPECT_EQ(values.at("usid"), Value(doc_->userUuid()));
    EXPECT_EQ(values.at("vers"), Value("100"));
    // The session value is an L followed by 36 characters. It is new for each set of options, so
    // only its length and first letter can be checked.
    const std::string session = values.at("sess").stringValue();
    EXPECT_EQ(session.size(), 37u);
    EXPECT_EQ(session[0], 'L');

    // A second set differs in "sess" only; no country leaves "ctry" out.
    facts_->country.reset();
    // The country is read again for each set of options. Had it been kept from the first set,
    // "ctry" would still be the first key here.
    const OrderedStruct second = mgr().createRequestOptions();
    EXPECT_EQ(keysOf(second).front(), "lang");
    const Dictionary again(second.begin(), second.end());
    EXPECT_NE(again.at("sess"), values.at("sess"));
    EXPECT_EQ(again.at("usid"), values.at("usid"));
}

TEST_F(ChannelMgrTest, EndpointFollowsTheTestServerFlag) {
    EXPECT_EQ(mgr().rpcURL(), "http://live.test/rpc?debug=0");
    // The new document comes with a new caller, so the single call counted below is its own.
    // Nothing is served, so the reply is an empty dictionary, but the call is recorded all the
    // same.
    makeDocument({"vantle", "-WWWTEST"});
    EXPECT_EQ(mgr().rpcURL(), "http://test.test/rpc?debug=1");
    mgr().getAllChannelsWithInfoDictionaries();
    ASSERT_EQ(caller_->calls.size(), 1u);
    EXPECT_EQ(caller_->calls[0].url, "http://test.test/rpc?debug=1");
}

TEST_F(ChannelMgrTest, FailedChannelListIsAskedForAgainAndKeptOnceReceived) {
    // Four failures are scripted: three for the direct requests in the loop and one for the
    // request that setupChannels() makes itself. The served list answers the fifth call and is
    // then kept, so the two later setups ask nothing and the total stays at 5.
    caller_->script = {FakeCaller::fault(),
                       Dictionary{{RemoteCaller::kTransportErrorKey, Value("refused")}},
                       FakeCaller::result(Value("not a list")), FakeCaller::fault()};
    serve(Array{channelStruct("DEMO", Array{topicStruct("t", {{"topic_autosub", Value(1)}})})});
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(mgr().getAllChannelsWithInfoDictionaries()) << attempt;
    }
    mgr().setupChannels();
    EXPECT_TRUE(mgr().channelsWithInfo().empty());
    EXPECT_FALSE(mgr().anyTopicsSelected());
    // Without channels there is no subscribed topic to take an interval from, and the result is 0.
    EXPECT_EQ(mgr().minCheckInterval(), 0);

    ASSERT_TRUE(mgr().getAllChannelsWithInfoDictionaries());
    mgr().setupChannels();
    mgr().setupChannels();
    EXPECT_EQ(mgr().channelsWithInfo().size(), 1u);
    EXPECT_TRUE(mgr().anyTopicsSelected());
    EXPECT_EQ(caller_->callsOf("getAllChannelsWithInfo").size(), 5u);
}

TEST_F(ChannelMgrTest, RegisterNewClientFallsBackToTheMakersCode) {
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> mfgr;
        std::optional<std::string> sent;
    };
    // A code is sent as given when it has four characters. DEM with three and DEMOS with five are
    // both replaced by HALV, and so is a missing code. An empty or missing identifier stops the
    // call altogether, even with a good code.
    const Case cases[] = {
        {"UUID-1", "DEMO", "DEMO"},  {"UUID-1", "DEM", "HALV"},
        {"UUID-1", "DEMOS", "HALV"}, {"UUID-1", std::nullopt, "HALV"},
        {"", "DEMO", std::nullopt},  {std::nullopt, "DEMO", std::nullopt},
    };
    for (const auto& c : cases) {
        // All cases share one document, so the recorded calls are cleared to let each case count
        // its own.
        caller_->calls.clear();
        mgr().registerNewUser(c.id, c.mfgr);
        if (!c.sent) {
            EXPECT_TRUE(caller_->calls.empty());
            continue;
        }
        ASSERT_EQ(caller_->calls.size(), 1u);
        EXPECT_EQ(caller_->calls[0].method, "registerNewClient");
        // The first parameter is not recorded by invoke(), which leaves the identifier and the
        // code to compare.
        EXPECT_EQ(caller_->calls[0].rest, (Array{Value(*c.id), Value(*c.sent)}));
    }
}

TEST_F(ChannelMgrTest, SetupBringsChannelsAndTopicsIntoTheStore) {
    // For a topic not seen before, topic_autosub decides the starting subscription: news begins
    // subscribed and tips does not. The list of fields is stored as one text with tabs between the
    // codes.
    serve(Array{channelStruct(
        "DEMO",
        Array{topicStruct("news", {{"topic_autosub", Value(1)},
                                   {"fields", Value(Array{Value("FNAM"), Value("USID")})}}),
              topicStruct("tips", {{"topic_autosub", Value(0)}})},
        {{"channel_small_icon", Value("http://127.0.0.1/icon.png")}})});
    mgr().setupChannels();
    store::Channel* demo = channel("DEMO");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->valueForKey("channel_small_icon"), Value("http://127.0.0.1/icon.png"));
    // Served as "news" and found as "NEWS": topic names match without regard to case.
    store::Topic* news = demo->topicByName("NEWS");
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->valueForKey("subscribed"), Value(true));
    EXPECT_EQ(news->valueForKey("fields"), Value("FNAM\tUSID"));
    EXPECT_EQ(news->valueForKey("frequency"), Value(86400));
    EXPECT_EQ(demo->topicByName("tips")->valueForKey("subscribed"), Value(false));

    // A new channel is reported, its topics are not reported on their own.
    const auto found = mgr().newChannelsAndTopics();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], demo);
    EXPECT_TRUE(mgr().anyTopicsSelected());
}

TEST_F(ChannelMgrTest, KnownTopicsKeepTheUsersChoiceAndLoseFiltersTheServerDropped) {
    serve(Array{channelStruct("DEMO",
                              Array{topicStruct("news", {{"topic_autosub", Value(1)},
                                                         {"topic_filter", Value("(eq 1 1)")}})},
                              {{"channel_filter", Value("(eq 1 1)")}})});
    mgr().setupChannels();
    store::Channel* demo = channel("DEMO");
    store::Topic* news = demo->topicByName("news");
    // Stands for the user switching the topic off. The choice is saved with the store and has to
    // outlast the next list, in which topic_autosub is 1 again.
    news->setValueForKey(Value(false), "subscribed");

    // The next run: the server sends autosub again and no filters, plus a new topic.
    makeDocumentKeepingStore();
    serve(Array{channelStruct(
        "DEMO", Array{topicStruct("news", {{"topic_autosub", Value(1)}}), topicStruct("extra")})});
    mgr().setupChannels();
    demo = channel("DEMO");
    news = demo->topicByName("news");
    EXPECT_EQ(news->valueForKey("subscribed"), Value(false));
    // A filter missing from a later list is overwritten with an empty text. If the old text
    // stayed, a filter the server had lifted would go on applying.
    EXPECT_EQ(news->valueForKey("topic_filter"), Value(""));
    EXPECT_EQ(demo->valueForKey("channel_filter"), Value(""));
    // DEMO was new in the first run but is known by now, so the added topic is reported on its
    // own.
    const auto found = mgr().newChannelsAndTopics();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], demo->topicByName("extra"));
}

TEST_F(ChannelMgrTest, ChannelVisibleAgainCountsAsNew) {
    // Hidden at the last evaluation (no records for its field filter), visible now.
    const auto filtered =
        Array{channelStruct("DEMO", Array{topicStruct("news")},
                            {{"channel_filter", Value(R"((eq (field "MFGR") "DEMO"))")}})};
    serve(filtered);
    mgr().setupChannels();
    EXPECT_TRUE(channel("DEMO")->filtered());
    mgr().clearNewChannelsAndTopics();

    // Whether the channel was hidden is saved with the store. The third run compares against that
    // state, which is how a channel already known can count as new.
    makeDocumentKeepingStore();
    serve(filtered);
    mgr().setupChannels();
    EXPECT_TRUE(mgr().newChannelsAndTopics().empty()) << "still hidden: not new";

    makeDocumentKeepingStore();
    // The record has to be there before setupChannels(), which evaluates the filter. The caller is
    // new as well, so the same list is served once more.
    addRecord("MFGR:DEMO\tFNAM:Ann");
    serve(filtered);
    mgr().setupChannels();
    const auto found = mgr().newChannelsAndTopics();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], channel("DEMO"));
}

TEST_F(ChannelMgrTest, MalformedEntriesAreSkipped) {
    // Two of the four entries become channels: the plain text and the struct without a maker's
    // code are dropped. Within DEMO the number 7 and the topic without a name are dropped, which
    // leaves "ok".
    serve(
        Array{Value("not a struct"), Value(Dictionary{{"channel_title", Value("no code")}}),
              channelStruct("DEMO", Array{Value(7), Value(Dictionary{{"topic_title", Value("x")}}),
                                          topicStruct("ok")}),
              channelStruct("HALV", {}, {{"topics", Value("not a list")}})});
    mgr().setupChannels();
    ASSERT_EQ(mgr().channelsWithInfo().size(), 2u);
    EXPECT_EQ(channel("DEMO")->topics().size(), 1u);
    EXPECT_TRUE(channel("HALV")->topics().empty());
}

TEST_F(ChannelMgrTest, RecordEntriesCarryExactlyTheRequiredFields) {
    serve(Array{channelStruct(
        "DEMO",
        Array{topicStruct("a", {{"topic_autosub", Value(1)},
                                {"fields", Value(Array{Value("FNAM"), Value("USID")})}})})});
    mgr().setupChannels();

    struct Case {
        std::vector<std::string> records;
        std::vector<std::string> names; // FNAM of each expected entry
    };
    // With no usable record there is still one entry, whose name is empty. Two records give two
    // entries in the order they were added. USID is filled from the document each time, so the
    // value in Bob's record does not appear.
    const Case cases[] = {
        {{}, {""}},
        {{"MFGR:DEMO\tFNAM:Ann", "MFGR:DEMO\tFNAM:Bob\tUSID:ignored"}, {"Ann", "Bob"}},
        // Codes match exactly here: a lower-case field does not answer "FNAM".
        {{"MFGR:DEMO\tfnam:low"}, {""}},
        // Another maker's records are not used.
        {{"MFGR:HALV\tFNAM:Other"}, {""}},
    };
    for (const auto& c : cases) {
        // A new store keeps the records of earlier cases out. The expected entries are built after
        // this step because they contain the identifier of the new document.
        makeDocumentKeepingStore(/*dropRecords=*/true);
        for (const auto& record : c.records) {
            addRecord(record);
        }
        std::vector<Dictionary> expected;
        for (const auto& name : c.names) {
            expected.push_back(
                Dictionary{{"FNAM", Value(name)}, {"USID", Value(doc_->userUuid())}});
        }
        EXPECT_EQ(mgr().generateRecordsForMfgr("DEMO", {"FNAM", "USID"}), expected);
    }
    // No codes give an empty list here, whereas the offers call for a topic without fields still
    // sends one entry with empty data.
    EXPECT_TRUE(mgr().generateRecordsForMfgr("DEMO", {}).empty());
}

TEST_F(ChannelMgrTest, OffersAreAskedOncePerTopicPerRunAndStored) {
    serve(Array{channelStruct("DEMO", Array{topicStruct("news", {{"topic_autosub", Value(1)}}),
                                            topicStruct("off", {{"topic_autosub", Value(0)}})})});
    caller_->defaults["getOffersForRecords"] =
        FakeCaller::result(Value(Array{Value(Dictionary{{"id", Value("m1")},
                                                        {"name", Value("news")},
                                                        {"title", Value("T")},
                                                        {"url", Value()},
                                                        {"offer", Value("Line")},
                                                        {"posted_time", Value("1700000000")}})}));
    mgr().setupChannels();
    // The topic has no last check yet, so it is due now despite its frequency of 86400.
    mgr().updateMessages();

    const auto offers = caller_->callsOf("getOffersForRecords");
    ASSERT_EQ(offers.size(), 1u) << "unsubscribed topics are not asked";
    const Dictionary options(offers[0].options.begin(), offers[0].options.end());
    // The maker's code is added after the usual options, so it has to be the last member.
    EXPECT_EQ(offers[0].options.back().first, "mfgr");
    EXPECT_EQ(options.at("mfgr"), Value("DEMO"));
    // No required fields: one entry with empty data; lastCheck is the 2002 floor less 300 s.
    ASSERT_EQ(offers[0].rest.size(), 1u);
    const Array& entries = *offers[0].rest[0].asArray();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(*entries[0].find("data"), Value(Dictionary{}));
    // Each entry pairs the data of one record with the topics asked about, here news alone.
    const Value& asked = (*entries[0].find("topics")->asArray())[0];
    EXPECT_EQ(*asked.find("topic"), Value("news"));
    const auto floor =
        static_cast<long long>(platform::Date::localDate(2002, 1, 1).secondsSince1970) - 300;
    EXPECT_EQ(*asked.find("lastCheck"), Value(floor));

    store::Topic* news = channel("DEMO")->topicByName("news");
    ASSERT_EQ(news->messages().size(), 1u);
    // The reply's url is stored as msg_url, and a null stays null instead of becoming a text.
    EXPECT_TRUE(news->messages()[0]->valueForKey("msg_url").isNull());
    ASSERT_TRUE(news->lastMessageCheck());

    // Due again (frequency 0) but answered from the run's cache: no second call.
    news->setValueForKey(Value(0), "frequency");
    mgr().updateMessages();
    EXPECT_EQ(caller_->callsOf("getOffersForRecords").size(), 1u);
}

TEST_F(ChannelMgrTest, FailedOffersMoveTheLastCheckAndAreNotAskedAgain) {
    serve(Array{channelStruct("DEMO", Array{topicStruct("news", {{"topic_autosub", Value(1)},
                                                                 {"frequency", Value(0)}})})});
    caller_->defaults["getOffersForRecords"] = FakeCaller::fault();
    mgr().setupChannels();
    store::Topic* news = channel("DEMO")->topicByName("news");
    mgr().updateMessages();
    EXPECT_TRUE(news->messages().empty());
    EXPECT_TRUE(news->lastMessageCheck());
    // A frequency of 0 makes the topic due at each update, so the single call shows that a failed
    // answer is remembered for the rest of the run.
    mgr().updateMessages();
    EXPECT_EQ(caller_->callsOf("getOffersForRecords").size(), 1u);
}

TEST_F(ChannelMgrTest, TopicsNotDueAreNotAsked) {
    serve(Array{channelStruct("DEMO", Array{topicStruct("news", {{"topic_autosub", Value(1)}})})});
    mgr().setupChannels();
    // A topic that was never checked would be due at once. A check made just now lies well inside
    // the default frequency of 86400.
    channel("DEMO")->topicByName("news")->setLastMessageCheck(platform::Date::now());
    mgr().updateMessages();
    EXPECT_TRUE(caller_->callsOf("getOffersForRecords").empty());
}

TEST_F(ChannelMgrTest, MinCheckIntervalDependsOnOrder) {
    struct Case {
        int first;
        int second;
        int expected;
    };
    // The results fit a running minimum in which 0 counts as not set yet. With 0 then 86400, the 0
    // is replaced and 86400 remains; with 86400 then 0, the 0 is smaller and stays. Topic c has
    // the lowest nonzero frequency, 1, but is unsubscribed and has no effect.
    for (const Case c : {Case{0, 86400, 86400}, Case{86400, 0, 0}, Case{604800, 86400, 86400},
                         Case{2592000, 604800, 604800}}) {
        // A received list is kept for the whole run, so each case needs a new document to have its
        // own list read.
        makeDocument({"vantle"});
        serve(Array{channelStruct(
            "DEMO",
            Array{topicStruct("a", {{"topic_autosub", Value(1)}, {"frequency", Value(c.first)}}),
                  topicStruct("b", {{"topic_autosub", Value(1)}, {"frequency", Value(c.second)}}),
                  topicStruct("c", {{"topic_autosub", Value(0)}, {"frequency", Value(1)}})})});
        mgr().setupChannels();
        EXPECT_EQ(mgr().minCheckInterval(), c.expected) << c.first << " then " << c.second;
    }
}

TEST_F(ChannelMgrTest, InfoValuesAndMessagesFindChannelsIgnoringCase) {
    serve(Array{channelStruct("DEMO", Array{topicStruct("news")},
                              {{"channel_small_icon", Value("icon.png")}})});
    mgr().setupChannels();
    EXPECT_EQ(mgr().getInfoValueForMfgr("demo", "channel_title"), Value("Channel DEMO"));
    EXPECT_EQ(mgr().getInfoValueForMfgr("DEMO", "channel_small_icon"), Value("icon.png"));
    // A key the channel lacks and a maker that was not served both give no value, rather than an
    // empty one.
    EXPECT_FALSE(mgr().getInfoValueForMfgr("DEMO", "absent"));
    EXPECT_FALSE(mgr().getInfoValueForMfgr("HALV", "channel_title"));

    // The code and the topic name both differ in case from what was served, yet the message lands
    // on the existing news topic. A topic name that matches nothing gives nullptr.
    store::Message* added = mgr().addMessage(
        Dictionary{{"msg_id", Value("r1")}, {"topic", Value("NEWS")}, {"msg_title", Value("Hi")}},
        "demo");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->topic(), channel("DEMO")->topicByName("news"));
    EXPECT_EQ(
        mgr().addMessage(Dictionary{{"msg_id", Value("r2")}, {"topic", Value("none")}}, "DEMO"),
        nullptr);
    EXPECT_EQ(mgr().getMfgrInfoDictionary().count("DEMO"), 1u);
}

TEST_F(ChannelMgrTest, WatchedChannelsNeedASubscribedTopicAndMessagesForTheFlag) {
    serve(Array{channelStruct("BBBB", Array{topicStruct("t", {{"topic_autosub", Value(1)}})}),
                channelStruct("AAAA", Array{topicStruct("t", {{"topic_autosub", Value(1)}})},
                              {{"channel_title", Value("A first")}}),
                channelStruct("CCCC", Array{topicStruct("t", {{"topic_autosub", Value(0)}})})});
    mgr().setupChannels();
    const auto watched = mgr().watchedChannels();
    ASSERT_TRUE(watched);
    ASSERT_EQ(watched->size(), 2u);
    // AAAA comes first although BBBB was served before it, so the list is sorted. CCCC is left out
    // because its only topic is unsubscribed.
    EXPECT_EQ((*watched)[0], channel("AAAA"));
    EXPECT_TRUE(mgr().watchedChannelsWithMessages(true).empty());

    store::Message* message = channel("BBBB")->topicByName("t")->addMessage(
        Dictionary{{"msg_id", Value("m")}, {"topic", Value("t")}});
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(mgr().watchedChannelsWithMessages(false).size(), 1u);
    // Both marks are cleared so that nothing about the message counts as unread. The channel then
    // disappears for false but remains for true, which accepts messages that were already viewed.
    message->markAsViewed();
    message->setUnreadAtStartOfSession(false);
    EXPECT_TRUE(mgr().watchedChannelsWithMessages(false).empty());
    EXPECT_EQ(mgr().watchedChannelsWithMessages(true).size(), 1u);
}

} // namespace
