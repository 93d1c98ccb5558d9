// XmlRpcCaller against the demo channel server, run as a child process on a free port.

#include "core/channelservice/XmlRpcCaller.h"

#include "core/channelservice/XmlRpcValue.h"
#include "platform/PropertyList.h"
#include "tests/support/DemoServer.h"
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <xmlrpc-c/xml.hpp>

using namespace channelservice;

namespace {

using channelservice::testing::DemoServer;
using platform::Array;
using platform::Dictionary;
using platform::Value;

// The first parameter of most calls here. The demo server logs parameters as received, so tests
// compare this same dictionary with the log.
const Dictionary kOptions{{"lang", "EN"}, {"plat", "Mac"}, {"usid", "0C6E-TEST"}};

// Looks for the key, not at its value, so a reply whose result is null still counts as a result.
// Faults and transport errors are told apart by their own keys.
bool hasResult(const Dictionary& reply) {
    return reply.count(RemoteCaller::kResultKey) != 0;
}

// Text of the whole reply for failure messages, so that a failed check also shows the fault or
// transport error that came instead.
std::string describe(const Dictionary& reply) {
    return Value(reply).description();
}

// A port of 127.0.0.1 on which nothing listens (bound, then closed).
std::uint16_t closedPort() {
    // The zeroed address leaves the port at 0, which makes the system choose a free one.
    // getsockname() then reads back the choice, in network byte order, hence ntohs() at the end.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// GoogleTest builds a new fixture for each test, so the call log, the server mode and the
// connection numbers start afresh. The caller is declared after the server and is therefore
// destroyed first, while the server still exists.
class XmlRpcCallerTest : public ::testing::Test {
protected:
    DemoServer server;
    XmlRpcCaller caller{std::chrono::seconds(10)};
};

// Goes down from the reply through the channel to its topic, checking a string, a completed URL,
// an integer and an array on the way, so nested values of several types are seen to survive
// decoding.
TEST_F(XmlRpcCallerTest, ChannelListArrivesWithTheServersAddressFilledIn) {
    const Dictionary reply =
        caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    ASSERT_TRUE(hasResult(reply)) << describe(reply);
    const Value& channels = reply.at(RemoteCaller::kResultKey);
    ASSERT_TRUE(channels.isArray());
    // An ASSERT, because at(0) on the next line needs an element to be there.
    ASSERT_EQ(channels.asArray()->size(), 2u);
    const Value& demo = channels.asArray()->at(0);
    EXPECT_EQ(demo.find("mfgr")->stringValue(), "DEMO");
    // The expected URL is put together from the running server's address, since the port differs
    // from run to run.
    EXPECT_EQ(demo.find("channel_small_icon")->stringValue(),
              server.address() + "/pages/demo-icon.png");
    const Value& topic = demo.find("topics")->asArray()->at(0);
    EXPECT_EQ(topic.find("topic_autosub")->integerValue(), 1);
    EXPECT_EQ(*topic.find("fields"), Value(Array{"FNAM", "USID"}));
}

TEST_F(XmlRpcCallerTest, CallLogHoldsMethodParametersAndDebugFlag) {
    // One record with a struct in a struct and an array of structs, so the later comparison with
    // the log covers nested parameters and not just flat ones.
    const Array records{
        Dictionary{{"data", Dictionary{{"FNAM", "Jo"}, {"USID", "u1"}}},
                   {"topics", Array{Dictionary{{"topic", "news"}, {"lastCheck", 1200000000}}}}}};
    Dictionary offerOptions = kOptions;
    offerOptions["mfgr"] = "DEMO";
    // The argument of rpcUrl() sets the debug flag in the URL: true is logged as "1" here, false
    // as "0" in the next call. The log holds it as a string, not as a number.
    ASSERT_TRUE(hasResult(
        caller.invoke(server.rpcUrl(true), "getOffersForRecords", Array{offerOptions, records})));
    ASSERT_TRUE(hasResult(caller.invoke(server.rpcUrl(false), "registerNewClient",
                                        Array{kOptions, "0C6E-TEST", "HALV"})));

    const Array calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].find("method")->stringValue(), "getOffersForRecords");
    EXPECT_EQ(calls[0].find("debug")->stringValue(), "1");
    // Whole arrays are compared, so a lost, added, reordered or retyped parameter fails the test.
    EXPECT_EQ(*calls[0].find("params"), Value(Array{offerOptions, records}));
    EXPECT_EQ(calls[1].find("method")->stringValue(), "registerNewClient");
    EXPECT_EQ(calls[1].find("debug")->stringValue(), "0");
    EXPECT_EQ(calls[1].find("query")->stringValue(), "debug=0");
    EXPECT_EQ(*calls[1].find("params"), Value(Array{kOptions, "0C6E-TEST", "HALV"}));
}

