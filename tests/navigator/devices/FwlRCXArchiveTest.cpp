/*
 * Checks how an RCX data model is taken out of a downloaded zip archive, and which failure is
 * reported when there is none. The archives are built in memory, a work folder is made for each,
 * and the archive is unpacked there and read. Besides the result, the tests look at the disk,
 * since an entry or link that points out of the work folder must refuse the whole archive and
 * leave nothing outside.
 */
#include "navigator/devices/FwlRCXArchive.h"

#include "tests/support/navigator/RCXTestSupport.h"
#include "tests/support/navigator/ZipTestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using Failure = FwlRCXArchive::Failure;

// The firmware version in section D is the value the good cases expect to read back.
const std::string kRCX =
    rcxtest::rcx({"[A]", "1=\"3\"", "2=\"8\"", "16=\"KD100*\"", "[D]", "3=\"KD100FW0120250301\""});

class FwlRCXArchiveTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // string. The download folder is only named here and not created: makeWorkFolder has to make
    // it.
    FwlRCXArchiveTest() {
        std::string pattern = (fs::temp_directory_path() / "rcx-archive-XXXXXX").string();
        base_ = fs::path(::mkdtemp(pattern.data()));
        parent_ = base_ / "download";
    }
    ~FwlRCXArchiveTest() override { fs::remove_all(base_); }

    fs::path base_;
    fs::path parent_;
};

TEST_F(FwlRCXArchiveTest, WorkFoldersArePrivateAndNewEachTime) {
    const auto first = FwlRCXArchive::makeWorkFolder(parent_);
    const auto second = FwlRCXArchive::makeWorkFolder(parent_);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), parent_);
    EXPECT_EQ(first->filename().string().size(), 8u);
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    // The mask keeps the permission bits alone. 0700 gives access to the owner and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A parent that is a file gives none.
    std::ofstream(base_ / "plain") << "x";
    EXPECT_FALSE(FwlRCXArchive::makeWorkFolder(base_ / "plain"));
}

struct ArchiveCase {
    const char* what;
    std::string archive;
    Failure failure;
    std::optional<std::string> firmware; // the RCX read, when one is expected
};

// Takes a real folder because the absolute entry and the absolute link need a target whose
// contents can be checked afterwards.
std::vector<ArchiveCase> archiveCases(const fs::path& outside) {
    using namespace ziptest;
    const std::string absolute = (outside / "absolute.rcx").string();
    // Kept in a variable as it serves twice, whole and cut short. A zip entry starts with a
    // 30-byte header and here a 16-byte name, so at most 14 of the first 60 bytes are contents,
    // and the directory at the end of the archive is gone.
    const std::string good = zip({file("Inkline D100.rcx", kRCX)});
    // Of several RCX files the first by name is used without falling back: a.rcx is invalid, so
    // the good b.rcx does not help. Links are judged from their own folder: for a/out, "../.."
    // goes up to the work folder and then out of it, while "../real.rcx" from a/back stays inside.
    return {
        {"one RCX at the top", good, Failure::None, "KD100FW0120250301"},
        {"among other entries",
         zip({folder("Updater.app/"), file("Updater.app/x", "x"), file("readme.txt", "hello"),
              file("z.rcx", kRCX)}),
         Failure::None, "KD100FW0120250301"},
        {"only deeper down", zip({file("sub/x.rcx", kRCX)}), Failure::NoRCXFile, std::nullopt},
        {"hidden", zip({file(".x.rcx", kRCX)}), Failure::NoRCXFile, std::nullopt},
        {"upper-case extension", zip({file("X.RCX", kRCX)}), Failure::NoRCXFile, std::nullopt},
        {"the first in name order decides", zip({file("b.rcx", kRCX), file("a.rcx", "RCX\r\n")}),
         Failure::InvalidRCX, std::nullopt},
        {"not an RCX file", zip({file("x.rcx", "no header at all")}), Failure::InvalidRCX,
         std::nullopt},
        {"an empty archive", zip({}), Failure::NoRCXFile, std::nullopt},
        {"an absolute entry", zip({file("ok.rcx", kRCX), file(absolute, kRCX)}),
         Failure::UnsafeEntry, std::nullopt},
        {"an entry climbing out", zip({file("../climbed.rcx", kRCX)}), Failure::UnsafeEntry,
         std::nullopt},
        {"climbing out further down", zip({file("a/../../climbed.rcx", kRCX)}),
         Failure::UnsafeEntry, std::nullopt},
        {"a link to an absolute place", zip({symlinkEntry("out", outside.string())}),
         Failure::UnsafeEntry, std::nullopt},
        {"a link climbing out", zip({folder("a/"), symlinkEntry("a/out", "../..")}),
         Failure::UnsafeEntry, std::nullopt},
        {"an entry written through a link",
         zip({symlinkEntry("here", "."), file("here/x.rcx", kRCX)}), Failure::UnsafeEntry,
         std::nullopt},
        {"a link staying inside",
         zip({file("real.rcx", kRCX), folder("a/"), symlinkEntry("a/back", "../real.rcx")}),
         Failure::None, "KD100FW0120250301"},
        {"not a zip", "this is plain text, not an archive", Failure::NotAnArchive, std::nullopt},
        {"no bytes", "", Failure::NotAnArchive, std::nullopt},
        {"cut short inside its entry", good.substr(0, 60), Failure::NotAnArchive, std::nullopt},
    };
}

