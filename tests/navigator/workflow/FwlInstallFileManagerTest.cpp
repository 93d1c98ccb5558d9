/*
 * Tests how a downloaded file becomes something to install: recognising its type, unpacking a zip,
 * or mounting a disk image, copying the installer out and ejecting. Each test works in its own
 * temporary root, which also holds the mount state, so nothing carries over between tests. Most
 * image tests build a real ISO image and mount it with the project's own hdiutil program through a
 * Linux workspace. One test replaces the workspace and the tool with doubles to follow the mount
 * notice alone. The last test runs the hdiutil program directly and checks its exit codes.
 */
#include "navigator/workflow/FwlInstallFileManager.h"

#include "platform/ChildProcess.h"
#include "platform/LinuxWorkspace.h"
#include "platform/MountTable.h"
#include "platform/PropertyList.h"
#include "tests/support/RecordingWorkspace.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace navigator;

namespace fs = std::filesystem;

namespace {

using Manager = FwlInstallFileManager;

class InstallFileManagerTest : public ::testing::Test {
protected:
    // Both variables must be set before a manager or workspace is used: the first moves the mount
    // state into the temporary root, and both are removed again in TearDown.
    void SetUp() override {
        char pattern[] = "/tmp/fwl-installfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv(platform::MountTable::kStateFolderVariable, (root_ / "state").c_str(), 1);
        ::setenv("FETCHWELL_HDIUTIL_NO_UDISKS", "1", 1);
    }
    void TearDown() override {
        // A read-only folder would keep remove_all from deleting what is in it, so every entry
        // first gains owner rights. The iterator reaches a folder before its contents, so the
        // rights are in place by the time it is entered. Errors go to the error code and do not
        // stop the clean-up.
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root_, error);
             it != fs::recursive_directory_iterator(); it.increment(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(root_, error);
        ::unsetenv(platform::MountTable::kStateFolderVariable);
        ::unsetenv("FETCHWELL_HDIUTIL_NO_UDISKS");
    }

    // Writes the smallest bundle these tests need: a folder with only Contents/Info.plist.
    void makeApp(const fs::path& app, const platform::Dictionary& info) {
        fs::create_directories(app / "Contents");
        std::ofstream(app / "Contents/Info.plist") << platform::PropertyList::toXml(info);
    }

    // A non-empty symlink makes the entry a link to that target, and its body is then not written.
    struct ZipEntry {
        std::string name;
        std::string body;
        std::string symlink;
    };
    // Stores the names exactly as given, "../" included, and in the given order, on which the test
    // for the first installable entry depends. It returns void because ASSERT_EQ needs that; a
    // failed assertion leaves only this helper, not the calling test.
    void makeZip(const fs::path& zip, const std::vector<ZipEntry>& entries) {
        archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        ASSERT_EQ(archive_write_open_filename(writer, zip.c_str()), ARCHIVE_OK);
        for (const ZipEntry& e : entries) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, e.name.c_str());
            if (!e.symlink.empty()) {
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.symlink.c_str());
                archive_entry_set_perm(entry, 0777);
            } else {
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0644);
                // The size belongs to the entry's header, so it has to be set before the header is
                // written.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.body.size()));
            }
            archive_write_header(writer, entry);
            if (e.symlink.empty())
                archive_write_data(writer, e.body.data(), e.body.size());
            archive_entry_free(entry);
        }
        // Closing writes the zip's central directory, so it must come after the last entry and
        // before the file is read.
        archive_write_close(writer);
        archive_write_free(writer);
    }

    fs::path root_;
};

