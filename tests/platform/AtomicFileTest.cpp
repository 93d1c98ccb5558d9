/*
 * Checks that a file is replaced either completely or not at all, whether its content comes as one
 * string or in pieces from a producer. Each test works in a temporary folder of its own and looks
 * afterwards at the content and, in most cases, at the folder's entries, where a forgotten
 * temporary file would show. Failures are brought about with real means: missing rights, a file
 * size limit, a throwing producer and targets that cannot be replaced. Limits, umask and signal
 * handlers belong to the whole process, so the tests put them back before they check results.
 */
#include "platform/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

// The failure's message; empty on success.
std::string reasonOf(const Result<void>& written) {
    return written ? std::string() : written.error().message;
}

mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the set-id and sticky bits along with the nine permission bits, so an
    // unexpected one makes a comparison fail. If stat fails the result is 0.
    return st.st_mode & 07777;
}

TEST(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporary) {
    TempDir dir;
    const auto file = dir / "settings.plist";
    // The old text is longer on purpose: writing over it in place without truncating would leave
    // its tail behind "new".
    writeText(file, "old content that is longer than the new one");

    EXPECT_TRUE(writeFileAtomically(file, "new"));
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings.plist"});

    // Empty content gives an empty file. It neither removes the file nor counts as nothing to do.
    EXPECT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(readText(file), "");
}

TEST(AtomicFileTest, WritesBinaryContentWhole) {
    TempDir dir;
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The product wraps through all 256 byte values, zero and line feed among them, so a text
        // conversion or a stop at a zero byte would be noticed.
        bytes[i] = static_cast<char>(i * 7);
    }
    EXPECT_TRUE(writeFileAtomically(dir / "blob", bytes));
    EXPECT_EQ(readText(dir / "blob"), bytes);
}

TEST(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
    TempDir dir;
    for (const mode_t mode : {0600, 0640, 0755}) {
        SCOPED_TRACE(mode);
        const auto file = dir / "f";
        writeText(file, "old");
        // chmod sets the mode exactly, where the mode of a newly created file would depend on the
        // umask. The replacement is a new file moved into place, so the mode has to be carried
        // over to it.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_TRUE(writeFileAtomically(file, "new"));
        EXPECT_EQ(permissionsOf(file), mode);
    }
}

TEST(AtomicFileTest, NewFileGetsReadableDefaultPermissions) {
    TempDir dir;
    // With this umask the usual 0666 for new files becomes 0644. Fixing it makes the expected
    // value independent of the user's settings.
    const mode_t old = ::umask(022);
    const Result<void> written = writeFileAtomically(dir / "new", "x");
    ::umask(old);
    EXPECT_EQ(reasonOf(written), "");
    EXPECT_EQ(permissionsOf(dir / "new"), 0644);
}

TEST(AtomicFileTest, ReadWholeFile) {
    TempDir dir;
    // The length is given explicitly because the constructor without it would stop at the zero
    // byte and leave just "a".
    writeText(dir / "f", std::string("a\0b", 3));
    const Result<std::string> contents = readWholeFile(dir / "f");
    ASSERT_TRUE(contents);
    EXPECT_EQ(*contents, std::string("a\0b", 3));
    const Result<std::string> missing = readWholeFile(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, kAtomicFileDomain);
    EXPECT_EQ(missing.error().code, ENOENT) << missing.error().message;
}