TEST_F(XmlRpcCallerTest, OrderedStructArrivesInItsOrder) {
    // The order is deliberately not alphabetical: sorted names would be ctry, lang, sess, usid, so
    // sending them sorted would show up in memberOrder.
    const OrderedStruct options{
        {"usid", "0C6E-TEST"}, {"lang", "EN"}, {"ctry", "DE"}, {"sess", "L1"}};
    const Dictionary reply = caller.invokeWithOrderedStruct(server.rpcUrl(), "registerNewClient",
                                                            options, Array{"0C6E-TEST", "DEMO"});
    ASSERT_TRUE(hasResult(reply)) << describe(reply);
    const Array calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Two separate checks are needed. memberOrder gives the names as they stood in the request,
    // while the params below compare the content as a Dictionary, and show that the struct goes
    // first, ahead of the other parameters.
    EXPECT_EQ(*calls[0].find("memberOrder"), Value(Array{"usid", "lang", "ctry", "sess"}));
    EXPECT_EQ(*calls[0].find("params"),
              Value(Array{
                  Dictionary{{"usid", "0C6E-TEST"}, {"lang", "EN"}, {"ctry", "DE"}, {"sess", "L1"}},
                  "0C6E-TEST", "DEMO"}));
}

TEST_F(XmlRpcCallerTest, NilMembersOfAReplyAreNull) {
    // An empty data struct and a lastCheck of 0 are themselves edge cases of the request; the
    // first message that comes back for this topic has a nil url.
    const Array records{
        Dictionary{{"data", Dictionary{}},
                   {"topics", Array{Dictionary{{"topic", "tips"}, {"lastCheck", 0}}}}}};
    const Dictionary reply = caller.invoke(server.rpcUrl(), "getOffersForRecords",
                                           Array{Dictionary{{"mfgr", "DEMO"}}, records});
    ASSERT_TRUE(hasResult(reply)) << describe(reply);
    const Value& message = reply.at(RemoteCaller::kResultKey).asArray()->at(0);
    // find() gives a null pointer for a missing member. Checking that first separates a member
    // that is absent from one that is present and holds null, and keeps the dereference below
    // valid.
    ASSERT_NE(message.find("url"), nullptr);
    EXPECT_TRUE(message.find("url")->isNull());
    EXPECT_EQ(message.find("id")->stringValue(), "t-1");
}

TEST_F(XmlRpcCallerTest, FaultsGiveCodeAndTextButNoResult) {
    struct Case {
        const char* method;
        Array params;
        int code;
    };
    // An unknown method name gives -506. Parameters that do not fit give -501, whether one is
    // missing (getOffersForRecords without its records) or one has the wrong type (the number 7
    // where a string is sent elsewhere).
    const std::vector<Case> cases{
        {"noSuchMethod", {kOptions}, -506},
        {"getOffersForRecords", {kOptions}, -501},
        {"registerNewClient", {kOptions, 7, "DEMO"}, -501},
    };
    // A fault is an outcome of its own: code and text are present, while the result key and the
    // transport error key are both absent. Code that reads replies can rely on telling the three
    // apart by key.
    for (const Case& c : cases) {
        const Dictionary reply = caller.invoke(server.rpcUrl(), c.method, c.params);
        EXPECT_FALSE(hasResult(reply)) << c.method;
        EXPECT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 0u) << describe(reply);
        EXPECT_EQ(reply.at(RemoteCaller::kFaultCodeKey), Value(c.code)) << describe(reply);
        EXPECT_FALSE(reply.at(RemoteCaller::kFaultStringKey).stringValue().empty());
    }

    // In this mode a call that otherwise succeeds is answered with fault code 1, so the fault does
    // not depend on a mistake in the request.
    ASSERT_TRUE(server.setMode("fault"));
    const Dictionary reply =
        caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_FALSE(hasResult(reply));
    EXPECT_EQ(reply.at(RemoteCaller::kFaultCodeKey), Value(1)) << describe(reply);
    // The call is still recorded.
    EXPECT_EQ(server.methods().back(), "getAllChannelsWithInfo");
}