TEST_F(InstallFileManagerTest, TypesFromExtensionAndInformationDictionary) {
    // Has the utility's identifier together with the VISX signature and still gives type 6, so the
    // identifier decides before the signature does.
    makeApp(root_ / "Kavro Utility.app",
            {{"CFBundleIdentifier", "com.kavro.utility"}, {"CFBundleSignature", "VISX"}});
    makeApp(root_ / "Vise.app", {{"CFBundleIdentifier", "com.MindVision.VISEX"}});
    makeApp(root_ / "Sig.app",
            {{"CFBundleIdentifier", "org.other"}, {"CFBundleSignature", "VISX"}});
    makeApp(root_ / "Other.app", {{"CFBundleIdentifier", "org.other"}});
    // Only the last extension counts and its case matters: "a.tar.gz" is judged by "gz" and gives
    // 0, as does "a.PKG". A name that is only ".pkg" has no extension. For an .app the dictionary
    // decides, and either the VISEX identifier or the VISX signature alone is enough for type 3.
    const std::vector<std::pair<std::string, int>> cases = {
        {"a.pkg", 1},
        {"a.mpkg", 1},
        {"a.deb", 1},
        {"a.PKG", 0},
        {"a.tar", 2},
        {"a.tgz", 2},
        {"a.tar.gz", 0},
        {"a.zip", 4},
        {"a.dmg", 5},
        {"a", 0},
        {".pkg", 0},
        {(root_ / "Kavro Utility.app").string(), 6},
        {(root_ / "Vise.app").string(), 3},
        {(root_ / "Sig.app").string(), 3},
        {(root_ / "Other.app").string(), 0},
        {(root_ / "Missing.app").string(), 0},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(Manager::installFileTypeWithPath(path), type) << path;
}

TEST_F(InstallFileManagerTest, InstallerWatchMatchesByTypeRule) {
    makeApp(root_ / "Vise.app", {{"CFBundleIdentifier", "com.MindVision.VISEX"}});
    const std::string vise = (root_ / "Vise.app").string();
    // A package is opened by the system's installer, so the watch looks for that application's
    // identifier and ignores the path. A type 3 application is itself the installer and is matched
    // by its own path. The zip does not match even when the paths are equal.
    EXPECT_TRUE(Manager::isTargetInstallerFile(
        "p.pkg", {{"NSApplicationBundleIdentifier", "com.apple.installer"}}));
    EXPECT_FALSE(Manager::isTargetInstallerFile("p.pkg", {{"NSApplicationPath", "p.pkg"}}));
    EXPECT_TRUE(Manager::isTargetInstallerFile(vise, {{"NSApplicationPath", vise}}));
    EXPECT_FALSE(Manager::isTargetInstallerFile(vise, {{"NSApplicationPath", "/other"}}));
    EXPECT_FALSE(Manager::isTargetInstallerFile("a.zip", {{"NSApplicationPath", "a.zip"}}));
}

TEST_F(InstallFileManagerTest, ZipGivesTheFirstNewInstallableEntry) {
    const fs::path folder = root_ / "dl";
    fs::create_directories(folder);
    // Already in the folder before unpacking, so it does not count as new although the zip holds
    // an entry of the same name. The hidden package and the text file are passed over too, which
    // leaves Driver.pkg ahead of Later.pkg.
    std::ofstream(folder / "Before.pkg") << "old";
    makeZip(folder / "bundle.zip", {{"Before.pkg", "new", ""},
                                    {".Hidden.pkg", "h", ""},
                                    {"Notes.txt", "n", ""},
                                    {"Driver.pkg", "d", ""},
                                    {"Later.pkg", "l", ""}});
    Manager manager;
    EXPECT_EQ(manager.unZipFileWithPath((folder / "bundle.zip").string()),
              (folder / "Driver.pkg").string());
    // Naming an extension makes the text file the answer, which the call without one passes over.
    // Passing nullopt asks for no particular file and gives the folder.
    EXPECT_EQ(manager.unZipFileWithPath((folder / "bundle.zip").string(), std::string("txt")),
              (folder / "Notes.txt").string());
    EXPECT_EQ(manager.unZipFileWithPath((folder / "bundle.zip").string(), std::nullopt),
              folder.string());
}

TEST_F(InstallFileManagerTest, ZipThatLeavesItsFolderIsNotUnpacked) {
    // One bad entry refuses the whole archive, even when a harmless one such as ok.pkg comes
    // first. "a/b/../../../escaped.pkg" goes down two levels and up three, so it ends one level
    // above the folder. Links are judged by their target. An empty entry list stands for a file
    // that is no zip at all.
    const std::vector<std::pair<std::string, std::vector<ZipEntry>>> cases = {
        {"dot-dot", {{"ok.pkg", "x", ""}, {"../escaped.pkg", "x", ""}}},
        {"deep dot-dot", {{"a/b/../../../escaped.pkg", "x", ""}}},
        {"absolute", {{"/tmp/escaped.pkg", "x", ""}}},
        {"backslash", {{"..\\escaped.pkg", "x", ""}}},
        {"link out", {{"link", "", "/etc"}, {"Driver.pkg", "x", ""}}},
        {"link up", {{"link", "", "../.."}}},
        {"not a zip", {}},
    };
    for (const auto& [label, entries] : cases) {
        SCOPED_TRACE(label);
        // The extra "dl" level leaves room inside the label's folder, so an entry that climbs one
        // level shows up in the listing below.
        const fs::path folder = root_ / label / "dl";
        fs::create_directories(folder);
        const fs::path zip = folder / "evil.zip";
        if (entries.empty())
            std::ofstream(zip) << "not a zip";
        else
            makeZip(zip, entries);
        Manager manager;
        EXPECT_EQ(manager.unZipFileWithPath(zip.string()), std::nullopt);
        EXPECT_EQ(manager.unZipFileWithPath(zip.string(), std::nullopt), std::nullopt);
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / label))
            left.push_back(fs::relative(entry.path(), root_ / label).string());
        // Each level holds a single entry, so the order of the listing is fixed and the exact
        // comparison holds.
        EXPECT_EQ(left, (std::vector<std::string>{"dl", "dl/evil.zip"}));
    }
}

