#include "platform/Trash.h"

#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;

// 2026-07-15 01:02:03 local time: the info file's date is written in local time.
platform::Date deletionDate() {
    return platform::Date::localDate(2026, 7, 15).addingSeconds(3723);
}

std::string infoText(const std::string& encodedPath) {
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=2026-07-15T01:02:03\n";
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class TrashTest : public ::testing::Test {
protected:
    TempDir root;
    platform::UserFolders folders{root / "home", root / "data", root / "config"};
    fs::path trash = root / "data" / "Trash";
};

TEST_F(TrashTest, MovesTheFileAndWritesItsInfoFile) {
    // The path holds a space, a percent sign and a non-ASCII letter: all are encoded.
    const fs::path file = root / "docs" / "a b%\xc3\xa9.txt";
    writeText(file, "contents");

    const auto moved = platform::moveToTrash(file, folders, deletionDate());

    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, trash / "files" / "a b%\xc3\xa9.txt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readText(*moved), "contents");
    EXPECT_EQ(readText(trash / "info" / "a b%\xc3\xa9.txt.trashinfo"),
              infoText((root / "docs").string() + "/a%20b%25%C3%A9.txt"));
    // Missing folders are made private to the user.
    for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
}

TEST_F(TrashTest, NameClashesGetTheNextFreeNumber) {
    struct Case {
        fs::path file;
        std::string expectedName;
    };
    // A stale info file without its file reserves its name too.
    writeText(trash / "info" / "notes.3.txt.trashinfo", "stale");
    const std::vector<Case> cases = {
        {root / "one" / "notes.txt", "notes.txt"},
        {root / "two" / "notes.txt", "notes.2.txt"},
        {root / "three" / "notes.txt", "notes.4.txt"},
        {root / "one" / "README", "README"},
        {root / "two" / "README", "README.2"},
        {root / "one" / "archive.tar.gz", "archive.tar.gz"},
        {root / "two" / "archive.tar.gz", "archive.tar.2.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        writeText(c.file, c.file.string());
        const auto moved = platform::moveToTrash(c.file, folders, deletionDate());
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, trash / "files" / c.expectedName);
        EXPECT_EQ(readText(*moved), c.file.string());
        EXPECT_EQ(readText(trash / "info" / (c.expectedName + ".trashinfo")),
                  infoText(c.file.string()));
    }
    EXPECT_EQ(readText(trash / "info" / "notes.3.txt.trashinfo"), "stale");
}

TEST_F(TrashTest, FoldersLinksAndRelativePaths) {
    writeText(root / "project" / "sub" / "file", "x");
    fs::create_symlink("/nonexistent/target", root / "dangling");

    const auto folder = platform::moveToTrash(root / "project/", folders, deletionDate());
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, trash / "files" / "project");
    EXPECT_EQ(readText(*folder / "sub" / "file"), "x");
    EXPECT_EQ(readText(trash / "info" / "project.trashinfo"),
              infoText((root / "project").string()));

    // A link is trashed as a link, even one that points nowhere.
    const auto link = platform::moveToTrash(root / "dangling", folders, deletionDate());
    ASSERT_TRUE(link);
    EXPECT_TRUE(fs::is_symlink(*link));
    EXPECT_EQ(fs::read_symlink(*link), "/nonexistent/target");

    // A relative path is recorded as the absolute one.
    writeText(root / "rel.txt", "r");
    const fs::path oldCwd = fs::current_path();
    fs::current_path(root.path());
    const auto relative = platform::moveToTrash("./rel.txt", folders, deletionDate());
    fs::current_path(oldCwd);
    ASSERT_TRUE(relative);
    EXPECT_EQ(readText(trash / "info" / "rel.txt.trashinfo"),
              infoText((root / "rel.txt").string()));
}

TEST_F(TrashTest, FailuresLeaveNoInfoFileBehind) {
    // Nothing to move.
    EXPECT_FALSE(platform::moveToTrash(root / "missing.txt", folders, deletionDate()));
    // A folder cannot move into its own Trash, which lies inside it: the rename fails after
    // the info file was written, which must go again.
    const fs::path dataHome = root / "data";
    writeText(dataHome / "keep.txt", "kept");
    EXPECT_FALSE(platform::moveToTrash(dataHome, folders, deletionDate()));
    EXPECT_EQ(readText(dataHome / "keep.txt"), "kept");
    EXPECT_TRUE(TempDir::entriesOf(trash / "info").empty());
    EXPECT_TRUE(TempDir::entriesOf(trash / "files").empty());
}

TEST_F(TrashTest, TrashOnAnotherFileSystemCopiesThenRemoves) {
    // /dev/shm is a memory file system where one is mounted; the test folder lies on disk.
    struct stat shm {};
    struct stat tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system";
    }
    std::string pattern = "/dev/shm/trash-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path otherData = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{otherData};
    const platform::UserFolders otherFolders(root / "home", otherData, root / "config");
    const fs::path otherTrash = otherData / "Trash";

    writeText(root / "report.txt", "report");
    ::chmod((root / "report.txt").c_str(), 0640);
    writeText(root / "tree" / "a" / "b.txt", "b");
    fs::create_symlink("a/b.txt", root / "tree" / "link");

    const auto file = platform::moveToTrash(root / "report.txt", otherFolders, deletionDate());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, otherTrash / "files" / "report.txt");
    EXPECT_EQ(readText(*file), "report");
    EXPECT_EQ(modeOf(*file), 0640u);
    EXPECT_FALSE(fs::exists(root / "report.txt"));
    EXPECT_EQ(readText(otherTrash / "info" / "report.txt.trashinfo"),
              infoText((root / "report.txt").string()));

    const auto tree = platform::moveToTrash(root / "tree", otherFolders, deletionDate());
    ASSERT_TRUE(tree);
    EXPECT_EQ(readText(*tree / "a" / "b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(*tree / "link"));
    EXPECT_EQ(fs::read_symlink(*tree / "link"), "a/b.txt");
    EXPECT_FALSE(fs::exists(root / "tree"));

    // A clash on the other file system still picks a new name and leaves the first alone.
    writeText(root / "report.txt", "second");
    const auto second = platform::moveToTrash(root / "report.txt", otherFolders, deletionDate());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, otherTrash / "files" / "report.2.txt");
    EXPECT_EQ(readText(*file), "report");
    EXPECT_EQ(readText(*second), "second");
}

} // namespace