TEST_F(FwlRCXArchiveTest, ArchivesGiveTheirRCXOrTheReasonTheyGiveNone) {
    const fs::path outside = base_ / "outside";
    fs::create_directories(outside);
    for (const ArchiveCase& item : archiveCases(outside)) {
        SCOPED_TRACE(item.what);
        const auto work = FwlRCXArchive::makeWorkFolder(parent_);
        ASSERT_TRUE(work);
        const FwlRCXArchive::Result result =
            FwlRCXArchive::dataModelFromArchive(item.archive, *work);
        EXPECT_EQ(result.failure, item.failure)
            << FwlRCXArchive::failureText(result.failure) << ": " << result.detail;
        // An assertion, because the firmware check below dereferences the model.
        ASSERT_EQ(result.model.has_value(), item.firmware.has_value());
        if (item.firmware) {
            EXPECT_EQ(result.model->firmwareVersion(), *item.firmware);
        }
        // The archive itself lies in the work folder; nothing lands outside it.
        EXPECT_TRUE(fs::exists(*work / FwlRCXArchive::kArchiveFileName));
        EXPECT_TRUE(fs::is_empty(outside));
        // Both climbing entries would land here: "../" leads from the work folder to its parent,
        // and "a/../../" enters a, comes back and then takes the same step. The folder above is
        // checked as well.
        EXPECT_FALSE(fs::exists(parent_ / "climbed.rcx"));
        EXPECT_FALSE(fs::exists(base_ / "climbed.rcx"));
        fs::remove_all(*work);
    }
}

TEST_F(FwlRCXArchiveTest, AHostileArchiveIsRefusedBeforeAnythingIsUnpacked) {
    using namespace ziptest;
    const auto work = FwlRCXArchive::makeWorkFolder(parent_);
    ASSERT_TRUE(work);
    // The good entry comes first: the whole archive is refused, so it is not unpacked either.
    const auto result = FwlRCXArchive::dataModelFromArchive(
        zip({file("ok.rcx", kRCX), file("../climbed.rcx", kRCX)}), *work);
    EXPECT_EQ(result.failure, Failure::UnsafeEntry);
    EXPECT_FALSE(fs::exists(*work / "ok.rcx"));
}

TEST_F(FwlRCXArchiveTest, AMissingWorkFolderGivesNone) {
    // The archive is a good one, so the missing folder is the sole reason for the failure.
    const auto result = FwlRCXArchive::dataModelFromArchive(
        ziptest::zip({ziptest::file("x.rcx", kRCX)}), parent_ / "missing");
    EXPECT_EQ(result.failure, Failure::NoWorkFolder);
    EXPECT_FALSE(result.model);
}

} // namespace