// An ISO 9660 image made with xorriso from a folder.
bool makeImage(const fs::path& folder, const fs::path& image) {
    const auto xorriso = platform::findExecutable("xorriso");
    if (!xorriso)
        return false;
    platform::ChildProcessLauncher launcher;
    // The -R and -J options add Rock Ridge and Joliet names; plain ISO 9660 would shorten or
    // change names such as "Read Me.txt".
    return launcher
        .run(*xorriso, {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", "KAVRO", "-o", image.string(),
                        folder.string()})
        .succeeded();
}

TEST_F(InstallFileManagerTest, DiskImageMountedCopiedOutAndEjectedThroughTheStandIn) {
    const fs::path content = root_ / "content";
    fs::create_directories(content);
    // A hidden package and a text file stand beside the real installer, so the search has to pass
    // over both.
    std::ofstream(content / ".Hidden.pkg") << "hidden";
    std::ofstream(content / "Read Me.txt") << "text";
    std::ofstream(content / "Installer.deb") << "package";
    const fs::path folder = root_ / "dl";
    fs::create_directories(folder);
    ASSERT_TRUE(makeImage(content, folder / "Driver.dmg")) << "xorriso is needed";

    platform::LinuxWorkspace workspace;
    std::vector<std::string> notices;
    // Collects the notices in order of arrival, so the comparison below catches a missing eject as
    // well as a repeated mount.
    workspace.notificationCenter().addObserver(
        "", [&](const platform::Notification& note) { notices.push_back(note.name); });
    Manager::Services services;
    services.workspace = &workspace;
    services.hdiutilProgram = FETCHWELL_HDIUTIL;
    Manager manager(services);
    const std::optional<std::string> installer =
        manager.mountDiskImage((folder / "Driver.dmg").string());
    // The path lies beside the image and not on the volume, so the file was copied out and can
    // still be read after the eject. The assertion must stop the test here because the value is
    // dereferenced next.
    ASSERT_EQ(installer, (folder / "Installer.deb").string());
    std::ifstream in(*installer);
    std::string body;
    std::getline(in, body);
    EXPECT_EQ(body, "package");
    // Mounted, then ejected: the stand-in volume is gone and the mount point forgotten.
    EXPECT_EQ(notices, (std::vector<std::string>{"NSWorkspaceDidMountNotification",
                                                 "NSWorkspaceDidUnmountNotification"}));
    EXPECT_TRUE(fs::is_empty(platform::MountTable::standInVolumesFolder()));
    EXPECT_EQ(manager.mountDevicePath(), std::nullopt);
}

