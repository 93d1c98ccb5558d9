// The demo update-information server as a real process on a free loopback port: lists by CTI,
// files below its root and nothing outside it, the fault modes at start and at run time, the
// request log, the command line and stopping.

#include "tools/demo-update-server/DemoUpdateServer.h"

#include "tests/support/DemoUpdateServerProcess.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using demo::DemoUpdateServer;
using demoupdate::testing::DemoUpdateServerProcess;
using demoupdate::testing::httpGet;
using platform::testing::TempDir;
using platform::testing::writeText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// CTI=61 selects SoftwareList.txt, the one list written with the <SERVER> placeholder, so tests
// that use this query see the server's own address put into the body.
constexpr const char* kSoftwareQuery = "PR=SW&CTI=61&LG2=EN";

// A small root: four lists that name this server, one information file, one package, and a
// secret beside the root that no request may reach.
class DemoUpdateServerTest : public ::testing::Test {
protected:
    // Every test gets a fresh tree, written before its server starts. The tests compare replies
    // with these texts byte for byte, so a change here means changing the expected bodies below as
    // well.
    DemoUpdateServerTest() {
        writeText(root() / "lists" / "SoftwareList.txt",
                  "[Tool;MacI10]\nDriverLocation=<SERVER>/packages/Tool/tool.zip\n");
        writeText(root() / "lists" / "ModelList.txt",
                  "[Inkline D100;MacI10]\nScannerDriver=Tool\n");
        writeText(root() / "lists" / "RCXFileList.txt", "[Inkline D100;MacI10]\nDriverSize=9\n");
        writeText(root() / "lists" / "FirmwareInformation.txt", "[Updater;MacI10]\n");
        writeText(root() / "info" / "Tool" / "info.xml", kInfo);
        writeText(root() / "packages" / "Tool" / "tool.zip", "PK zip bytes");
        // Both outside files contain the word "secret", which is what ServesFilesBelowTheRootOnly
        // looks for in refused replies. A new file outside the root needs the same word or a leak
        // of it goes unnoticed.
        writeText(dir_ / "secret.txt", "secret");
        writeText(dir_ / "outside" / "other.txt", "secret too");
    }

    fs::path root() const { return dir_ / "root"; }
    // Builds a new value on each call, so a test can change fields such as slowSeconds before it
    // passes the options to the server.
    DemoUpdateServerProcess::Options options(std::string mode = "normal") const {
        DemoUpdateServerProcess::Options o;
        o.root = root();
        o.mode = std::move(mode);
        return o;
    }

    // Kept as one constant because the constructor writes it, one test compares it whole and the
    // "broken" mode test computes half of its length.
    static constexpr const char* kInfo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>ApplicationName</key><string>Tool.app</string></dict></plist>\n";

    // Outlives the servers, which are locals of the test bodies, so the root is still there while
    // a server shuts down.
    TempDir dir_;
};

TEST_F(DemoUpdateServerTest, AnswersEachListByItsCTI) {
    DemoUpdateServerProcess server(options());
    const std::string self = server.address();
    // The table is built after the start because the expected software list contains the server's
    // address. The position of CTI in the query does not matter, as the CTI=63 row shows. A CTI
    // with no list is 404, while a query without any CTI is 400.
    const struct {
        const char* query;
        long status;
        std::string body;
    } cases[] = {
        {kSoftwareQuery, 200,
         "[Tool;MacI10]\nDriverLocation=" + self + "/packages/Tool/tool.zip\n"},
        {"PR=INK&PR=AIO&PR=SC&CTI=60&LG2=EN", 200, "[Inkline D100;MacI10]\nScannerDriver=Tool\n"},
        {"PR=INK&PR=AIO&CTI=64&LG2=DE", 200, "[Inkline D100;MacI10]\nDriverSize=9\n"},
        {"CTI=63&PR=INK", 200, "[Updater;MacI10]\n"},
        {"PR=SW&CTI=62&LG2=EN", 404, ""},
        {"PR=SW&LG2=EN", 400, ""},
    };
    std::vector<std::string> expectedLog;
    for (const auto& c : cases) {
        const auto answer = httpGet(server.listUrl(c.query));
        EXPECT_EQ(answer.status, c.status) << c.query;
        if (c.status == 200) {
            EXPECT_EQ(answer.body, c.body) << c.query;
            EXPECT_THAT(answer.contentType, ::testing::StartsWith("text/plain"));
        }
        // A log line is the method, the path with its query exactly as sent, and the status: for
        // the last row "GET /dsc/du/01/DriverUpdateInfo?PR=SW&LG2=EN 400". Failed requests are
        // logged too.
        expectedLog.push_back("GET /dsc/du/01/DriverUpdateInfo?" + std::string(c.query) + " " +
                              std::to_string(c.status));
    }
    // Order counts in this comparison. It is predictable because each request is finished before
    // the next is sent.
    EXPECT_EQ(server.requests(), expectedLog);

    // A list file that is missing is a 404 like an unknown CTI.
    fs::remove(root() / "lists" / "FirmwareInformation.txt");
    // The same CTI was answered with 200 above, so this also shows that the running server notices
    // a change to its root without a restart.
    EXPECT_EQ(httpGet(server.listUrl("CTI=63")).status, 404);
}

