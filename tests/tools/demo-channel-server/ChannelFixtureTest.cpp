// The demo server's answers, which the channel service tests rely on.

#include "tools/demo-channel-server/ChannelFixture.h"

#include "core/channelservice/RemoteCaller.h"
#include "tests/support/DemoServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace channelservice;

namespace {

using demo::ChannelFixture;
using platform::Array;
using platform::Dictionary;
using platform::Value;

// Reads the demo server's default fixture, so the ids, titles and times expected below are tied to
// that file and change with it. A failed read throws, which fails the calling test with the
// reader's own message.
ChannelFixture smallFixture() {
    auto fixture = ChannelFixture::readFile(channelservice::testing::DemoServer::defaultFixture());
    if (!fixture) {
        throw std::runtime_error(fixture.error().message);
    }
    // A fixed address makes the expected URLs exact; the tests call the fixture directly, so
    // nothing has to listen there.
    fixture->setServerAddress("http://127.0.0.1:1234");
    return *fixture;
}

// One record asking about a single topic: its fields under "data", and the time from which offers
// count as new.
Value recordEntry(Dictionary data, const std::string& topic, long long lastCheck) {
    return Dictionary{{"data", std::move(data)},
                      {"topics", Array{Dictionary{{"topic", topic}, {"lastCheck", lastCheck}}}}};
}

// Asks for offers as a client of the channel would and unwraps the result. A reply without a
// result array is recorded as a failure and gives an empty array, so an expected empty answer
// cannot be mistaken for a fault.
Array offers(const ChannelFixture& fixture, const std::string& mfgr, Array records) {
    // The "usid" here differs from the records' "USID", and the ids expected below follow the
    // record: "u1" gives "n-u1".
    const Dictionary reply = fixture.getOffersForRecords(
        Array{Dictionary{{"mfgr", mfgr}, {"usid", "U"}}, std::move(records)});
    const auto result = reply.find(RemoteCaller::kResultKey);
    if (result == reply.end() || !result->second.isArray()) {
        ADD_FAILURE() << Value(reply).description();
        return {};
    }
    return *result->second.asArray();
}

std::vector<std::string> ids(const Array& messages) {
    std::vector<std::string> out;
    for (const Value& message : messages) {
        // A message without an id keeps its place as "?", so a comparison shows where it stood.
        out.push_back(message.find("id") ? message.find("id")->stringValue() : "?");
    }
    return out;
}

TEST(ChannelFixtureTest, OffersAreChosenByChannelTopicAndLastCheck) {
    const ChannelFixture fixture = smallFixture();
    const Dictionary data{{"FNAM", "Jo"}, {"USID", "u1"}};
    // 2005 and 2010 offers of DEMO "news"; the HALV offer of a topic with the same name and the
    // "tips" offer stay out.
    EXPECT_THAT(ids(offers(fixture, "DEMO", {recordEntry(data, "news", 0)})),
                ::testing::ElementsAre("n-old", "n-new", "n-u1"));
    // 1104537600 is the start of 2005 in UTC, and "n-old" is no longer new from that time on.
    EXPECT_THAT(ids(offers(fixture, "DEMO", {recordEntry(data, "news", 1104537600)})),
                ::testing::ElementsAre("n-new", "n-u1"));
    // 1262304000 is exactly the posted_time of "n-new", so an offer posted at the moment of the
    // last check is not sent again.
    EXPECT_THAT(ids(offers(fixture, "DEMO", {recordEntry(data, "news", 1262304000)})),
                ::testing::IsEmpty());
    EXPECT_THAT(ids(offers(fixture, "HALV", {recordEntry(data, "news", 0)})),
                ::testing::ElementsAre("h-1"));
    // An unknown channel is answered with an empty result, not a fault; offers() would report a
    // fault as a failure.
    EXPECT_THAT(ids(offers(fixture, "NONE", {recordEntry(data, "news", 0)})), ::testing::IsEmpty());
}

TEST(ChannelFixtureTest, MessagesCarryTheTopicAndTheRecordsFields) {
    const Array messages =
        offers(smallFixture(), "DEMO",
               {recordEntry({{"FNAM", "J\xc3\xb6 & Co"}, {"USID", "a/b c"}}, "news", 1200000000)});
    // 1200000000 falls in January 2008, after "n-old" and before "n-new". The second message is
    // the one whose id is built from the USID.
    ASSERT_EQ(messages.size(), 2u);
    // Compares the whole message, so an extra key fails too. In the address "a/b c" becomes
    // "a%2Fb%20c", and the two UTF-8 bytes of the o-umlaut become "%C3%B6".
    EXPECT_EQ(messages[0],
              Value(Dictionary{
                  {"id", "n-new"},
                  {"name", "news"},
                  {"title", "New news"},
                  {"url", "http://127.0.0.1:1234/pages/new.html?u=a%2Fb%20c&n=J%C3%B6%20%26%20Co"},
                  {"description", "Posted in 2010"},
                  {"offer", "New news"},
                  {"posted_time", 1262304000}}));
    // Outside the address the values are not escaped.
    EXPECT_EQ(messages[1].find("title")->stringValue(), "Welcome, J\xc3\xb6 & Co");
}

// Two offers match three records, which makes six candidates. The repeats of "n-new" for Bob and
// Cy are dropped, and so is Cy's "n-u1", because Ann has the same USID; three remain.
TEST(ChannelFixtureTest, OneMessagePerOfferAndRecordWithoutRepeatedIds) {
    const Array messages =
        offers(smallFixture(), "DEMO",
               {recordEntry({{"FNAM", "Ann"}, {"USID", "u1"}}, "news", 1200000000),
                recordEntry({{"FNAM", "Bob"}, {"USID", "u2"}}, "news", 1200000000),
                recordEntry({{"FNAM", "Cy"}, {"USID", "u1"}}, "news", 1200000000)});
    // "n-new" has the same id for every record and is answered once, filled from the first.
    EXPECT_THAT(ids(messages), ::testing::ElementsAre("n-new", "n-u1", "n-u2"));
    EXPECT_THAT(messages[0].find("url")->stringValue(), ::testing::HasSubstr("n=Ann"));
    // Bob's own USID gives this message a new id, so it is kept and filled from his record.
    EXPECT_EQ(messages[2].find("title")->stringValue(), "Welcome, Bob");
}

// A key listed in an offer's "nil_keys" is present in the message with a null value, which differs
// from being absent.
TEST(ChannelFixtureTest, NilKeysAreSentAsNil) {
    const Array messages = offers(smallFixture(), "DEMO", {recordEntry({}, "tips", 0)});
    ASSERT_EQ(messages.size(), 1u);
    // find() gives a null pointer for an absent key, so this has to hold before the value is read.
    ASSERT_NE(messages[0].find("url"), nullptr);
    EXPECT_TRUE(messages[0].find("url")->isNull());
    // The list itself is an instruction to the fixture and does not reach the client.
    EXPECT_EQ(messages[0].find("nil_keys"), nullptr);
}

TEST(ChannelFixtureTest, ServerAddressReplacesThePlaceholderEverywhere) {
    const ChannelFixture fixture = smallFixture();
    const Dictionary reply = fixture.getAllChannelsWithInfo(Array{Dictionary{}});
    const Value& channels = reply.at(RemoteCaller::kResultKey);
    // Stops the test here if the count is wrong, before the first channel is read by index.
    ASSERT_EQ(channels.asArray()->size(), 2u);
    EXPECT_EQ(channels.asArray()->at(0).find("channel_small_icon")->stringValue(),
              "http://127.0.0.1:1234/pages/demo-icon.png");
}

// One malformed call and the method it goes to. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct BadCall {
    const char* name;
    const char* method;
    Array params;
};

