// The privileged helper's protocol run against the real helper (started directly, confined to a
// fixture root), the mapping of pkexec's endings to the authorisation's answers, and the shared
// authorisation's life: one helper per authorisation, however many steps use it.

#include "navigator/workflow/FwlSecurityManager.h"

#include "navigator/workflow/FwlPkexecHelperLauncher.h"
#include "navigator/workflow/FwlPrivilegedProtocol.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace navigator;

namespace {

using platform::testing::TempDir;
using Security = FwlSecurityManager;

const std::filesystem::path kHelper = FETCHWELL_PRIVILEGED;

// A small executable script standing in for pkexec.
std::filesystem::path writeScript(const TempDir& dir, const std::string& name,
                                  const std::string& body) {
    const std::filesystem::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

class PrivilegedHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(root_ / "root");
        ASSERT_EQ(client_.start(FwlDirectHelperLauncher(kHelper, rootPath())),
                  Security::kStatusSuccess);
    }
    std::filesystem::path rootPath() const { return root_ / "root"; }

    TempDir root_;
    FwlPrivilegedHelperClient client_;
};

TEST_F(PrivilegedHelperTest, RunsAllowedToolsInsideTheRootAndRefusesEverythingElse) {
    const std::string inside = (rootPath() / "Applications/Kavro").string();
    const std::string outside = (root_ / "outside").string();
    std::filesystem::create_directory(outside);

    struct Case {
        std::vector<std::string> argv;
        int status; // 0, kStatusToolExecuteFailure, or 1 for "the tool's own failure"
    };
    const std::vector<Case> cases{
        {{"/bin/mkdir", "-pv", inside}, 0},
        {{"/bin/chmod", "-Rv", "775", inside}, 0},
        // The tool ran and failed: its exit status comes back, not success.
        {{"/bin/mv", "-v", (rootPath() / "tmp/KavroFetchwellTmp/no-such-file").string(), inside},
         1},
        // Outside the root, or escaping it with "..".
        {{"/bin/rm", "-Rv", outside}, Security::kStatusToolExecuteFailure},
        {{"/bin/rm", "-Rv", (rootPath() / "../outside").string()},
         Security::kStatusToolExecuteFailure},
        // Not one of the tools, not by its absolute path, or smuggled through a shell.
        {{"/bin/sh", "-c", "rm -rf " + outside}, Security::kStatusToolExecuteFailure},
        {{"mkdir", inside}, Security::kStatusToolExecuteFailure},
        {{"/usr/bin/find", inside, "-exec", "rm", "{}", ";"}, Security::kStatusToolExecuteFailure},
        {{"/bin/../bin/rm", "-Rv", inside}, Security::kStatusToolExecuteFailure},
        {{std::string("/bin/rm\0x", 9), inside}, Security::kStatusToolExecuteFailure},
    };
    for (const Case& c : cases) {
        const auto answer = client_.run(c.argv);
        if (c.status == 1) {
            EXPECT_GT(answer.status, 0) << c.argv.front() << answer.output;
        } else {
            EXPECT_EQ(answer.status, c.status) << c.argv.front() << " " << answer.output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(inside));
    EXPECT_TRUE(std::filesystem::is_directory(outside));
    // The helper still answers after refusals and failures.
    EXPECT_EQ(client_.run({"/bin/rm", "-Rv", inside}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(inside));
}

TEST_F(PrivilegedHelperTest, PackageInstallerIsTheStandInBesideTheHelper) {
    // Any file that is not a package makes dpkg-deb fail; what matters is that it ran.
    const std::filesystem::path package = rootPath() / "tmp/KavroFetchwellTmp/broken.deb";
    std::filesystem::create_directories(package.parent_path());
    std::ofstream(package) << "not a package";
    const auto answer = client_.run(
        {"/usr/sbin/installer", "-pkg", package.string(), "-target", rootPath().string()});
    EXPECT_GT(answer.status, 0);
    EXPECT_NE(answer.output.find("dpkg-deb"), std::string::npos) << answer.output;
}

TEST(PrivilegedProtocolTest, BrokenOrOversizedMessagesEndTheConversation) {
    const auto readFrom = [](const std::string& bytes) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_TRUE(FwlPrivilegedProtocol::writeAll(fds[1], bytes));
        ::close(fds[1]);
        auto request = FwlPrivilegedProtocol::readRequest(fds[0]);
        ::close(fds[0]);
        return request;
    };
    const std::string good = FwlPrivilegedProtocol::encodeRequest({"/bin/rm", "-Rv", "/x y"});
    EXPECT_EQ(readFrom(good), (std::vector<std::string>{"/bin/rm", "-Rv", "/x y"}));
    EXPECT_FALSE(readFrom(good.substr(0, good.size() - 1)));        // cut short
    EXPECT_FALSE(readFrom(std::string("\0\0\0\0", 4)));             // no program
    EXPECT_FALSE(readFrom(std::string("\0\0\0\x41", 4)));           // 65 strings
    EXPECT_FALSE(readFrom(std::string("\0\0\0\x01\x7f\0\0\0", 8))); // a 2 GB string
    EXPECT_FALSE(readFrom(""));
}

TEST(PkexecLauncherTest, EndingsMapToTheAuthorisationAnswers) {
    TempDir dir;
    struct Case {
        std::string script;
        int status;
    };
    const std::vector<Case> cases{
        // pkexec runs the helper: granted.
        {"exec \"$1\" --root " + dir.path().string(), Security::kStatusSuccess},
        {"echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
         Security::kStatusCanceled},
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 127",
         Security::kStatusDenied},
        {"echo 'Error executing command as another user: No authentication agent found.' >&2; "
         "exit 127",
         Security::kStatusInteractionNotAllowed},
        {"echo 'Refusing to render service to dead parents.' >&2; exit 1",
         Security::kStatusInteractionNotAllowed},
        {"kill -9 $$", Security::kStatusInteractionNotAllowed},
        // Through pkexec the helper serves only the real system: a root of the caller's choice
        // ends it before it greets.
        {"PKEXEC_UID=1000 exec \"$1\" --root " + dir.path().string(),
         Security::kStatusInteractionNotAllowed},
    };
    int index = 0;
    for (const Case& c : cases) {
        const auto pkexec = writeScript(dir, "pkexec" + std::to_string(index++), c.script);
        FwlPrivilegedHelperClient client;
        EXPECT_EQ(client.start(FwlPkexecHelperLauncher(kHelper, pkexec)), c.status) << c.script;
        EXPECT_EQ(client.isRunning(), c.status == Security::kStatusSuccess);
    }
    // No pkexec on the system: nobody can be asked.
    FwlPrivilegedHelperClient client;
    EXPECT_EQ(client.start(FwlPkexecHelperLauncher(kHelper, dir / "no-pkexec")),
              Security::kStatusInteractionNotAllowed);
}