TEST_F(DemoUpdateServerTest, ServesFilesBelowTheRootOnly) {
    fs::create_directory_symlink(dir_ / "outside", root() / "linked-out");
    // A folder whose name begins with the root's name is outside it all the same.
    writeText(dir_ / "root-sibling" / "other.txt", "secret sibling");
    // A check that only compared the beginning of the resolved path with the root's text would let
    // ".../root-sibling/other.txt" through as if it were below ".../root".
    fs::create_directory_symlink(dir_ / "root-sibling", root() / "linked-sibling");
    fs::create_symlink(dir_ / "secret.txt", root() / "info" / "secret-link.xml");
    // This link ends inside the root and must be served. What decides is where a link leads, not
    // that it is a link.
    fs::create_symlink(root() / "info" / "Tool" / "info.xml", root() / "info" / "inner-link.xml");
    DemoUpdateServerProcess server(options());

    const auto info = httpGet(server.address() + "/info/Tool/info.xml");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, kInfo);
    EXPECT_THAT(info.contentType, ::testing::StartsWith("text/xml"));
    const auto package = httpGet(server.address() + "/packages/Tool/tool.zip");
    EXPECT_EQ(package.body, "PK zip bytes");
    EXPECT_EQ(package.contentType, "application/zip");
    EXPECT_EQ(httpGet(server.address() + "/info/inner-link.xml").body, kInfo);

    // 403 stands for a path that is refused, 404 for an acceptable path with no file to serve,
    // which includes folders: there is no listing. Dots are judged after percent-decoding, so
    // "..%2F..%2F" counts as two ".." segments. A "." segment is refused even where the result
    // would stay inside the root. The rows with plain dots need a client that sends them as
    // written, without tidying the path first.
    const struct {
        const char* path;
        long status;
    } refused[] = {
        {"/../secret.txt", 403},
        {"/info/../../secret.txt", 403},
        {"/%2e%2e/secret.txt", 403},
        {"/info/%2E%2E/%2E%2E/secret.txt", 403},
        {"/info/..%2F..%2Fsecret.txt", 403},
        {"/info/./Tool/info.xml", 403},
        {"/linked-out/other.txt", 403},
        {"/linked-sibling/other.txt", 403},
        {"/info/secret-link.xml", 403},
        {"/info/Tool", 404},
        {"/", 404},
        {"/info/Tool/missing.xml", 404},
        {"/_demo/unknown", 404},
    };
    for (const auto& c : refused) {
        const auto answer = httpGet(server.address() + c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        // Several of the refused paths contain "secret" themselves, so this also fails if an error
        // body repeats the requested path.
        EXPECT_THAT(answer.body, ::testing::Not(HasSubstr("secret"))) << c.path;
    }
    // The status alone would not prove that nothing happened, hence the look at the file
    // afterwards.
    EXPECT_EQ(httpGet(server.address() + "/info/Tool/info.xml", "DELETE").status, 405);
    EXPECT_TRUE(fs::exists(root() / "info" / "Tool" / "info.xml"));
    EXPECT_EQ(server.requests().front(), "GET /info/Tool/info.xml 200");
    EXPECT_EQ(server.requests().back(), "DELETE /info/Tool/info.xml 405");
}