TEST_F(XmlRpcCallerTest, UnusableAnswersAreTransportErrors) {
    // A body that is not XML-RPC, with HTTP 200.
    ASSERT_TRUE(server.setMode("malformed"));
    // HTTP 200 alone does not make a result. The body is still parsed, and the failure is reported
    // under the transport error key with a text that names XML-RPC.
    Dictionary reply = caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_FALSE(hasResult(reply));
    EXPECT_THAT(reply.at(RemoteCaller::kTransportErrorKey).stringValue(),
                ::testing::HasSubstr("XML-RPC"));
    // A mode stays in force until it is set again, so it must be reset here; otherwise the last
    // call of this test, which expects a result, would get the malformed body.
    ASSERT_TRUE(server.setMode("normal"));

    // HTTP 404 from a wrong path.
    reply = caller.invoke(server.address() + "/RPC2", "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u) << describe(reply);
    EXPECT_FALSE(hasResult(reply));

    // The same caller still works afterwards.
    reply = caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_TRUE(hasResult(reply)) << describe(reply);
}

// The connection numbers of the recorded calls, in order.
std::vector<long long> connectionsOf(const DemoServer& server) {
    // Reads the connection number stored with each logged call. Equal numbers mean that the calls
    // shared a connection; a higher one means that another was opened in between.
    std::vector<long long> numbers;
    for (const Value& call : server.calls()) {
        numbers.push_back(call.find("connection")->integerValue());
    }
    return numbers;
}

TEST_F(XmlRpcCallerTest, CallsShareOneConnectionUntilTheServerEndsIt) {
    // A result, a fault and a body that is not XML-RPC all come with HTTP 200: the server
    // keeps the connection, and so does the caller.
    EXPECT_TRUE(hasResult(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions})));
    // A fault for an unknown method is also logged, so this call accounts for the second entry in
    // the list of connections below.
    EXPECT_EQ(
        caller.invoke(server.rpcUrl(true), "noSuchMethod", {}).count(RemoteCaller::kFaultCodeKey),
        1u);
    ASSERT_TRUE(server.setMode("malformed"));
    EXPECT_EQ(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions})
                  .count(RemoteCaller::kTransportErrorKey),
              1u);
    ASSERT_TRUE(server.setMode("normal"));
    EXPECT_TRUE(hasResult(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions})));
    // Four calls, four entries, all on connection 1: neither a fault nor an unreadable body made
    // the caller drop it.
    EXPECT_EQ(connectionsOf(server), (std::vector<long long>{1, 1, 1, 1}));

    // The server closes the connection after an HTTP error; the next call opens another.
    EXPECT_EQ(caller.invoke(server.address() + "/RPC2", "getAllChannelsWithInfo", {kOptions})
                  .count(RemoteCaller::kTransportErrorKey),
              1u);
    EXPECT_TRUE(hasResult(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions})));
    // Six calls have been made but five are logged: the request to the wrong path leaves no entry.
    // It still shows in the numbers, because the call after it arrives on connection 2.
    EXPECT_EQ(connectionsOf(server), (std::vector<long long>{1, 1, 1, 1, 2}));
    // Counts connections rather than calls. Two in total means that the wrong-path request itself
    // went over connection 1 and that the call after it opened the second.
    EXPECT_EQ(server.connections(), 2);
}