class ChannelFixtureBadCall : public ::testing::TestWithParam<BadCall> {};

// Sends the parameters to the method named in the row. A name that matches neither of the first
// two goes to getOffersForRecords, so a misspelt one would test the wrong method.
TEST_P(ChannelFixtureBadCall, IsAFault) {
    const ChannelFixture fixture = smallFixture();
    const std::string method = GetParam().method;
    const Dictionary reply =
        method == "getAllChannelsWithInfo" ? fixture.getAllChannelsWithInfo(GetParam().params)
        : method == "registerNewClient"    ? fixture.registerNewClient(GetParam().params)
                                           : fixture.getOffersForRecords(GetParam().params);
    // A fault replaces the result: the reply must not carry both.
    EXPECT_EQ(reply.count(RemoteCaller::kResultKey), 0u) << Value(reply).description();
    EXPECT_EQ(reply.at(RemoteCaller::kFaultCodeKey), Value(demo::kFaultBadParameters));
}

// Valid options for the rows whose error lies elsewhere, so that the fault cannot come from a
// lacking "mfgr".
const Dictionary kOptions{{"mfgr", "DEMO"}};

// The rows go from wrong parameter counts and types down to errors deep inside a record. The
// nested ones are otherwise well formed: "LastCheckAsText" has a topic and fails only because "0"
// is text, and "TopicMissing" has a numeric lastCheck.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ChannelFixtureBadCall,
    ::testing::Values(
        BadCall{"ChannelsWithoutOptions", "getAllChannelsWithInfo", {}},
        BadCall{"ChannelsWithText", "getAllChannelsWithInfo", {"options"}},
        BadCall{"OffersWithoutRecords", "getOffersForRecords", {kOptions}},
        BadCall{"OffersWithoutMfgr", "getOffersForRecords", {Dictionary{}, Array{}}},
        BadCall{"OffersRecordsNotArray", "getOffersForRecords", {kOptions, Dictionary{}}},
        BadCall{"RecordWithoutData",
                "getOffersForRecords",
                {kOptions, Array{Dictionary{{"topics", Array{}}}}}},
        BadCall{"RecordNotStruct", "getOffersForRecords", {kOptions, Array{"x"}}},
        BadCall{"LastCheckAsText",
                "getOffersForRecords",
                {kOptions, Array{Dictionary{{"data", Dictionary{}},
                                            {"topics", Array{Dictionary{{"topic", "news"},
                                                                        {"lastCheck", "0"}}}}}}}},
        BadCall{"TopicMissing",
                "getOffersForRecords",
                {kOptions, Array{Dictionary{{"data", Dictionary{}},
                                            {"topics", Array{Dictionary{{"lastCheck", 0}}}}}}}},
        BadCall{"RegisterTwoParams", "registerNewClient", {kOptions, "uuid"}},
        BadCall{"RegisterIdNotText", "registerNewClient", {kOptions, 5, "DEMO"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case gets past the checks of the ones before it. The last has a channels array and an offer
// with "mfgr" and "topic", so the reason has to name "posted_time".
TEST(ChannelFixtureTest, BadFixturesAreRefusedWithAReason) {
    const std::vector<std::pair<Value, std::string>> cases{
        {Value(Array{}), "not a dictionary"},
        {Value(Dictionary{}), "channels"},
        {Value(Dictionary{{"channels", Array{Dictionary{{"channel_title", "x"}}}}}), "mfgr"},
        {Value(Dictionary{{"channels", Array{}},
                          {"offers", Array{Dictionary{{"mfgr", "DEMO"}, {"topic", "t"}}}}}),
         "posted_time"},
    };
    for (const auto& [value, reason] : cases) {
        const auto fixture = ChannelFixture::fromValue(value);
        // An accepted fixture has no error to read, so the test stops here and prints the value
        // that got through.
        ASSERT_FALSE(fixture) << value.description();
        EXPECT_EQ(fixture.error().domain, ChannelFixture::kErrorDomain);
        EXPECT_THAT(fixture.error().message, ::testing::HasSubstr(reason));
    }
}

} // namespace