// Runs writeFileAtomically as a user that may not write into the folder. Root may write
// anywhere, so then the call runs in a child process that has given up its rights.
std::optional<std::string> writeWithoutRights(const std::filesystem::path& file,
                                              const std::string& contents) {
    const auto folder = file.parent_path();
    // An ordinary user can simply take the write right from the folder and give it back after the
    // call. The returned reason is empty if the write succeeded, while nullopt means that the
    // attempt could not be made.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        std::string reason = reasonOf(writeFileAtomically(file, contents));
        ::chmod(folder.c_str(), 0755);
        return reason;
    }
    // The child has its own copy of memory, so the reason has to come back through a pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The group goes first: after setuid the process would no longer have the right to change
        // it. The child leaves through _exit, so it does not run the exit handlers or flush the
        // buffers it inherited from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const std::string reason = reasonOf(writeFileAtomically(file, contents));
        const ssize_t n = ::write(fds[1], reason.data(), reason.size());
        ::_exit(n == static_cast<ssize_t>(reason.size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string reason;
    char buffer[256];
    ssize_t n = 0;
    // Reading ends when the last write end is closed. The parent has closed its own above, or this
    // loop would wait forever. The pipe is emptied before waitpid, so the child cannot block on a
    // full pipe while the parent waits for it.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        reason.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Covers a child that could not change its user (3), one that could not deliver its reason (4)
    // and one ended by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return reason;
}

TEST(AtomicFileTest, UnwritableFolderKeepsTheOldFile) {
    TempDir dir;
    // A sub-folder is used so that its mode can be changed alone, while the folder above it is
    // opened for passing through by the other user.
    const auto folder = dir / "prefs";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
    const auto file = folder / "f";
    // The file itself is made writable for everyone just below, so writing into it directly would
    // succeed and change "old". Only the folder stands in the way.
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
    // The text has 20 bytes, so the write gets through 4 of them at most and a partly filled
    // temporary file has to be cleaned up.
    small.rlim_cur = 4;
    // Without this the signal for exceeding the limit would end the test process before the write
    // could report its error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> written = writeFileAtomically(file, "more than four bytes");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, kAtomicFileDomain);
    EXPECT_EQ(written.error().code, EFBIG) << written.error().message;
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, ContentHandedOverInPiecesIsWrittenInOrder) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old content");
    const std::string big(100000, 'x');
    EXPECT_TRUE(writeFileAtomically(file, [&](const ContentSink& sink) {
        sink("first ");
        // An empty piece must neither end the content nor count as an error.
        sink("");
        sink(big);
        sink(" last");
    }));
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
    const Result<void> written = writeFileAtomically(file, [&](const ContentSink& sink) {
        // Four pieces of two bytes make eight, twice the limit, so the file cannot be completed
        // however the pieces are grouped into writes.
        for (const char* piece : {"ab", "cd", "ef", "gh"}) {
            sink(piece);
            ++piecesHandedOver;
        }
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(reasonOf(written), "");
    EXPECT_EQ(piecesHandedOver, 4); // the producer runs to its end; the rest is dropped
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, AProducerThatThrowsLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto file = dir / "f";
    writeText(file, "old");
    // The exception must reach the caller with its type unchanged, and the temporary file has to
    // be removed on the way out although "partial" was already handed over.
    EXPECT_THROW((void)writeFileAtomically(file,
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
    std::filesystem::create_directories(dir / "taken" / "inside");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling");
    struct Case {
        std::filesystem::path target;
        int code;
        std::string messagePart;
    };
    // The cases fail at different steps. For "taken" the temporary file exists already and the
    // rename fails, for "missing" it cannot even be created, and the dangling link is refused with
    // a message of its own.
    const std::vector<Case> cases = {
        // A folder in the target's place cannot be replaced by a file.
        {dir / "taken", EISDIR, "cannot rename"},
        {dir / "missing" / "f", ENOENT, "cannot create a temporary file"},
        {dir / "dangling", ENOENT, "which does not exist; not replaced"},
    };
    for (const Case& c : cases) {
        const Result<void> written = writeFileAtomically(c.target, "x");
        ASSERT_FALSE(written) << c.target;
        EXPECT_EQ(written.error().domain, kAtomicFileDomain);
        EXPECT_EQ(written.error().code, c.code) << written.error().message;
        EXPECT_NE(written.error().message.find(c.messagePart), std::string::npos)
            << written.error().message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
    // The write must not have created the file that the link points to.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "nothing")));
    // The link is still there, and neither the missing parent folder nor a temporary file has been
    // added.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling", "taken"}));
}

} // namespace
} // namespace platform