// Calls the path check directly, without a server or a URL client in between, so it can pass in
// strings that are awkward to send over HTTP.
TEST(DemoUpdateServerResolveTest, KeepsPathsInsideTheRoot) {
    TempDir dir;
    writeText(dir / "a" / "b.txt", "b");
    // The prefix comparison at the end works on text. If the temporary folder itself lay behind a
    // symbolic link, an uncanonical root could differ from the resolved paths.
    const fs::path root = fs::canonical(dir.path());
    // "Inside" says nothing about existence: "/a/missing" resolves, and finding no file is left to
    // the caller. Repeated slashes are tolerated, but a path must begin with one. The last row
    // gives its length, 9, because a string built from the bare literal would end at the NUL and
    // become the harmless "/a/b".
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {"/a/b.txt", true},
        {"//a///b.txt", true},
        {"/a/missing", true},
        {"a/b.txt", false},
        {"", false},
        {"/a/../a/b.txt", false},
        {"/a/./b.txt", false},
        {"/a\\..\\b.txt", false},
        {std::string("/a/b\0.txt", 9), false},
    };
    for (const auto& c : cases) {
        const auto resolved = DemoUpdateServer::resolveBelow(root, c.path);
        EXPECT_EQ(resolved.has_value(), c.inside) << c.path;
        if (resolved) {
            // rfind with start position 0 can only match at the very beginning, so this is a
            // starts-with test.
            EXPECT_EQ(resolved->string().rfind(root.string(), 0), 0u) << c.path;
        }
    }
}

// Each block runs a server of its own, which ends with the block, so modes and request logs do not
// mix.
TEST_F(DemoUpdateServerTest, ModesGivenAtStart) {
    const std::string software = "[Tool;MacI10]\nDriverLocation=";
    {
        DemoUpdateServerProcess server(options("broken"));
        const auto list = httpGet(server.listUrl(kSoftwareQuery));
        EXPECT_EQ(list.status, 200);
        // The cut is made in the finished reply, after the address has replaced <SERVER>, so the
        // half must be computed from the substituted text. Division rounds down: a body of 101
        // bytes would keep 50 and then get the three extra bytes, which are not valid UTF-8.
        const std::string whole = software + server.address() + "/packages/Tool/tool.zip\n";
        EXPECT_EQ(list.body, whole.substr(0, whole.size() / 2) + "\xff\xfe\xfd");
        const auto info = httpGet(server.address() + "/info/Tool/info.xml");
        EXPECT_EQ(info.body,
                  std::string(kInfo).substr(0, std::string(kInfo).size() / 2) + "\xff\xfe\xfd");
        // Errors stay errors.
        EXPECT_EQ(httpGet(server.address() + "/missing").status, 404);
    }
    {
        DemoUpdateServerProcess server(options("http-error"));
        const auto list = httpGet(server.listUrl(kSoftwareQuery));
        EXPECT_EQ(list.status, DemoUpdateServer::kHttpErrorStatus);
        EXPECT_THAT(list.body, ::testing::Not(HasSubstr("[Tool")));
        // The number is written out here although the check above uses the constant, so the log's
        // format is pinned together with the value 500.
        EXPECT_THAT(server.requests(),
                    ElementsAre("GET /dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61&LG2=EN 500"));
    }
    {
        DemoUpdateServerProcess server(options("drop"));
        const auto list = httpGet(server.listUrl(kSoftwareQuery));
        // libcurl reports this when the connection closes before the announced length has arrived.
        // The headers did get through, which is why the status is still 200.
        EXPECT_EQ(list.result, CURLE_PARTIAL_FILE);
        EXPECT_EQ(list.status, 200);
        // The limit is the length of the text up to the end of the address, so the received part
        // cannot contain the whole download location.
        EXPECT_LT(list.body.size(), software.size() + server.address().size());
        // The server lives on.
        EXPECT_EQ(httpGet(server.address() + "/packages/Tool/tool.zip").result, CURLE_PARTIAL_FILE);
        EXPECT_EQ(server.requests().size(), 2u);
    }
    {
        auto slow = options("slow");
        // One second is enough to measure and keeps the test short. Only a lower bound is checked,
        // so a busy machine cannot make it fail.
        slow.slowSeconds = 1;
        DemoUpdateServerProcess server(slow);
        const auto started = std::chrono::steady_clock::now();
        const auto list = httpGet(server.listUrl(kSoftwareQuery));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(list.status, 200);
        EXPECT_THAT(list.body, ::testing::StartsWith(software));
    }
}

