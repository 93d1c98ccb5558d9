// CurlXmlTransport against a loopback server that answers every request with one fixed reply.

#include "core/channelservice/CurlXmlTransport.h"

#include "tests/support/FixedReplyServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#include <xmlrpc-c/girerr.hpp>

using namespace channelservice;

namespace {

using channelservice::testing::FixedReplyServer;

// Given to each transport below as its response limit. The expected messages spell it out as "4096
// bytes", so a new value needs new text there too.
constexpr std::size_t kLimit = 4096;

// The response, or "error: REASON".
std::string exchange(CurlXmlTransport& transport, xmlrpc_c::carriageParm* carriage) {
    // Starts non-empty so that both results mean something: a success must replace this text, not
    // add to it, and a failure must clear it before the exception leaves call().
    std::string response = "left over";
    try {
        transport.call(carriage, "<?xml version=\"1.0\"?><methodCall/>", &response);
        return response;
    } catch (const girerr::error& e) {
        EXPECT_EQ(response, "") << "a failed call leaves no part of a response";
        return std::string("error: ") + e.what();
    }
}

struct Reply {
    const char* name;
    std::string body;
    FixedReplyServer::Length length;
    int status;
    const char* outcome; // the response itself when empty
};

class CurlXmlTransportReply : public ::testing::TestWithParam<Reply> {};

TEST_P(CurlXmlTransportReply, GivesTheBodyOrTheReason) {
    const Reply& reply = GetParam();
    FixedReplyServer server(reply.body, reply.length, reply.status);
    CurlXmlTransport transport(std::chrono::seconds(5), kLimit);
    CurlXmlTransport::Carriage carriage(server.address() + "/RPC2");
    const std::string outcome = exchange(transport, &carriage);
    // The outcome column doubles as a switch. When it is empty the call must succeed and return
    // the body unchanged, which for the "Empty" row is an empty response. Otherwise it is the
    // start of the error text, so the message may go on after it.
    if (*reply.outcome == '\0') {
        EXPECT_EQ(outcome, reply.body);
    } else {
        EXPECT_THAT(outcome, ::testing::StartsWith(reply.outcome));
    }
    // One request exactly: neither a refused body nor an HTTP error makes the transport try again.
    EXPECT_EQ(server.requests(), 1);
}

// The limit itself is still allowed: 4096 bytes pass and 4097 are refused. The unannounced
// oversized body is 64 times the limit, 262144 bytes, so there is far more to come when the limit
// is crossed. The two HTTP error rows are well within the limit and fail on their status alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, CurlXmlTransportReply,
    ::testing::Values(
        Reply{"AtTheLimit", std::string(kLimit, 'x'), FixedReplyServer::Length::Announced, 200, ""},
        Reply{"AtTheLimitUnannounced", std::string(kLimit, 'x'),
              FixedReplyServer::Length::Unannounced, 200, ""},
        Reply{"Empty", "", FixedReplyServer::Length::Announced, 200, ""},
        // Refused from its announced length, before the body.
        Reply{"AnnouncedOverTheLimit", std::string(kLimit + 1, 'x'),
              FixedReplyServer::Length::Announced, 200, "error: response larger than 4096 bytes"},
        // Cut off as the body arrives.
        Reply{"UnannouncedOverTheLimit", std::string(64 * kLimit, 'x'),
              FixedReplyServer::Length::Unannounced, 200, "error: response larger than 4096 bytes"},
        Reply{"ServerError", "<methodResponse/>", FixedReplyServer::Length::Announced, 500,
              "error: HTTP status 500, not 200"},
        Reply{"NotFound", "", FixedReplyServer::Length::Announced, 404,
              "error: HTTP status 404, not 200"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlXmlTransport, CarriesHttpOnly) {
    CurlXmlTransport transport(std::chrono::seconds(5), kLimit);
    // Had one of these been fetched, exchange() would return its content, which would not start
    // with "error: ".
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "dict://127.0.0.1/x"}) {
        CurlXmlTransport::Carriage carriage(url);
        EXPECT_THAT(exchange(transport, &carriage), ::testing::StartsWith("error: "));
    }
    // Another kind of carriage names no URL.
    struct Foreign : xmlrpc_c::carriageParm {};
    // Neither a carriage of a foreign type nor a null pointer can give a URL. Both must end in
    // girerr::error, the one exception exchange() catches; another type would escape and fail the
    // test.
    Foreign foreign;
    EXPECT_THAT(exchange(transport, &foreign), ::testing::StartsWith("error: "));
    EXPECT_THAT(exchange(transport, nullptr), ::testing::StartsWith("error: "));
}

TEST(CurlXmlTransport, ServesOneCallAfterAnother) {
    // Each reply of this server ends its connection: the next call opens another and the
    // transport stays usable after a refused reply.
    FixedReplyServer server(std::string(kLimit + 1, 'x'), FixedReplyServer::Length::Unannounced);
    FixedReplyServer small("<methodResponse/>");
    CurlXmlTransport transport(std::chrono::seconds(5), kLimit);
    CurlXmlTransport::Carriage large(server.address() + "/RPC2");
    CurlXmlTransport::Carriage fine(small.address() + "/RPC2");
    // Refused and accepted replies alternate on one transport, so from the second round on a large
    // reply also follows a good one. The counts at the end show that no call was repeated or
    // skipped: three rounds, three requests at each server.
    for (int round = 0; round < 3; ++round) {
        EXPECT_THAT(exchange(transport, &large), ::testing::StartsWith("error: response larger"));
        EXPECT_EQ(exchange(transport, &fine), "<methodResponse/>");
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(small.requests(), 3);
}

} // namespace