// The caller still holds a connection that the server has since ended. The loss must stay
// invisible: the second call has to return a result, not a transport error. The sleep of 2.5 s is
// well over the server's idle limit of one second, so a slow machine does not upset the test.
TEST_F(XmlRpcCallerTest, ACallAfterTheServerDroppedTheIdleConnectionIsAnswered) {
    ASSERT_TRUE(hasResult(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions})));
    // The demo server closes a connection that stays idle for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const Dictionary reply = caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", {kOptions});
    EXPECT_TRUE(hasResult(reply)) << describe(reply);
}

TEST_F(XmlRpcCallerTest, SlowServerIsAbandonedAfterTheTimeout) {
    // The server answers only after 20 s. A reply with a result would mean the caller waited
    // for it; a time-out error means it gave up at its own limit. No clock is read here: the
    // outcome itself tells which happened.
    ASSERT_TRUE(server.setMode("slow", 20));
    // A caller of its own, because the fixture's waits up to 10 s. With 1 s against a delay of 20
    // s the two outcomes lie far apart.
    XmlRpcCaller quick(std::chrono::seconds(1));
    Dictionary reply = quick.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_FALSE(hasResult(reply));
    ASSERT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u) << describe(reply);
    // Accepts either a message that names the limit in milliseconds (1 s gives "within 1000 ms")
    // or another time-out wording. "imeout" leaves out its first letter to match both "Timeout"
    // and "timeout".
    EXPECT_THAT(reply.at(RemoteCaller::kTransportErrorKey).stringValue(),
                ::testing::AnyOf(::testing::HasSubstr("within 1000 ms"),
                                 ::testing::HasSubstr("imeout"), ::testing::HasSubstr("timed out")))
        << describe(reply);
    // The call reached the server: it was abandoned, not refused.
    EXPECT_EQ(server.methods().back(), "getAllChannelsWithInfo");

    // A server slower than nothing but within the time-out is waited for.
    ASSERT_TRUE(server.setMode("slow", 1));
    // The counterpart: a delay of 1 s under a limit of 5 s must end in a result, so a caller that
    // gave up on any delay would fail here.
    XmlRpcCaller patient(std::chrono::seconds(5));
    reply = patient.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_TRUE(hasResult(reply)) << describe(reply);
}

// Pins the default of 60 s and shows that fractions of a second are kept: 1500 ms does not become
// 1 s or 2 s.
TEST(XmlRpcCallerBasics, TimeoutSetting) {
    EXPECT_EQ(XmlRpcCaller().timeout(), std::chrono::seconds(60));
    EXPECT_EQ(XmlRpcCaller(std::chrono::milliseconds(1500)).timeout(),
              std::chrono::milliseconds(1500));
    // Zero and negative limits are not taken literally, as "at once" or "no limit", but replaced
    // by the default of 60 s.
    EXPECT_EQ(XmlRpcCaller(std::chrono::seconds(0)).timeout(), std::chrono::seconds(60));
    EXPECT_EQ(XmlRpcCaller(std::chrono::seconds(-5)).timeout(), std::chrono::seconds(60));
}

TEST(XmlRpcCallerBasics, NoServerIsATransportError) {
    XmlRpcCaller caller(std::chrono::seconds(5));
    // Everything but the port is as in a normal call, so the missing listener is the one reason
    // left for the failure.
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) +
                            std::string(DemoServer::kRpcPath) + "?debug=0";
    const Dictionary reply = caller.invoke(url, "getAllChannelsWithInfo", Array{kOptions});
    EXPECT_FALSE(hasResult(reply));
    ASSERT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u) << describe(reply);
    // Refused at once, not waited out: the error is the connection's, not the time limit's.
    EXPECT_THAT(reply.at(RemoteCaller::kTransportErrorKey).stringValue(),
                ::testing::Not(::testing::HasSubstr("within 5000 ms")))
        << describe(reply);
}

