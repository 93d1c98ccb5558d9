#include "platform/ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace platform {
namespace {

using testing::TempDir;

const ProcessOptions kCaptureOutput{ChildStream::Capture, ChildStream::Null};

TEST(ChildProcess, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    ChildProcessLauncher launcher;
    const ProcessResult result = launcher.run(
        "/usr/bin/printf", {"<%s>", "a b", "$HOME", "*", "'q'", ";", "", "x\ny"}, kCaptureOutput);
    ASSERT_TRUE(result.started());
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "<a b><$HOME><*><'q'><;><><x\ny>");
}

TEST(ChildProcess, ReportsExitStatusesAndSignals) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        int status;
        bool bySignal;
    };
    const Case cases[] = {
        {"/bin/true", {}, 0, false},
        {"/bin/false", {}, 1, false},
        {"/bin/sh", {"-c", "exit 7"}, 7, false},
        {"/bin/sh", {"-c", "kill -TERM $$"}, SIGTERM, true},
    };
    ChildProcessLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + (c.arguments.empty() ? "" : c.arguments.back()));
        const ProcessResult result = launcher.run(c.program, c.arguments);
        ASSERT_TRUE(result.started()) << result.startError->message;
        EXPECT_EQ(result.terminationStatus, c.status);
        EXPECT_EQ(result.terminatedBySignal, c.bySignal);
        EXPECT_EQ(result.succeeded(), c.status == 0 && !c.bySignal);
    }
}

TEST(ChildProcess, AChildReapedElsewhereIsNeverReportedAsSuccess) {
    // With SIGCHLD ignored the kernel reaps the child itself and waitpid fails: the status is
    // unknown, so neither 0 nor success may be reported.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    ChildProcessLauncher launcher;
    const ProcessResult quiet = launcher.run("/bin/true", {});
    const ProcessResult captured =
        launcher.run("/bin/sh", {"-c", "echo out; exit 3"}, kCaptureOutput);
    ::sigaction(SIGCHLD, &previous, nullptr);

    for (const ProcessResult* result : {&quiet, &captured}) {
        ASSERT_TRUE(result->started());
        ASSERT_TRUE(result->waitError.has_value());
        EXPECT_NE(result->waitError->find("cannot wait"), std::string::npos);
        EXPECT_EQ(result->terminationStatus, -1);
        EXPECT_FALSE(result->succeeded());
    }
    EXPECT_EQ(captured.standardOutput, "out\n");
    // Waiting works again once SIGCHLD has its action back.
    const ProcessResult after = launcher.run("/bin/true", {});
    EXPECT_FALSE(after.waitError.has_value());
    EXPECT_TRUE(after.succeeded());
}

TEST(ChildProcess, AProgramThatCannotStartGivesAStartError) {
    TempDir dir;
    testing::writeText(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    struct Case {
        std::filesystem::path program;
        std::string reasonPart;
        int code;
    };
    const Case cases[] = {
        {dir / "missing", "No such file", ENOENT},
        {dir / "not-executable", "Permission denied", EACCES},
        {dir.path(), "Permission denied", EACCES},
        {"", "no program path", EINVAL},
    };
    ChildProcessLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.string());
        const ProcessResult result = launcher.run(c.program, {"x"});
        ASSERT_FALSE(result.started());
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(result.startError->domain, kProcessStartErrorDomain);
        EXPECT_EQ(result.startError->code, c.code);
        EXPECT_NE(result.startError->message.find(c.reasonPart), std::string::npos)
            << result.startError->message;
        EXPECT_NE(result.startError->message.find(c.program.string()), std::string::npos);
    }
    const ProcessResult nul = launcher.run("/bin/true", {std::string("a\0b", 3)});
    EXPECT_FALSE(nul.started());
}

TEST(ChildProcess, StandardInputIsTheNullDevice) {
    // Reading an inherited terminal or pipe would block the test.
    ChildProcessLauncher launcher;
    const ProcessResult result = launcher.run("/bin/cat", {}, kCaptureOutput);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "");
}

TEST(ChildProcess, CapturesBothStreamsBeyondThePipeBuffer) {
    ChildProcessLauncher launcher;
    const ProcessResult result = launcher.run(
        "/bin/sh", {"-c", "head -c 200000 /dev/zero >&2; head -c 300000 /dev/zero; echo tail >&2"},
        {ChildStream::Capture, ChildStream::Capture});
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), 300000u);
    EXPECT_EQ(result.standardError.size(), 200005u);
    EXPECT_EQ(result.standardError.substr(200000), "tail\n");
}

TEST(ChildProcess, OnlyTheStandardDescriptorsAreInherited) {
    // A descriptor opened without close-on-exec, as some libraries still do.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ASSERT_EQ(::dup2(leaky, 57), 57);
    ::close(leaky);
    ChildProcessLauncher launcher;
    const ProcessResult result = launcher.run("/bin/ls", {"/proc/self/fd"}, kCaptureOutput);
    ::close(57);
    ASSERT_TRUE(result.succeeded());
    std::istringstream lines(result.standardOutput);
    std::vector<int> fds;
    for (std::string line; std::getline(lines, line);) {
        fds.push_back(std::stoi(line));
    }
    // 0-2, plus the one ls opens to read the folder.
    EXPECT_LE(fds.size(), 4u) << result.standardOutput;
    EXPECT_EQ(std::count(fds.begin(), fds.end(), 57), 0) << result.standardOutput;
}

TEST(ChildProcess, IgnoredSignalsAreResetForTheChild) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(SIGPIPE, &ignore, &old);
    ChildProcessLauncher launcher;
    const ProcessResult result =
        launcher.run("/bin/grep", {"^SigIgn:", "/proc/self/status"}, kCaptureOutput);
    ::sigaction(SIGPIPE, &old, nullptr);
    ASSERT_TRUE(result.succeeded());
    // A hexadecimal mask, bit n-1 for signal n. (glibc keeps its own internal real-time
    // signals ignored; only the ordinary ones matter here.)
    const std::string mask = result.standardOutput.substr(result.standardOutput.find('\t') + 1);
    const unsigned long long ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & ((1ull << 31) - 1), 0u) << result.standardOutput;
}

TEST(ChildProcess, FindExecutableSearchesAbsoluteFoldersInOrder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directories(dir / "c" / "tool");
    testing::writeText(dir / "a" / "tool", "");
    ::chmod((dir / "a" / "tool").c_str(), 0644);
    testing::writeText(dir / "b" / "tool", "");
    ::chmod((dir / "b" / "tool").c_str(), 0755);
    const std::string a = (dir / "a").string();
    const std::string b = (dir / "b").string();
    const std::string c = (dir / "c").string();

    // Not executable, or a folder: passed over.
    EXPECT_EQ(findExecutable("tool", c + ":" + a + ":" + b), dir / "b" / "tool");
    EXPECT_EQ(findExecutable("tool", c + ":" + a), std::nullopt);
    // Relative and empty entries depend on the current folder: never used.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(findExecutable("tool", "b::."), std::nullopt);
    std::filesystem::current_path(previous);
    EXPECT_EQ(findExecutable("b/tool", dir.path().string()), std::nullopt);
    EXPECT_EQ(findExecutable("", b), std::nullopt);
}

} // namespace
} // namespace platform
