// The demo channel server in-process: its HTTP side and its shutdown.

#include "tools/demo-channel-server/DemoChannelServer.h"

#include "core/channelservice/XmlRpcCaller.h"
#include "core/channelservice/XmlRpcValue.h"
#include "tests/support/DemoServer.h"

#include <curl/curl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace channelservice;

namespace {

using platform::Array;
using platform::Dictionary;
using std::chrono::steady_clock;

// Creates a server over the shared demo fixture and starts it before handing it over, so callers
// can use its addresses at once. A failed create becomes an exception, which gtest reports as a
// failure of the calling test.
std::unique_ptr<demo::DemoChannelServer> startServer(demo::Mode mode = demo::Mode::Normal,
                                                     int slowSeconds = 5) {
    demo::DemoChannelServer::Options options;
    options.fixture = channelservice::testing::DemoServer::defaultFixture();
    options.mode = mode;
    options.slowSeconds = slowSeconds;
    auto created = demo::DemoChannelServer::create(options);
    if (!created) {
        throw std::runtime_error(created.error().message);
    }
    std::unique_ptr<demo::DemoChannelServer> server = std::move(created).value();
    server->start();
    return server;
}

struct HttpAnswer {
    // Stays 0 when the transfer itself fails, since it is filled in only after CURLE_OK; a check
    // for 200 or 404 then fails too.
    long status = 0;
    std::string body;
    std::string contentType;
};

// Sends a GET when postBody is null and a POST otherwise. An empty but non-null body is still a
// POST.
HttpAnswer httpRequest(const std::string& url, const std::string* postBody) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (postBody != nullptr) {
        // curl keeps this pointer and does not copy the text, so postBody must live until
        // curl_easy_perform has returned.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    // Without this curl would fold /pages/../channels.plist into /channels.plist before sending,
    // and the server would not see the dot segments.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // The unary plus turns the captureless lambda into a plain function pointer, which the
    // variadic curl_easy_setopt needs.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            // A smaller count than the one received would make curl abort the transfer with a
            // write error.
            return size * count;
        });
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        char* type = nullptr;
        // The string belongs to the handle, so it is copied before the cleanup; it is null when
        // the answer has no Content-Type header.
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        answer.contentType = type != nullptr ? type : "";
    }
    curl_easy_cleanup(curl);
    return answer;
}

HttpAnswer httpGet(const std::string& url) {
    return httpRequest(url, nullptr);
}

HttpAnswer httpPost(const std::string& url, const std::string& body) {
    return httpRequest(url, &body);
}