class SecurityManagerTest : public ::testing::Test {
protected:
    SecurityManagerTest() {
        std::filesystem::create_directory(root_ / "root");
        security_.setHelperPath(kHelper);
        security_.setLayout(platform::SystemLayout(root_ / "root"));
    }

    int step(const std::string& folder) {
        return FwlServerAccessRequestInstallSoftware::runPrivilegedStep(
            security_, {{"/bin/mkdir", "-pv", (root_ / "root/Applications" / folder).string()}},
            false, nullptr);
    }

    TempDir root_;
    Security security_;
};

TEST_F(SecurityManagerTest, OneHelperPerAuthorisationUntilItIsReleased) {
    EXPECT_EQ(step("a"), 0);
    EXPECT_EQ(step("b"), 0);
    EXPECT_EQ(step("c"), 0);
    EXPECT_EQ(security_.helperStartCount(), 1u);
    security_.releaseAuthorization();
    security_.releaseAuthorization(); // releasing twice is harmless
    EXPECT_EQ(step("d"), 0);
    EXPECT_EQ(security_.helperStartCount(), 2u);
    for (const char* folder : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(std::filesystem::is_directory(root_ / "root/Applications" / folder)) << folder;
    }
}

TEST_F(SecurityManagerTest, AbsentHelperGivesNoAuthorisationAndTheStepsSayNobodyCouldBeAsked) {
    security_.setHelperPath(root_ / "no-helper");
    {
        FwlAuthorizationScope scope(security_);
        EXPECT_EQ(scope.get(), nullptr);
    }
    EXPECT_EQ(step("a"), Security::kStatusInteractionNotAllowed);
    EXPECT_FALSE(std::filesystem::exists(root_ / "root/Applications/a"));
}

TEST_F(SecurityManagerTest, ReleaseWaitsForTheStepThatHoldsTheAuthorisation) {
    std::atomic<bool> released{false};
    std::thread releaser;
    {
        FwlAuthorizationScope scope(security_);
        ASSERT_NE(scope.get(), nullptr);
        ASSERT_EQ(scope.get()->copyRights(), 0);
        releaser = std::thread([&] {
            security_.releaseAuthorization();
            released = true;
        });
        // The release cannot get past the held lock, so the helper still answers.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(scope.get()
                          ->executeWithPrivileges(
                              "/bin/mkdir", {"-pv", (root_ / "root/Applications/held").string()})
                          .status,
                      0);
        }
        EXPECT_FALSE(released);
    }
    releaser.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(security_.helperStartCount(), 1u);
}

} // namespace
