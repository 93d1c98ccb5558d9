/*
 * Runs the file manager functions on real files below a temporary directory that the fixture
 * creates for each test and removes afterwards. Every operation takes a dictionary of options and
 * an optional Error pointer, and reports failure by its return value. The tests check the effect
 * on disk, and that a failure gives one fixed error whatever its cause.
 */
#include "navigator/workflow/NSFileManagerExtension.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using namespace NSFileManagerExtension;
using platform::Dictionary;

// The one domain and code expected for each failure, be it a missing parent, an existing target or
// an absent source.
const Error kDomainError{"com.quillmark.FileManagerExtension", 4};

class NSFileManagerExtensionTest : public ::testing::Test {
protected:
    NSFileManagerExtensionTest() {
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "navfme-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~NSFileManagerExtensionTest() override {
        // The error_code overload does not report failures by throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void touch(const fs::path& file, std::string_view contents = "x") {
        ASSERT_TRUE(platform::writeFileAtomically(file, contents));
    }

    fs::path root_;
};

TEST_F(NSFileManagerExtensionTest, CreateDirectory) {
    // Octal 0750: everything for the owner, read and search for the group, nothing for others.
    const Dictionary attributes{{"NSFilePosixPermissions", 0750}};
    const Dictionary withParents{{"attributes", attributes}, {"intermediate directories", true}};
    Error error;
    ASSERT_TRUE(createDirectoryAtPath(root_ / "a/b/c/", withParents, &error));
    // The attributes apply to each parent created on the way, not just to the last folder.
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_EQ(fs::status(root_ / folder).permissions(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
            << folder;
    }
    // With intermediate directories an existing folder is a success; without them, as for "d"
    // below, it is a failure.
    EXPECT_TRUE(createDirectoryAtPath(root_ / "a/b", withParents)); // exists already

    EXPECT_TRUE(createDirectoryAtPath(root_ / "d", {}, &error));
    EXPECT_EQ(error, Error{}); // untouched on success
    const struct {
        const char* path;
        Dictionary option;
    } failures[] = {
        {"d", {}},                                      // exists
        {"x/y", {}},                                    // no parent
        {"x/y", {{"intermediate directories", false}}}, // no parent
        {"file/sub", withParents},                      // parent is a file
        {"file", withParents},                          // a file is in the way
    };
    // The table only holds names, so creating the file here is early enough for the cases that
    // need it.
    touch(root_ / "file");
    for (const auto& c : failures) {
        Error failure;
        EXPECT_FALSE(createDirectoryAtPath(root_ / c.path, c.option, &failure)) << c.path;
        EXPECT_EQ(failure, kDomainError) << c.path;
    }
    EXPECT_FALSE(createDirectoryAtPath(root_ / "d", {})); // no error out
}

TEST_F(NSFileManagerExtensionTest, RemoveMoveCopyAndList) {
    fs::create_directories(root_ / "tree/sub");
    touch(root_ / "tree/sub/f", "content");
    touch(root_ / "tree/g");

    // Names only, in sorted order and without descending into sub.
    EXPECT_EQ(contentsOfDirectoryAtPath(root_ / "tree", {}),
              (std::vector<std::string>{"g", "sub"}));
    ASSERT_TRUE(copyItemAtPath(root_ / "tree", root_ / "copy", {}));
    EXPECT_EQ(platform::readWholeFile(root_ / "copy/sub/f").value_or(""), "content");
    ASSERT_TRUE(moveItemAtPath(root_ / "copy", root_ / "moved", {}));
    EXPECT_FALSE(fs::exists(root_ / "copy"));
    EXPECT_TRUE(fs::exists(root_ / "moved/sub/f"));
    ASSERT_TRUE(removeItemAtPath(root_ / "moved", {}));
    EXPECT_FALSE(fs::exists(root_ / "moved"));
    ASSERT_TRUE(removeItemAtPath(root_ / "tree/g", {}));

    Error error;
    EXPECT_FALSE(removeItemAtPath(root_ / "absent", {}, &error));
    EXPECT_EQ(error, kDomainError);
    // Cleared before each check, or the equal error from the last failure would satisfy the next
    // comparison.
    error = {};
    EXPECT_FALSE(moveItemAtPath(root_ / "absent", root_ / "to", {}, &error));
    EXPECT_EQ(error, kDomainError);
    error = {};
    touch(root_ / "other");
    EXPECT_FALSE(copyItemAtPath(root_ / "tree", root_ / "other", {}, &error)); // destination exists
    EXPECT_EQ(error, kDomainError);
    error = {};
    EXPECT_FALSE(moveItemAtPath(root_ / "other", root_ / "tree", {}, &error));
    EXPECT_EQ(error, kDomainError);
    // The refused copy and move have left the existing tree intact.
    EXPECT_TRUE(fs::exists(root_ / "tree/sub/f"));
    error = {};
    // Listing a plain file gives std::nullopt rather than an empty list.
    EXPECT_EQ(contentsOfDirectoryAtPath(root_ / "other", {}, &error), std::nullopt);
    EXPECT_EQ(error, kDomainError);
}

} // namespace