TEST(DemoChannelServerTest, ServesPagesOfItsPagesFolderOnly) {
    const auto server = startServer();
    const HttpAnswer page = httpGet(server->address() + "/pages/welcome.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, ::testing::HasSubstr("welcome"));
    EXPECT_THAT(page.contentType, ::testing::StartsWith("text/html"));

    // In order: a file that is not there, a climb out of the folder in plain and in
    // percent-encoded form, the folder itself, a path outside it, and the root.
    for (const char* path : {"/pages/missing.html", "/pages/../channels.plist",
                             "/pages/%2e%2e/channels.plist", "/pages/", "/channels.plist", "/"}) {
        EXPECT_EQ(httpGet(server->address() + path).status, 404) << path;
    }
    EXPECT_EQ(httpGet(server->rpcUrl(false)).status, 405);
}

TEST(DemoChannelServerTest, CallsItCannotReadAreFaultsAndRecorded) {
    const auto server = startServer();
    const std::vector<std::string> bodies{
        "not xml at all",
        // xmlrpc-c's parser would crash on this <i8>.
        "<?xml version=\"1.0\"?><methodCall><methodName>getAllChannelsWithInfo</methodName>"
        "<params><param><value><i8>12a</i8></value></param></params></methodCall>",
    };
    for (const std::string& body : bodies) {
        const HttpAnswer answer = httpPost(server->rpcUrl(true), body);
        // An unreadable body is still answered with 200 at the HTTP level; the failure is reported
        // by the XML-RPC fault inside.
        EXPECT_EQ(answer.status, 200);
        const Dictionary reply = XmlRpcValue::replyFromResponseXml(answer.body);
        EXPECT_EQ(reply.count(RemoteCaller::kFaultCodeKey), 1u) << answer.body;
    }
    const Array calls = server->calls();
    ASSERT_EQ(calls.size(), bodies.size());
    for (const platform::Value& call : calls) {
        // No method name is recorded, even for the second body, whose methodName element is well
        // formed.
        EXPECT_EQ(call.find("method")->stringValue(), "");
        EXPECT_EQ(call.find("debug")->stringValue(), "1");
    }
    // Still serving.
    XmlRpcCaller caller(std::chrono::seconds(5));
    EXPECT_EQ(
        caller.invoke(server->rpcUrl(false), "registerNewClient", Array{Dictionary{}, "id", "DEMO"})
            .count(RemoteCaller::kResultKey),
        1u);
}

TEST(DemoChannelServerTest, NumbersTheConnectionsThatCarryCalls) {
    const auto server = startServer();
    const auto numbers = [&] {
        std::vector<long long> found;
        for (const platform::Value& call : server->calls()) {
            found.push_back(call.find("connection")->integerValue());
        }
        return found;
    };
    // Each control call comes on a connection of its own, and is not counted.
    const auto counted = [&] {
        const Dictionary reply = XmlRpcCaller(std::chrono::seconds(5))
                                     .invoke(server->rpcUrl(false), "demo.connectionCount", {});
        return reply.at(RemoteCaller::kResultKey).integerValue();
    };
    const auto call = [&](XmlRpcCaller& caller) {
        caller.invoke(server->rpcUrl(false), "getAllChannelsWithInfo", Array{Dictionary{}});
    };

    XmlRpcCaller first(std::chrono::seconds(5));
    XmlRpcCaller second(std::chrono::seconds(5));
    call(first);
    call(first);
    call(second);
    call(first);
    // A curl handle of its own for this request, so a connection of its own.
    httpPost(server->rpcUrl(false), "not xml at all");
    // The first caller keeps its connection between calls and gets 1 each time, the second gets 2,
    // and the plain post gets 3. The post counts although its body cannot be read as a call.
    EXPECT_EQ(numbers(), (std::vector<long long>{1, 1, 2, 1, 3}));
    EXPECT_EQ(counted(), 3);
    EXPECT_EQ(counted(), 3);

    // Cleared, the numbers start again, also for a connection that stayed open.
    const Dictionary cleared = XmlRpcCaller(std::chrono::seconds(5))
                                   .invoke(server->rpcUrl(false), "demo.clearCallLog", {});
    ASSERT_EQ(cleared.at(RemoteCaller::kResultKey), platform::Value(true));
    EXPECT_EQ(counted(), 0);
    // The second caller now goes first and gets 1. Had the old numbers been kept, the log would
    // read 2, 1, 2.
    call(second);
    call(first);
    call(second);
    EXPECT_EQ(numbers(), (std::vector<long long>{1, 2, 1}));
    EXPECT_EQ(counted(), 2);
}

TEST(DemoChannelServerTest, StopCutsASlowReplyShort) {
    // The 60 second delay and the caller's 30 second timeout both lie far beyond the 5 second
    // limits below, so a quick end has to come from the shutdown.
    auto server = startServer(demo::Mode::Slow, 60);
    // The address is copied into the task, because server is reset in this thread while the call
    // is still running.
    auto call = std::async(std::launch::async, [url = server->rpcUrl(false)] {
        XmlRpcCaller caller(std::chrono::seconds(30));
        return caller.invoke(url, "getAllChannelsWithInfo", Array{Dictionary{}});
    });
    // Until the call has arrived.
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (server->calls().empty() && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server->calls().size(), 1u);

    const auto stopping = steady_clock::now();
    // Destroying the server is the shutdown under test, and the time measured covers the whole
    // destructor.
    server.reset();
    EXPECT_LT(steady_clock::now() - stopping, std::chrono::seconds(5));
    ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Dictionary reply = call.get();
    EXPECT_EQ(reply.count(RemoteCaller::kResultKey), 0u);
    // The caller must see a broken transfer, and not take the cut reply for a result.
    EXPECT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u);
}

} // namespace