TEST_F(DemoUpdateServerTest, ModesSwitchedAtRunTimeForSomeRequests) {
    DemoUpdateServerProcess server(options());
    const std::string model = server.listUrl("PR=INK&PR=AIO&PR=SC&CTI=60&LG2=EN");
    const std::string software = server.listUrl(kSoftwareQuery);

    // The text to match is percent-encoded because a bare "=" has a meaning of its own in a query;
    // %3D decodes to "=". "CTI=60" occurs in the model URL but not in the software URL, which has
    // CTI=61.
    ASSERT_TRUE(server.setMode("http-error", -1, "CTI%3D60"));
    EXPECT_EQ(httpGet(model).status, 500);
    EXPECT_EQ(httpGet(software).status, 200);

    // A new setting replaces the earlier one instead of adding to it: the model list, failing a
    // moment ago, is answered normally again.
    ASSERT_TRUE(server.setMode("drop", -1, "/info/Tool/"));
    EXPECT_EQ(httpGet(server.address() + "/info/Tool/info.xml").result, CURLE_PARTIAL_FILE);
    EXPECT_EQ(httpGet(model).status, 200);

    // Without a text to match, the mode applies to the model list too, so the "/info/Tool/"
    // condition has not been carried over.
    ASSERT_TRUE(server.setMode("broken"));
    EXPECT_THAT(httpGet(model).body, ::testing::EndsWith("\xff\xfe\xfd"));

    ASSERT_TRUE(server.setMode("normal"));
    EXPECT_EQ(httpGet(model).body, "[Inkline D100;MacI10]\nScannerDriver=Tool\n");

    // Bad control requests change nothing.
    EXPECT_FALSE(server.setMode("fault"));
    // One second above the limit is rejected outright, not reduced to the limit. The normal reply
    // that follows shows that the earlier mode is still in force.
    EXPECT_FALSE(server.setMode("slow", DemoUpdateServer::kMaxSlowSeconds + 1));
    EXPECT_EQ(httpGet(model).status, 200);

    // Control requests are not logged; clearing empties the log.
    EXPECT_EQ(server.requests().size(), 7u);
    ASSERT_TRUE(server.clearRequests());
    EXPECT_TRUE(server.requests().empty());
    httpGet(software);
    EXPECT_THAT(server.requests(),
                ElementsAre("GET /dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61&LG2=EN 200"));
}

TEST_F(DemoUpdateServerTest, TerminationCutsASlowReplyShort) {
    auto slow = options("slow");
    slow.slowSeconds = DemoUpdateServer::kMaxSlowSeconds;
    DemoUpdateServerProcess server(slow);
    // httpGet blocks until the slow reply ends, so it runs on its own thread. The URL is computed
    // here and captured by value, so that thread never touches the server object that is stopped
    // below.
    auto reply = std::async(std::launch::async, [url = server.listUrl(kSoftwareQuery)] {
        return httpGet(url, nullptr, 30);
    });
    // The request is logged when it arrives, before the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If the request had not arrived, stopping would be quick for the wrong reason, so the test
    // ends here.
    ASSERT_EQ(server.requests().size(), 1u);

    const auto stopping = std::chrono::steady_clock::now();
    // The result is a raw wait status. WIFEXITED tells a process that returned by itself from one
    // killed by a signal, so the server has to handle the termination and still exit with 0.
    const int status = server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The client must be released as well, not left waiting for the rest of the delay.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(DemoUpdateServerTest, CommandLine) {
    const std::string rootArg = root().string();
    // 64 is the conventional exit status for wrong usage and 1 means a well-formed command that
    // could not be carried out. "--root" is required, so "--port 0" alone fails. 61 seconds and
    // port 65536 are out of range; 65535 is the highest port there is. A root that is missing or
    // is a plain file gives 1, as does a log file that cannot be created.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{}, 64},
        {{"--port", "0"}, 64},
        {{"--root"}, 64},
        {{"--root", rootArg, "--mode", "fault"}, 64},
        {{"--root", rootArg, "--slow-seconds", "61"}, 64},
        {{"--root", rootArg, "--port", "65536"}, 64},
        {{"--root", rootArg, "--bogus", "1"}, 64},
        {{"--root", (dir_ / "missing").string()}, 1},
        {{"--root", (dir_ / "secret.txt").string()}, 1},
        {{"--root", rootArg, "--request-log", (dir_ / "no" / "such" / "log").string()}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DemoUpdateServerProcess::runToEnd(c.args), c.status)
            << ::testing::PrintToString(c.args);
    }
    // A port already taken.
    DemoUpdateServerProcess first(options());
    EXPECT_EQ(DemoUpdateServerProcess::runToEnd(
                  {"--root", rootArg, "--port", std::to_string(first.port())}),
              1);
}

} // namespace