TEST(XmlRpcCallerBasics, ParameterThatCannotBeSentIsRefusedBeforeAnyTraffic) {
    DemoServer server;
    XmlRpcCaller caller(std::chrono::seconds(5));
    // The byte 0xff cannot occur in UTF-8, so the second parameter has no XML form. The error
    // counts parameters from one, which makes this "parameter 2".
    const Dictionary reply =
        caller.invoke(server.rpcUrl(), "registerNewClient", Array{kOptions, "bad \xff", "DEMO"});
    EXPECT_THAT(reply.at(RemoteCaller::kTransportErrorKey).stringValue(),
                ::testing::HasSubstr("parameter 2"));
    // A server is running and would have logged the call, so the empty log shows that the
    // parameters are encoded before anything is sent.
    EXPECT_TRUE(server.calls().empty());
}

TEST(XmlRpcCallerBasics, ChannelListLargerThanTheLibraryDefaultArrives) {
    constexpr int kChannels = 5000;
    Array channels;
    // Codes and titles carry the index, so the final comparison would also notice channels that
    // were swapped, repeated or lost.
    for (int i = 0; i < kChannels; ++i) {
        const std::string code = "M" + std::to_string(i);
        Dictionary topic;
        topic["topic"] = "news";
        topic["topic_title"] = "News";
        topic["frequency"] = 86400;
        topic["fields"] = Array{"FNAM"};
        Dictionary channel;
        channel["mfgr"] = code;
        channel["channel_title"] = "Channel number " + std::to_string(i);
        channel["channel_filter"] = "(eq (field \"MFGR\") \"" + code + "\")";
        channel["topics"] = Array{Value(std::move(topic))};
        channels.emplace_back(std::move(channel));
    }
    // The reply is several times xmlrpc-c's default limit of 512 KiB.
    std::string replyXml;
    // Encodes the same list locally, as a response document, to learn how large the reply will be.
    // The server's own reply is not measured.
    xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(*XmlRpcValue::toXmlRpc(Value(channels))),
                                    &replyXml);
    // Guards the test itself: with fewer or smaller channels the reply might fit the default limit
    // and the test would pass without proving anything. The bound is 2097152 bytes, four times 512
    // KiB.
    ASSERT_GT(replyXml.size(), 4u * 512 * 1024);

    // Declared before the server so that the directory outlives it. The server takes its channels
    // from the property list written here, and the path must be in the options before the server
    // is constructed.
    platform::testing::TempDir dir;
    const auto fixture = dir / "large.plist";
    ASSERT_TRUE(
        platform::PropertyList::writeFile(fixture, Value(Dictionary{{"channels", channels}})));
    DemoServer::Options options;
    options.fixture = fixture;
    DemoServer server(options);
    XmlRpcCaller caller(std::chrono::seconds(60));
    const Dictionary reply =
        caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    // The description of the complete reply could run to megabytes, so the failure message is cut
    // to its first 500 characters.
    ASSERT_TRUE(hasResult(reply)) << describe(reply).substr(0, 500);
    EXPECT_EQ(reply.at(RemoteCaller::kResultKey), Value(channels));
}

TEST(DemoServerTest, StopsCleanlyOnSigterm) {
    DemoServer server;
    XmlRpcCaller caller(std::chrono::seconds(5));
    ASSERT_TRUE(
        hasResult(caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions})));
    // stop() returns a status in the form used by waitpid(). WEXITSTATUS has a meaning only if the
    // process ended by itself, so WIFEXITED is asserted first; a process killed by the signal
    // would fail there.
    const int status = server.stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DemoServerTest, CallLogCanBeCleared) {
    DemoServer server;
    XmlRpcCaller caller(std::chrono::seconds(5));
    caller.invoke(server.rpcUrl(), "getAllChannelsWithInfo", Array{kOptions});
    // Shows that the log was not empty before it is cleared; without this the last check could
    // pass although the first call was never recorded.
    ASSERT_EQ(server.methods(), std::vector<std::string>{"getAllChannelsWithInfo"});
    ASSERT_TRUE(server.clearCalls());
    caller.invoke(server.rpcUrl(true), "registerNewClient", Array{kOptions, "id", "DEMO"});
    // Control calls are not recorded.
    EXPECT_EQ(server.methods(), std::vector<std::string>{"registerNewClient"});
}

} // namespace
