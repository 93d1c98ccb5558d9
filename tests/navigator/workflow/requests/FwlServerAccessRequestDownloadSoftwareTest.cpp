/*
 * Runs the software download request from queueing to end notification against a loopback server,
 * and checks the file, the folders, the error code and the number of requests that result. The
 * fixture hands the request a context of callbacks over plain maps, and its observer turns the
 * notifications back into state the tests can read. That state is shared under one mutex, and the
 * order is serve and offer first, then start, then drive the loop until the end arrives. Time is
 * virtual, so the wait before a retry costs nothing. Smaller tests after the fixture cover file
 * naming, hand-off to the main thread, error forgetting and signature keys.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"

#include "navigator/workflow/FwlDownloadDestination.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/navigator/DownloadTestServer.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tests/support/navigator/TestSigningKey.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

using namespace navigator;

namespace fs = std::filesystem;

namespace fwltest {
namespace {

using Request = FwlServerAccessRequestDownloadSoftware;
namespace Code = FwlServerAccessErrorCode;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The factor 131 is odd, so the bytes run through all 256 values before repeating, and the
// division shifts the pattern by one every 4099 bytes. Byte 4099 is therefore 138 where the plain
// product would give 137. A block that is lost, doubled or swapped then shows up in a comparison,
// which a constant filler would hide.
std::string bodyOf(std::size_t length) {
    std::string body(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        body[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return body;
}

// Every file under the folder, relative to it.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a folder that does not exist gives the end iterator at once, so the
    // result is an empty list. Tests rely on this when a refused download may not even have
    // created its folder.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_directory())
            files.push_back(fs::relative(it->path(), folder).string());
    }
    // Directory order is unspecified, so the list is sorted to make it comparable with a literal.
    std::sort(files.begin(), files.end());
    return files;
}

// One key for the whole process, created on first use and deliberately not destroyed, so no static
// destructor can run while something still uses it. SetUp writes its public half into the key
// folder.
TestSigningKey& trustedKey() {
    static TestSigningKey* key = new TestSigningKey();
    return *key;
}

// A second key whose public half is not put into the key folder, so what it signs is well formed
// but must not verify.
TestSigningKey& strangerKey() {
    static TestSigningKey* key = new TestSigningKey();
    return *key;
}

// A system root of its own, a loopback server, a worker on the test's manual loop and a
// catalogue of plain maps.
class DownloadRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name back into this buffer, so it has to be a modifiable array
        // and not a string literal.
        char pattern[] = "/tmp/fwl-download-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        downloadFolder_ = root_ / "tmp/KavroFetchwellTmp";
        keyFolder_ = root_ / "keys";
        fs::create_directories(keyFolder_);
        // The verifier ignores keys in a folder that others may write to, so the mode is set
        // outright and does not depend on the umask of whoever runs the tests.
        fs::permissions(keyFolder_, fs::perms::owner_all);
        trustedKey().writePublicKey(keyFolder_ / "demo.pem");
        ASSERT_TRUE(worker_.startThread());
        // A single observer receives the three kinds of notification and tells them apart by name,
        // which lets events_ keep their order relative to each other.
        centre_.addObserver("", [this](const platform::Notification& note) {
            std::lock_guard lock(mutex_);
            if (note.name == Request::kStartNotificationName) {
                events_.push_back("start");
            } else if (note.name == Request::kEndNotificationName) {
                events_.push_back("end");
                ended_ = true;
                // A successful end carries no error entry, and then endError_ keeps its former
                // value. A test that runs several requests and expects success has to reset it in
                // between.
                if (note.userInfo) {
                    if (auto it =
                            note.userInfo->find(std::string(FwlServerAccessRequest::kErrorKey));
                        it != note.userInfo->end())
                        endError_ = FwlError::fromValue(it->second);
                }
            } else if (note.name == Request::kProgressNotificationName) {
                // Progress has to be posted on the main thread, although the download itself is
                // the work of the worker.
                EXPECT_TRUE(loop_.isMainThread());
                const platform::Value& progress =
                    note.userInfo->at(std::string(Request::kProgressKey));
                progress_.push_back(static_cast<int>(*progress.asInteger()));
                // Consecutive progress notes collapse into one entry. Start, forty progress notes
                // and end give start, progress, end, so a test can check the order without knowing
                // how many notes a body produces.
                if (events_.empty() || events_.back() != "progress")
                    events_.push_back("progress");
            }
        });
    }
    void TearDown() override {
        std::error_code error;
        // Write access to the root is given back before the removal. Both calls take an error
        // code, so a failed clean-up does not throw out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(root_, error);
    }

    // The callbacks capture the fixture and read its maps at the time of the call, so the fixture
    // must outlive the request. A name missing from a map comes back as nullopt, which is how a
    // test says that there is no address, no size or no earlier download.
    FwlDownloadRequestContext context() {
        FwlDownloadRequestContext context;
        context.downloadURL = [this](const std::string& name) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            auto it = urls_.find(name);
            return it == urls_.end() ? std::nullopt : std::optional(it->second);
        };
        context.size = [this](const std::string& name) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            auto it = sizes_.find(name);
            return it == sizes_.end() ? std::nullopt : std::optional(it->second);
        };
        context.downloadFilePath = [this](const std::string& name) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            auto it = recorded_.find(name);
            return it == recorded_.end() ? std::nullopt : std::optional(it->second);
        };
        context.recordDownloadFilePath = [this](const std::string& name, const std::string& path) {
            // The catalogue may be changed on the main thread only, and this expectation fails if
            // the request records the path straight from the worker.
            EXPECT_TRUE(loop_.isMainThread());
            std::lock_guard lock(mutex_);
            recorded_[name] = path;
        };
        context.isNetworkConnecting = [this] { return networkUp_.load(); };
        context.downloadFolderPath = [this] { return downloadFolder_; };
        context.countDownloadedApplication = [this](const std::string& name) {
            std::lock_guard lock(mutex_);
            counted_.push_back(name);
        };
        // A new verifier is built from the key folder on each call, so a test can change the
        // folder after SetUp and still have the change count.
        context.signatureVerifier = [this] {
            return std::make_shared<const FwlSignatureVerifier>(keyFolder_);
        };
        // This must match the step by which runToEnd moves the clock. With a longer delay one step
        // would not fire the timer and retries_ would count too many.
        context.retryDelaySeconds = 5.0;
        return context;
    }

    // Serves the body at path with its signature beside it.
    void serveSigned(const std::string& path, DownloadTestServer::File file,
                     const TestSigningKey& key = trustedKey()) {
        // The tests fill File in this order: body, Content-Disposition value, number of first
        // requests that fail, chunked transfer, slow body. The signature keeps the defaults apart
        // from its body.
        DownloadTestServer::File signature;
        // The signing has to come before the last line, which moves the file and its body away.
        signature.body = key.sign(file.body);
        server_.put(path + ".sig", signature);
        server_.put(path, std::move(file));
    }
    // Makes the name known to the catalogue. Without a size the context answers nullopt for it,
    // which is not the same as the size "0".
    void offer(const std::string& name, const std::string& path,
               std::optional<std::string> size = std::nullopt) {
        std::lock_guard lock(mutex_);
        urls_[name] = server_.url(path);
        if (size)
            sizes_[name] = *size;
    }

    // Queues the download and drives the loop until its end notification, moving the virtual
    // clock on whenever the request waits for its retry.
    std::shared_ptr<Request> start(const std::string& name) {
        // This only queues the request. Whatever it needs from the main thread waits until the
        // test runs the loop.
        auto request = std::make_shared<Request>(&worker_, name, context());
        worker_.putRequest(request);
        return request;
    }
    // Each turn runs the loop until the request has ended or a timer is pending. A pending timer
    // is taken for the retry wait, so it is counted and the clock moves on by the delay. The
    // result is false when nothing happens for 20 real seconds, or when 50 turns pass without an
    // end, so a stuck request fails the test and does not hang it.
    bool runToEnd(const std::function<void()>& onEachTurn = {}) {
        for (int turn = 0; turn < 50; ++turn) {
            const bool stopped = runManualLoopUntil(
                loop_,
                [&] {
                    // The callback runs before the mutex is taken, so it may use fixture helpers
                    // that lock it. The mutex is not recursive, and the other order would
                    // deadlock.
                    if (onEachTurn)
                        onEachTurn();
                    std::lock_guard lock(mutex_);
                    return ended_ || loop_.pendingTimerCount() > 0;
                },
                std::chrono::seconds(20));
            if (!stopped)
                return false;
            {
                // The loop stops for either of two reasons, so the end is checked first. Only a
                // request that is still going counts as waiting for a retry.
                std::lock_guard lock(mutex_);
                if (ended_)
                    return true;
            }
            retries_ += 1;
            loop_.advance(5.0);
        }
        return false;
    }
    // The comparison is for the exact path, so the request for the signature at path.sig is not
    // counted. The size of the result is the number of attempts that got as far as the body.
    std::vector<std::string> bodyRequests(const std::string& path) const {
        std::vector<std::string> found;
        for (const std::string& request : server_.requests())
            if (request == path)
                found.push_back(request);
        return found;
    }
    // Returns a copy made under the lock, so the caller can look at it without holding the mutex.
    std::optional<FwlError> endError() {
        std::lock_guard lock(mutex_);
        return endError_;
    }

    fs::path root_;
    fs::path downloadFolder_;
    fs::path keyFolder_;
    DownloadTestServer server_;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter centre_;
    // Declared after the loop and the centre it is built on, so it is destroyed before them.
    FwlServerAccessWorker worker_{loop_, centre_};

    // Guards the maps, the lists, ended_ and endError_, which the context callbacks and the
    // observer touch while the test thread waits.
    std::mutex mutex_;
    std::map<std::string, std::string> urls_, sizes_, recorded_;
    std::vector<std::string> counted_;
    std::vector<std::string> events_;
    std::vector<int> progress_;
    bool ended_ = false;
    std::optional<FwlError> endError_;
    std::atomic<bool> networkUp_{true};
    // Counted by runToEnd from pending timers, not reported by the request. Tests with several
    // cases set it back to 0 themselves.
    int retries_ = 0;
};

TEST_F(DownloadRequestTest, SignedFileArrivesInItsSubFolderWithProgressInOrder) {
    // The 17 extra bytes make the length 3145745, which is no multiple of a usual buffer size, so
    // the last, short block is tested as well.
    const std::string body = bodyOf(3 * 1024 * 1024 + 17);
    serveSigned("/pkg/KavroDriver.pkg",
                {body, "attachment; filename=\"Kavro Driver 1.2.pkg\"", 0, false, false});
    offer("Kavro Driver", "/pkg/KavroDriver.pkg", "3");

    start("Kavro Driver");
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(endError(), std::nullopt);
    EXPECT_EQ(events_, (std::vector<std::string>{"start", "progress", "end"}));
    ASSERT_FALSE(progress_.empty());
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_EQ(progress_.back(), 100);
    // The sub-folder comes from the software's name and the file name from the Content-Disposition
    // header. The last part of the address, KavroDriver.pkg, appears in neither.
    const fs::path file = downloadFolder_ / "Kavro Driver" / "Kavro Driver 1.2.pkg";
    EXPECT_EQ(recorded_["Kavro Driver"], file.string());
    EXPECT_EQ(readFile(file), body);
    EXPECT_EQ(counted_, (std::vector<std::string>{"Kavro Driver"}));
    EXPECT_EQ(retries_, 0);
    // Owner-only folders.
    for (const fs::path& folder : {downloadFolder_, downloadFolder_ / "Kavro Driver"}) {
        // lstat does not follow links, so a link in place of either folder would show its own mode
        // and fail the comparison.
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(DownloadRequestTest, NameFromTheAddressWhenTheServerSuggestsNone) {
    // The server sees the decoded path.
    serveSigned("/pkg/Scan Utility.tgz", {bodyOf(1000), "", 0, true, false});
    // The address holds %20 and the stored name must hold a space, so the name is decoded after it
    // is cut from the address. This body is sent chunked, which covers a transfer without a length
    // given in advance.
    offer("Scan Utility", "/pkg/Scan%20Utility.tgz");
    start("Scan Utility");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(endError(), std::nullopt);
    EXPECT_EQ(filesBelow(downloadFolder_),
              (std::vector<std::string>{"Scan Utility/Scan Utility.tgz"}));
}

TEST_F(DownloadRequestTest, AnEarlierDownloadIsReused) {
    const fs::path earlier = root_ / "earlier.pkg";
    // Nothing is served at the offered address, so the request can end without an error only by
    // taking the recorded file. It then contacts the server for neither the signature nor the
    // body, and the download is not counted.
    std::ofstream(earlier) << "already here";
    recorded_["Kavro Driver"] = earlier.string();
    offer("Kavro Driver", "/pkg/KavroDriver.pkg");

    start("Kavro Driver");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(endError(), std::nullopt);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(counted_.empty());
}

TEST_F(DownloadRequestTest, NoNetworkOrNoAddressEndsAtOnce) {
    // The address is valid here, so the missing network alone must stop the request before
    // anything reaches the server.
    networkUp_ = false;
    offer("A", "/a.pkg");
    start("A");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(endError()->code, Code::kNoConnection);
    EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(endError()), 3000);

    // endError_ is not reset, but the second request expects a different code, so a value left
    // over from the first could not pass.
    ended_ = false;
    networkUp_ = true;
    start("not offered");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(endError()->code, Code::kNoDownloadAddress);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadRequestTest, FailedFirstAttemptIsRetriedOnceAfterTheDelay) {
    struct Case {
        int failuresFirst;
        std::optional<int> expectedCode;
        std::size_t bodyRequests;
    };
    // With one failure the second attempt succeeds. With two, the retry fails as well and the
    // request ends with the error. Both cases make two body requests, which shows that there is no
    // third attempt.
    for (const Case& c : {Case{1, std::nullopt, 2}, Case{2, Code::kDownloadFailed, 2}}) {
        SCOPED_TRACE(c.failuresFirst);
        // The server's request list and recorded_ grow across the cases, so each case needs a path
        // and a name of its own for its counts to be right.
        const std::string path = "/retry" + std::to_string(c.failuresFirst) + ".pkg";
        serveSigned(path, {bodyOf(200000), "", c.failuresFirst, false, false});
        const std::string name = "Retry " + std::to_string(c.failuresFirst);
        offer(name, path);
        ended_ = false;
        retries_ = 0;
        endError_.reset();
        const double before = loop_.now();

        start(name);
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(retries_, 1);
        // The virtual clock moves only when runToEnd advances it, so a difference of 5.0 means
        // exactly one wait.
        EXPECT_DOUBLE_EQ(loop_.now() - before, 5.0);
        EXPECT_EQ(bodyRequests(path).size(), c.bodyRequests);
        if (c.expectedCode) {
            ASSERT_TRUE(endError());
            EXPECT_EQ(endError()->code, *c.expectedCode);
            EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(endError()), 3001);
            EXPECT_FALSE(recorded_.contains(name));
        } else {
            EXPECT_EQ(endError(), std::nullopt);
            EXPECT_TRUE(recorded_.contains(name));
        }
    }
}

TEST_F(DownloadRequestTest, CancelDuringASlowBodyEndsWithoutRetryAndLeavesNoFile) {
    serveSigned("/slow.pkg", {bodyOf(1024 * 1024), "", 0, false, true});
    offer("Slow", "/slow.pkg");
    start("Slow");
    // Makes sure that the cancel is sent once, and proves afterwards that the body had really
    // begun. Without that check, a request that ended early could pass for a cancelled one.
    bool cancelled = false;
    ASSERT_TRUE(runToEnd([&] {
        if (!cancelled && server_.slowBodyStarted()) {
            cancelled = true;
            worker_.cancelWorkingRequest();
        }
    }));
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(endError());
    EXPECT_EQ(endError()->code, Code::kCancelled);
    // Type 0 sets a cancel apart from the failures above, which map to 3000 and 3001.
    EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(endError()), 0);
    EXPECT_EQ(retries_, 0);
    EXPECT_EQ(bodyRequests("/slow.pkg").size(), 1u);
    // The folders may remain. What matters is that no partial file is left in them.
    EXPECT_TRUE(filesBelow(downloadFolder_).empty());
    EXPECT_TRUE(recorded_.empty());
}

TEST_F(DownloadRequestTest, CancelDuringTheRetryWaitIsNotLost) {
    serveSigned("/flaky.pkg", {bodyOf(1000), "", 1, false, false});
    offer("Flaky", "/flaky.pkg");
    start("Flaky");
    // A pending timer means that the first attempt has failed and the request is waiting for its
    // second. The test drives the loop itself here, because runToEnd would advance the clock and
    // start the retry.
    ASSERT_TRUE(runManualLoopUntil(
        loop_, [&] { return loop_.pendingTimerCount() > 0; }, std::chrono::seconds(20)));
    worker_.cancelWorkingRequest();
    // The clock stands still during this wait, so the request has to end because of the cancel and
    // not because its delay ran out.
    ASSERT_TRUE(runManualLoopUntil(loop_, [&] {
        std::lock_guard lock(mutex_);
        return ended_;
    }));
    EXPECT_EQ(endError()->code, Code::kCancelled);
    EXPECT_EQ(bodyRequests("/flaky.pkg").size(), 1u);
    // A timer left behind could still fire for a request that is already over.
    EXPECT_EQ(loop_.pendingTimerCount(), 0u);
}

TEST_F(DownloadRequestTest, BadOrMissingSignatureLeavesNothingInstallable) {
    struct Case {
        std::string label;
        std::function<void(const std::string& path, const std::string& body)> serve;
        // Tells at which step the refusal comes. With a missing or empty signature the body is not
        // requested at all, while a signature that does not match can only be found out once the
        // body is there.
        std::size_t bodyRequests;
    };
    const std::vector<Case> cases = {
        {"missing",
         [&](const std::string& path, const std::string& body) {
             server_.put(path, {body, "", 0, false, false});
         },
         0},
        {"empty",
         [&](const std::string& path, const std::string& body) {
             server_.put(path, {body, "", 0, false, false});
             server_.put(path + ".sig", {"", "", 0, false, false});
         },
         0},
        {"other data",
         [&](const std::string& path, const std::string& body) {
             server_.put(path, {body, "", 0, false, false});
             // The signature is made with the trusted key but over one byte more than the served
             // body, so only the content check can reject it.
             server_.put(path + ".sig", {trustedKey().sign(body + "x"), "", 0, false, false});
         },
         1},
        {"untrusted key",
         [&](const std::string& path, const std::string& body) {
             serveSigned(path, {body, "", 0, false, false}, strangerKey());
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The index comes from the address of the element, which works only because c is a
        // reference into the vector. A copy would make the subtraction meaningless.
        const std::string path = "/" + std::to_string(&c - cases.data()) + ".pkg";
        c.serve(path, bodyOf(50000));
        offer(c.label, path);
        ended_ = false;
        retries_ = 0;
        endError_.reset();
        start(c.label);
        ASSERT_TRUE(runToEnd());
        ASSERT_TRUE(endError());
        EXPECT_EQ(endError()->code, Code::kDownloadFailed);
        EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(endError()), 3001);
        // A bad signature is final, unlike a failed transfer: asking again would bring the same
        // data.
        EXPECT_EQ(retries_, 0);
        EXPECT_EQ(bodyRequests(path).size(), c.bodyRequests);
        EXPECT_FALSE(recorded_.contains(c.label));
        EXPECT_TRUE(filesBelow(downloadFolder_).empty());
        EXPECT_TRUE(counted_.empty());
    }
}

TEST_F(DownloadRequestTest, NoTrustedKeyRefusesEveryDownload) {
    // The folder stays and only its one key goes. The file is correctly signed, so an empty set of
    // keys must mean refusal and not that the check is skipped.
    fs::remove(keyFolder_ / "demo.pem");
    serveSigned("/a.pkg", {bodyOf(1000), "", 0, false, false});
    offer("A", "/a.pkg");
    start("A");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(endError()->code, Code::kDownloadFailed);
    EXPECT_TRUE(filesBelow(downloadFolder_).empty());
}

TEST_F(DownloadRequestTest, HostileSuggestedNamesStayInTheSubFolder) {
    struct Case {
        std::string disposition;
        std::string stored;
    };
    // Only the last component counts, with slash and backslash both taken as separators, and
    // leading dots are dropped. The encoded name becomes ../../enc, a line feed and .pkg after
    // decoding, and ends as enc.pkg, so the reduction has to come after the decoding. The third
    // case falls back to the software's name and not to 2.pkg from the address.
    const std::vector<Case> cases = {
        {"attachment; filename=\"../../../evil.pkg\"", "evil.pkg"},
        {"attachment; filename=\"/etc/cron.d/evil\"", "evil"},
        // Nothing usable: the software's name.
        {"attachment; filename=\"..\"", "Hostile 2"},
        {"attachment; filename=\".profile\"", "profile"},
        {"attachment; filename=\"..\\\\..\\\\win.pkg\"", "win.pkg"},
        {"attachment; filename*=UTF-8''..%2F..%2Fenc%0A.pkg", "enc.pkg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        const std::string name = "Hostile " + std::to_string(&c - cases.data());
        const std::string path = "/" + std::to_string(&c - cases.data()) + ".pkg";
        serveSigned(path, {bodyOf(1000), c.disposition, 0, false, false});
        offer(name, path);
        ended_ = false;
        endError_.reset();
        start(name);
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(endError(), std::nullopt);
        EXPECT_EQ(recorded_[name], (downloadFolder_ / name / c.stored).string());
    }
    // Nothing anywhere else in the root.
    for (const std::string& file : filesBelow(root_)) {
        // Calling rfind with position 0 tests for a prefix. The key file is the one other file
        // that SetUp puts under the root.
        EXPECT_TRUE(file.rfind("tmp/KavroFetchwellTmp/Hostile ", 0) == 0 || file == "keys/demo.pem")
            << file;
    }
}

TEST_F(DownloadRequestTest, SymlinkedOrForeignFolderIsRefused) {
    // Lies inside the root but outside the download folder, so anything written through one of the
    // links would turn up here.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        std::string label;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"download folder is a link",
         [&] {
             fs::create_directories(downloadFolder_.parent_path());
             fs::create_directory_symlink(elsewhere, downloadFolder_);
         }},
        {"sub-folder is a link",
         [&] {
             fs::create_directories(downloadFolder_);
             fs::create_directory_symlink(elsewhere, downloadFolder_ / "Linked");
         }},
        {"download folder is a file",
         [&] {
             fs::create_directories(downloadFolder_.parent_path());
             std::ofstream(downloadFolder_) << "x";
         }},
    };
    serveSigned("/l.pkg", {bodyOf(1000), "", 0, false, false});
    offer("Linked", "/l.pkg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code error;
        // remove_all deletes a link itself and not what it points to, so elsewhere survives from
        // case to case.
        fs::remove_all(downloadFolder_, error);
        c.prepare();
        ended_ = false;
        retries_ = 0;
        endError_.reset();
        start("Linked");
        ASSERT_TRUE(runToEnd());
        ASSERT_TRUE(endError());
        // The refusal comes from the folder check with its own domain, not as a download error,
        // and that domain maps to alert type 0.
        EXPECT_EQ(endError()->domain, FME_ErrorDomainName);
        EXPECT_EQ(endError()->code, NSFileManagerExtension::kErrorCode);
        EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(endError()), 0);
        // Both attempts met the same refusal.
        EXPECT_EQ(retries_, 1);
        EXPECT_TRUE(filesBelow(elsewhere).empty());
        EXPECT_FALSE(recorded_.contains("Linked"));
    }
}

TEST_F(DownloadRequestTest, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";
    fs::create_directories(downloadFolder_);
    // The test runs as root here, and root could write into the folder in spite of the new owner.
    // The refusal must therefore come from a look at the owner and not from a failed write.
    ASSERT_EQ(::chown(downloadFolder_.c_str(), 65534, 65534), 0);
    serveSigned("/f.pkg", {bodyOf(1000), "", 0, false, false});
    offer("Foreign", "/f.pkg");
    start("Foreign");
    ASSERT_TRUE(runToEnd());
    ASSERT_TRUE(endError());
    EXPECT_EQ(endError()->domain, FME_ErrorDomainName);
    EXPECT_TRUE(filesBelow(downloadFolder_).empty());
}

TEST_F(DownloadRequestTest, BodyFarBeyondTheCatalogueSizeIsRefused) {
    // Size "0" MiB with the factor 4 allows 4 MiB.
    for (const bool chunked : {true, false}) {
        SCOPED_TRACE(chunked);
        const std::string path = chunked ? "/big-chunked.pkg" : "/big.pkg";
        // A chunked body announces no length, so its excess shows only while bytes arrive. The
        // plain body can be judged by its header. Both hold 5242880 bytes against a limit of
        // 4194304.
        serveSigned(path, {bodyOf(5 * 1024 * 1024), "", 0, chunked, false});
        const std::string name = chunked ? "Big chunked" : "Big";
        offer(name, path, "0");
        ended_ = false;
        retries_ = 0;
        endError_.reset();
        start(name);
        ASSERT_TRUE(runToEnd());
        ASSERT_TRUE(endError());
        EXPECT_EQ(endError()->code, Code::kDownloadFailed);
        EXPECT_EQ(retries_, 0);
        EXPECT_TRUE(filesBelow(downloadFolder_).empty());
        EXPECT_FALSE(recorded_.contains(name));
    }
}

TEST_F(DownloadRequestTest, FullDiskEndsTheDownloadAndRemovesThePartialFile) {
    // A file size limit stands for the full disk: writes beyond it fail.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ would end the test process. When it is ignored, the write returns an
    // error that the download can handle.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = 1024 * 1024;
    serveSigned("/full.pkg", {bodyOf(3 * 1024 * 1024), "", 0, false, false});
    offer("Full", "/full.pkg");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    start("Full");
    // The result is kept and checked after the limit and the signal handler are restored. A
    // failing ASSERT returns from the test at once and would leave the limit on for the tests that
    // follow.
    const bool ended = runToEnd();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(endError());
    EXPECT_EQ(endError()->code, Code::kDownloadFailed);
    EXPECT_EQ(retries_, 0);
    EXPECT_TRUE(filesBelow(downloadFolder_).empty());
}

TEST(DownloadDestinationTest, SuggestedNamesAreReducedToPlainNames) {
    struct Case {
        std::string suggested;
        std::string fallback;
        std::string expected;
    };
    // The fallback goes through the same reduction: "a/" has an empty last component, so "b/.c" is
    // used and becomes "c". When both are empty the name is "download". The long name is cut
    // before its extension, 251 letters and the 4 of .pkg making 255.
    const std::vector<Case> cases = {
        {"Driver 1.0.pkg", "x", "Driver 1.0.pkg"},
        {"../../etc/passwd", "x", "passwd"},
        {"/abs/name.dmg", "x", "name.dmg"},
        {"dir\\name.zip", "x", "name.zip"},
        {"...hidden", "x", "hidden"},
        {"..", "fallback.pkg", "fallback.pkg"},
        {"a/", "b/.c", "c"},
        {"", "", "download"},
        {std::string("bad\x01\nname\x7f.pkg"), "x", "badname.pkg"},
        {std::string(300, 'n') + ".pkg", "x", std::string(251, 'n') + ".pkg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FwlDownloadDestination::safeFileName(c.suggested, c.fallback), c.expected)
            << c.suggested;
    }
    // Sub-folder names are changed by replacing and prefixing, not by cutting as file names are:
    // "a/b" keeps both parts as "a_b". The empty name still gives a usable folder.
    EXPECT_EQ(FwlDownloadDestination::subFolderName("a/b"), "a_b");
    EXPECT_EQ(FwlDownloadDestination::subFolderName(".."), "_..");
    EXPECT_EQ(FwlDownloadDestination::subFolderName(""), "_");
}

TEST(FileDownloadTest, SuggestedFilenameFromTheHeaderOrTheAddress) {
    struct Case {
        std::string disposition;
        std::string url;
        std::string expected;
    };
    // The header goes before the address, and the encoded filename* before the plain filename.
    // From the address the query and the fragment are cut off and the rest is decoded. An address
    // without a path gives an empty name. No path reduction is expected here, that is the work of
    // safeFileName.
    const std::vector<Case> cases = {
        {"attachment; filename=\"a b.pkg\"", "http://h/x/y.pkg", "a b.pkg"},
        {"attachment; filename=plain.zip", "http://h/y", "plain.zip"},
        {"attachment; filename=\"q\\\"uote.pkg\"", "http://h/y", "q\"uote.pkg"},
        {"attachment; filename*=UTF-8''%C3%A9t%C3%A9.pkg; filename=\"ete.pkg\"", "http://h/y",
         "\xC3\xA9t\xC3\xA9.pkg"},
        {"inline", "http://h/dir/Name%20One.dmg?x=1#f", "Name One.dmg"},
        {"", "http://h", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FileDownload::suggestedFilename(c.disposition, c.url), c.expected)
            << c.disposition << " " << c.url;
    }
}

// A request that hands work to the main thread from execute and records what it saw.
class HandOffRequest : public FwlServerAccessRequest {
public:
    using FwlServerAccessRequest::FwlServerAccessRequest;
    // Has to be set before the request is queued, because the worker's thread may call execute
    // right after that.
    std::function<bool()> onMain;
    // -1 until execute is through, then 1 if the hand-off ran on the main thread and 0 if it was
    // given up.
    std::atomic<int> answer{-1};
    std::atomic<bool> entered{false};
    void execute() override {
        // Set before the blocking call, so a test can tell that execute has begun while answer is
        // still -1.
        entered = true;
        answer = runOnMainAndWait([this] { ranOnMain = onMain(); }) ? 1 : 0;
    }
    // Takes the value that onMain returns, so it stays false both when the hand-off does not run
    // and when it runs but answers false.
    std::atomic<bool> ranOnMain{false};
};

TEST(ServerAccessRequestHandOffTest, RunsOnTheMainThreadAndGivesUpWhenTheWorkerGoes) {
    platform::ManualEventLoop loop;
    platform::NotificationCenter centre;
    // Lives outside the inner scope so that it can be examined after the worker is gone. The
    // request without a worker is only a placeholder until then.
    auto request = std::make_shared<HandOffRequest>(nullptr);
    {
        FwlServerAccessWorker worker(loop, centre);
        EXPECT_EQ(&worker.notificationCenter(), &centre);
        EXPECT_EQ(&worker.eventLoop(), &loop);
        ASSERT_TRUE(worker.startThread());
        auto ran = std::make_shared<HandOffRequest>(&worker);
        ran->onMain = [&] { return loop.isMainThread(); };
        worker.putRequest(ran);
        ASSERT_TRUE(runManualLoopUntil(loop, [&] { return ran->answer != -1; }));
        EXPECT_EQ(ran->answer, 1);
        EXPECT_TRUE(ran->ranOnMain);

        request = std::make_shared<HandOffRequest>(&worker);
        request->onMain = [] { return true; };
        worker.putRequest(request);
        // Wait until the request is inside execute, then destroy the worker without running
        // the loop: the hand-off is given up.
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        // The wait sleeps and does not turn the loop, since a turn could carry out the hand-off
        // that has to stay open.
        while (!request->entered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(request->entered);
    }
    // The answer is already there when the destructor returns, so destroying the worker both
    // releases the waiting execute and lets it finish.
    EXPECT_EQ(request->answer, 0);
    // Runs whatever is still queued. onMain would return true, so ranOnMain would show it if the
    // abandoned hand-off were carried out late.
    loop.runPending();
    EXPECT_FALSE(request->ranOnMain);
}

// The call returns the error it keeps, or nullopt after clearing. The test goes through the three
// situations: no error set, an error with another code, and an error with the given code, which
// must still be set afterwards.
TEST(ServerAccessRequestErrorTest, RetryForgetsEveryErrorButTheCancel) {
    FwlServerAccessRequest request;
    EXPECT_EQ(request.forgetRequestErrorUnlessCode(Code::kCancelled), std::nullopt);
    request.setRequestError(FwlError("d", Code::kDownloadFailed));
    EXPECT_EQ(request.forgetRequestErrorUnlessCode(Code::kCancelled), std::nullopt);
    EXPECT_EQ(request.requestError(), std::nullopt);
    request.setRequestError(FwlError("d", Code::kCancelled));
    EXPECT_EQ(request.forgetRequestErrorUnlessCode(Code::kCancelled),
              FwlError("d", Code::kCancelled));
    EXPECT_EQ(request.requestError(), FwlError("d", Code::kCancelled));
}

} // namespace
} // namespace fwltest

namespace fwltest {
namespace {

// The build signs the demo's served tree with its own key pair and puts the public key into the
// demo root: every package and firmware file verifies against that key folder.
TEST(DemoSignedUpdatesTest, EveryServedPackageVerifiesWithTheDemoRootKey) {
    const fs::path served = DEMO_UPDATES;
    const FwlSignatureVerifier verifier(fs::path(DEMO_ROOT) /
                                        "Library/Application Support/Fetchwell/TrustedKeys");
    // Checked first, because without a key every verification below would fail for the same
    // reason.
    ASSERT_EQ(verifier.trustedKeyCount(), 1u);
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(served / "packages")) {
        if (!entry.is_regular_file() || entry.path().extension() == ".sig")
            continue;
        const std::string signature = readFile(entry.path().string() + ".sig");
        EXPECT_TRUE(verifier.verifyFile(entry.path(), signature).valid()) << entry.path();
        // Dropping the first byte must spoil the signature, which shows that the verifier really
        // looks at it. An empty signature would make substr throw, so a package without its .sig
        // file fails the test here too.
        EXPECT_FALSE(verifier.verifyFile(entry.path(), signature.substr(1)).valid());
        ++checked;
    }
    // Keeps the test from passing when the packages folder is empty.
    EXPECT_GT(checked, 0);
}

TEST(SignatureVerifierTest, KeysOthersCouldWriteAreNotTrusted) {
    char pattern[] = "/tmp/fwl-keys-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    trustedKey().writePublicKey(folder / "a.pem");
    // A file that cannot be read as a key is counted as rejected and does not keep the good key
    // beside it from loading.
    std::ofstream(folder / "junk.pem") << "not a key";
    fs::permissions(folder, fs::perms::owner_all);
    {
        const FwlSignatureVerifier verifier(folder);
        EXPECT_EQ(verifier.trustedKeyCount(), 1u);
        EXPECT_EQ(verifier.rejectedKeys().size(), 1u);
    }
    fs::permissions(folder / "a.pem", fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(FwlSignatureVerifier(folder).trustedKeyCount(), 0u);
    // The key's mode is put back before the folder is opened up, so the next count of zero is due
    // to the folder alone.
    fs::permissions(folder / "a.pem", fs::perms::group_write, fs::perm_options::remove);
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(FwlSignatureVerifier(folder).trustedKeyCount(), 0u);
    // A folder that does not exist gives a verifier without keys and no exception.
    EXPECT_EQ(FwlSignatureVerifier(folder / "missing").trustedKeyCount(), 0u);
    fs::remove_all(folder);
}

} // namespace
} // namespace fwltest