TEST_F(InstallFileManagerTest, ImageWithoutInstallerStaysMounted) {
    const fs::path content = root_ / "content";
    fs::create_directories(content);
    std::ofstream(content / "Read Me.txt") << "text";
    const fs::path folder = root_ / "dl";
    fs::create_directories(folder);
    ASSERT_TRUE(makeImage(content, folder / "Empty.dmg"));
    platform::LinuxWorkspace workspace;
    Manager::Services services;
    services.workspace = &workspace;
    services.hdiutilProgram = FETCHWELL_HDIUTIL;
    Manager manager(services);
    // Finding no installer gives no path but does not eject, so the mount point stays available to
    // the caller.
    EXPECT_EQ(manager.mountDiskImage((folder / "Empty.dmg").string()), std::nullopt);
    ASSERT_TRUE(manager.mountDevicePath());
    EXPECT_TRUE(fs::exists(*manager.mountDevicePath() + "/Read Me.txt"));
    // Read-only, as a mounted image is.
    std::ofstream attempt(*manager.mountDevicePath() + "/new.txt");
    // Root may write in spite of the permission bits, so an opened file counts as a failure only
    // for other users.
    EXPECT_FALSE(attempt.is_open() && ::geteuid() != 0);
}

TEST_F(InstallFileManagerTest, FirmwareUpdaterImageGivesAllVisibleEntries) {
    const fs::path content = root_ / "content";
    fs::create_directories(content / "Updater.app");
    std::ofstream(content / "Updater.app/file") << "u";
    std::ofstream(content / "Desktop DB") << "d";
    std::ofstream(content / "firmware.kfu") << "f";
    const fs::path folder = root_ / "dl";
    fs::create_directories(folder);
    ASSERT_TRUE(makeImage(content, folder / "FW.dmg"));
    platform::LinuxWorkspace workspace;
    Manager::Services services;
    services.workspace = &workspace;
    services.hdiutilProgram = FETCHWELL_HDIUTIL;
    Manager manager(services);
    // Unlike the single installer search, this returns everything visible, folders such as
    // Updater.app included. "Desktop DB" is left out although its name does not start with a dot.
    // The volume is ejected afterwards.
    EXPECT_EQ(manager.mountDiskImageForFirmwareUpdater((folder / "FW.dmg").string()),
              (std::vector<std::string>{(folder / "Updater.app").string(),
                                        (folder / "firmware.kfu").string()}));
    EXPECT_TRUE(fs::is_empty(platform::MountTable::standInVolumesFolder()));
}

TEST_F(InstallFileManagerTest, MountNoticeArrivesThroughTheWorkspaceDouble) {
    platform::testing::RecordingWorkspace workspace;
    workspace.mountsToAnnounce = {(root_ / "vol").string()};
    fs::create_directories(root_ / "vol");
    std::ofstream(root_ / "vol/A.pkg") << "a";
    // A tool that mounts nothing: the notice alone tells the mount point.
    Manager::Services services;
    services.workspace = &workspace;
    services.hdiutilProgram = "/bin/true";
    int handOffs = 0;
    // Runs each task at once on the calling thread in place of a hand-over to a main thread, and
    // returns true to report that it ran.
    services.runOnMainAndWait = [&](const std::function<void()>& task) {
        ++handOffs;
        // The first look comes before the tool runs; its notice is not this image's.
        if (handOffs == 1) {
            // The list is emptied for the first task and then put back, so "vol" is announced only
            // from the second task on.
            const auto kept = workspace.mountsToAnnounce;
            workspace.mountsToAnnounce.clear();
            task();
            workspace.mountsToAnnounce = kept;
        } else {
            task();
        }
        return true;
    };
    Manager manager(services);
    fs::create_directories(root_ / "dl");
    // The image file itself is never created: /bin/true ignores its arguments and succeeds, so the
    // announced folder alone supplies A.pkg.
    EXPECT_EQ(manager.mountDiskImage((root_ / "dl/x.dmg").string()), (root_ / "dl/A.pkg").string());
    // At least one look comes before the tool runs and one after it.
    EXPECT_GE(workspace.mountLooks, 2);
}

TEST(FetchwellHdiutilTest, RefusesBadArgumentsAndMissingImages) {
    platform::ChildProcessLauncher launcher;
    // Status 2 means wrong usage, while 1 means that a well-formed request failed: an image that
    // does not exist, or an eject of "/".
    EXPECT_EQ(launcher.run(FETCHWELL_HDIUTIL, {}).terminationStatus, 2);
    EXPECT_EQ(launcher.run(FETCHWELL_HDIUTIL, {"mount", "/nonexistent.dmg"}).terminationStatus, 1);
    EXPECT_EQ(launcher.run(FETCHWELL_HDIUTIL, {"eject", "/"}).terminationStatus, 1);
}

} // namespace
