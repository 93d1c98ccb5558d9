#include "platform/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporary) {
    TempDir dir;
    const auto file = dir / "settings.plist";
    writeText(file, "old content that is longer than the new one");

    EXPECT_EQ(writeFileAtomically(file, "new"), "");
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings.plist"});

    EXPECT_EQ(writeFileAtomically(file, ""), "");
    EXPECT_EQ(readText(file), "");
}

TEST(AtomicFileTest, WritesBinaryContentWhole) {
    TempDir dir;
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    EXPECT_EQ(writeFileAtomically(dir / "blob", bytes), "");
    EXPECT_EQ(readText(dir / "blob"), bytes);
}

TEST(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
    TempDir dir;
    for (const mode_t mode : {0600, 0640, 0755}) {
        SCOPED_TRACE(mode);
        const auto file = dir / "f";
        writeText(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(writeFileAtomically(file, "new"), "");
        EXPECT_EQ(permissionsOf(file), mode);
    }
}

TEST(AtomicFileTest, NewFileGetsReadableDefaultPermissions) {
    TempDir dir;
    const mode_t old = ::umask(022);
    const std::string reason = writeFileAtomically(dir / "new", "x");
    ::umask(old);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(permissionsOf(dir / "new"), 0644);
}

TEST(AtomicFileTest, ReadWholeFile) {
    TempDir dir;
    writeText(dir / "f", std::string("a\0b", 3));
    std::string contents = "untouched";
    ASSERT_TRUE(readWholeFile(dir / "f", contents));
    EXPECT_EQ(contents, std::string("a\0b", 3));
    contents = "untouched";
    EXPECT_FALSE(readWholeFile(dir / "missing", contents));
    EXPECT_EQ(contents, "untouched");
}

// Runs writeFileAtomically as a user that may not write into the folder. Root may write
// anywhere, so then the call runs in a child process that has given up its rights.
std::optional<std::string> writeWithoutRights(const std::filesystem::path& file,
                                              const std::string& contents) {
    const auto folder = file.parent_path();
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        std::string reason = writeFileAtomically(file, contents);
        ::chmod(folder.c_str(), 0755);
        return reason;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const std::string reason = writeFileAtomically(file, contents);
        const ssize_t n = ::write(fds[1], reason.data(), reason.size());
        ::_exit(n == static_cast<ssize_t>(reason.size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string reason;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        reason.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return reason;
}

TEST(AtomicFileTest, UnwritableFolderKeepsTheOldFile) {
    TempDir dir;
    const auto folder = dir / "prefs";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
    const auto file = folder / "f";
    writeText(file, "old");
    ::chmod(file.c_str(), 0666);

    const auto reason = writeWithoutRights(file, "new");
    if (!reason) {
        GTEST_SKIP() << "cannot run without write rights here";
    }
    EXPECT_NE(*reason, "");
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(TempDir::entriesOf(folder), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old");

    // A file size limit makes the write itself fail part way (EFBIG).
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string reason = writeFileAtomically(file, "more than four bytes");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(reason, "");
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, ContentHandedOverInPiecesIsWrittenInOrder) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old content");
    const std::string big(100000, 'x');
    EXPECT_EQ(writeFileAtomically(file,
                                  [&](const ContentSink& sink) {
                                      sink("first ");
                                      sink("");
                                      sink(big);
                                      sink(" last");
                                  }),
              "");
    EXPECT_EQ(readText(file), "first " + big + " last");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, PiecesThatCannotAllBeWrittenKeepTheOldFile) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int piecesHandedOver = 0;
    const std::string reason = writeFileAtomically(file, [&](const ContentSink& sink) {
        for (const char* piece : {"ab", "cd", "ef", "gh"}) {
            sink(piece);
            ++piecesHandedOver;
        }
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(reason, "");
    EXPECT_EQ(piecesHandedOver, 4); // the producer runs to its end; the rest is dropped
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, AProducerThatThrowsLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old");
    EXPECT_THROW(writeFileAtomically(file,
                                     [](const ContentSink& sink) {
                                         sink("partial");
                                         throw std::runtime_error("out of values");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, FailuresReportAReasonAndLeaveNoTemporary) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    std::filesystem::create_directories(dir / "taken" / "inside");
    EXPECT_NE(writeFileAtomically(dir / "taken", "x"), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
    // A missing folder.
    EXPECT_NE(writeFileAtomically(dir / "missing" / "f", "x"), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
}

} // namespace
} // namespace platform
