/*
 * Checks address screening first, then real transfers against a loopback HTTP server that each
 * networked test starts for itself. Answers are registered under a path before the request, and
 * get blocks until it returns a Result with an outcome, a body, a status and an error text. The
 * tests pin down which outcome each kind of ending gives, since callers branch on it rather than
 * on the HTTP status.
 */
#include "navigator/workflow/FwlURLLoader.h"

#include "tests/support/navigator/LoopbackHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace navigator;

namespace {

using fwltest::LoopbackHTTPServer;
using Outcome = FwlURLLoader::Outcome;

TEST(FwlURLLoaderTest, FetchableAddresses) {
    // An address has to be complete and already escaped: "a%20b" passes, while a raw space, a
    // quote, angle brackets or the two UTF-8 bytes of an accented letter are refused. A scheme
    // without a host is refused too.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8123/dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61&LG2=en", true},
        {"https://updates.example/a%20b", true},
        {"http://h/a b", false},
        {"http://h/\"quoted\"", false},
        {"http://h/<x>", false},
        {"http://h/caf\xc3\xa9", false},
        {"file:///etc/passwd", false},
        {"ftp://h/list", false},
        {"/relative/path", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [url, fetchable] : cases) {
        EXPECT_EQ(FwlURLLoader::isFetchableURL(url), fetchable) << url;
    }
}

TEST(FwlURLLoaderTest, BodyWhateverTheStatus) {
    LoopbackHTTPServer server;
    server.answer("/list", "[A;MacI10]\nk=v\n");
    server.answer("/missing", LoopbackHTTPServer::Answer::withStatus(404, "not here"));
    server.answer("/empty", "");

    const auto ok = FwlURLLoader::get(server.url("/list"));
    EXPECT_EQ(ok.outcome, Outcome::kBody);
    EXPECT_EQ(ok.body, "[A;MacI10]\nk=v\n");
    EXPECT_EQ(ok.httpStatus, 200);
    // A 404 still counts as a body, so a caller that cares about success has to look at httpStatus
    // as well.
    const auto notFound = FwlURLLoader::get(server.url("/missing"));
    EXPECT_EQ(notFound.outcome, Outcome::kBody);
    EXPECT_EQ(notFound.body, "not here");
    EXPECT_EQ(notFound.httpStatus, 404);
    const auto empty = FwlURLLoader::get(server.url("/empty"));
    EXPECT_EQ(empty.outcome, Outcome::kBody);
    EXPECT_EQ(empty.body, "");
}

TEST(FwlURLLoaderTest, RedirectsFollowedOnlyToHTTP) {
    LoopbackHTTPServer server;
    server.answer("/target", "moved body");
    server.answer("/moved", LoopbackHTTPServer::Answer::redirect(server.url("/target")));
    server.answer("/to-file", LoopbackHTTPServer::Answer::redirect("file:///etc/hostname"));

    const auto followed = FwlURLLoader::get(server.url("/moved"));
    EXPECT_EQ(followed.outcome, Outcome::kBody);
    EXPECT_EQ(followed.body, "moved body");
    // The first request is plain HTTP and passes, so the refusal here concerns the redirect target
    // alone.
    EXPECT_EQ(FwlURLLoader::get(server.url("/to-file")).outcome, Outcome::kTransferError);
}

TEST(FwlURLLoaderTest, BodyBound) {
    LoopbackHTTPServer server;
    server.answer("/exact", std::string(4096, 'x'));
    server.answer("/over", std::string(4097, 'x'));
    // Sent in chunks, without a length.
    server.answer("/chunked-over", LoopbackHTTPServer::Answer::slowly(std::string(4097, 'y')));
    // get blocks this thread, so the slow answer has to be released before it is requested.
    server.release();

    FwlURLLoader::Options options;
    // The bound is inclusive: 4096 bytes are delivered, 4097 are refused.
    options.bodyLimit = 4096;
    const auto exact = FwlURLLoader::get(server.url("/exact"), options);
    EXPECT_EQ(exact.outcome, Outcome::kBody);
    EXPECT_EQ(exact.body.size(), 4096u);
    EXPECT_EQ(FwlURLLoader::get(server.url("/over"), options).outcome, Outcome::kTooLarge);
    // With no length announced, the excess can only show while the bytes are being counted.
    EXPECT_EQ(FwlURLLoader::get(server.url("/chunked-over"), options).outcome, Outcome::kTooLarge);

    // The standard bound refuses a body just beyond 16 MiB.
    server.answer("/huge", std::string(FwlURLLoader::kDefaultBodyLimit + 1, 'z'));
    const auto huge = FwlURLLoader::get(server.url("/huge"));
    EXPECT_EQ(huge.outcome, Outcome::kTooLarge);
    // An oversized answer leaves no partial body behind.
    EXPECT_TRUE(huge.body.empty());
}

TEST(FwlURLLoaderTest, TransferErrors) {
    int closedPort = 0;
    {
        LoopbackHTTPServer gone;
        // The port is kept past the server's lifetime, so the connection below finds no listener.
        closedPort = gone.port();
    }
    const auto refused =
        FwlURLLoader::get("http://127.0.0.1:" + std::to_string(closedPort) + "/list");
    EXPECT_EQ(refused.outcome, Outcome::kTransferError);
    EXPECT_FALSE(refused.errorText.empty());
    // Only HTTP and HTTPS are fetched.
    EXPECT_EQ(FwlURLLoader::get("file:///etc/hostname").outcome, Outcome::kTransferError);
}

TEST(FwlURLLoaderTest, CancelStopsARunningTransfer) {
    LoopbackHTTPServer server;
    server.answer("/slow", LoopbackHTTPServer::Answer::slowly("late"));

    std::atomic<bool> cancelled{false};
    FwlURLLoader::Options options;
    options.isCancelled = [&] { return cancelled.load(); };
    FwlURLLoader::Options cancelledAtOnce;
    cancelledAtOnce.isCancelled = [] { return true; };
    EXPECT_EQ(FwlURLLoader::get(server.url("/slow"), cancelledAtOnce).outcome, Outcome::kCancelled);

    FwlURLLoader::Result result;
    std::thread worker([&] { result = FwlURLLoader::get(server.url("/slow"), options); });
    // The wait ends after five seconds, so a request that never arrives fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.slowAnswerStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server.slowAnswerStarted());
    // Set only once the answer has started, so that the cancel meets a transfer in progress.
    cancelled = true;
    // The worker writes result without a lock; joining first makes the read below well ordered.
    worker.join();
    EXPECT_EQ(result.outcome, Outcome::kCancelled);
}

} // namespace
