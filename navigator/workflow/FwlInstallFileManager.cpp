/*
 * Sorts files by whether and how they can be installed, and gets installable files out of zip
 * archives and disk images with the help of external programs. An archive is checked entry by
 * entry before it is unpacked, and the folder is then searched for the result. An image is
 * mounted, its mount point is learned through a workspace notification, and its content is copied
 * next to the image before it is ejected. The services and the last mount point are shared between
 * threads under one mutex; services are copied out under the lock and called after it is released,
 * so that they may call back into this class.
 */
#include "navigator/workflow/FwlInstallFileManager.h"

#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace navigator {

namespace {

std::string extensionOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // Only the last suffix counts, and case matters: "a.tar.gz" gives "gz". A name whose only dot
    // comes first, such as ".zip", has no extension.
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::optional<std::string> infoString(const platform::Bundle& bundle, const std::string& key) {
    const std::optional<platform::Value> value = bundle.objectForInfoDictionaryKey(key);
    if (value && value->isString()) {
        return *value->asString();
    }
    return std::nullopt;
}

// True when a path inside an archive names something in the archive's folder.
bool isConfinedName(std::string_view name) {
    // An absolute name would ignore the target folder. Backslashes count as separators here and
    // below, as an unpacking program may treat them so.
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
        return false;
    }
    std::size_t pos = 0;
    while (pos <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", pos);
        const std::string_view part =
            name.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Only a whole part equal to ".." is refused: "a/../b" fails although it would end up
        // inside, while "a..b" passes.
        if (part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return true;
}

bool isVisibleName(const std::string& name) {
    return !name.empty() && name.front() != '.';
}

} // namespace

FwlInstallFileManager& FwlInstallFileManager::sharedManager() {
    // Allocated once and never deleted, so it is still usable while other static objects are
    // destroyed at exit.
    static FwlInstallFileManager* manager = new FwlInstallFileManager();
    return *manager;
}

void FwlInstallFileManager::setServices(Services services) {
    std::lock_guard lock(mutex_);
    services_ = std::move(services);
}

int FwlInstallFileManager::installFileTypeWithPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension == "pkg" || extension == "mpkg" || extension == "deb") {
        return kPackage;
    }
    if (extension == "tar" || extension == "tgz") {
        return kTarArchive;
    }
    if (extension == "zip") {
        return kZipArchive;
    }
    if (extension == "dmg") {
        return kDiskImage;
    }
    // The extension alone does not decide for an application: its bundle information must match.
    // The identifier prefix is tried first, then the installer's identifier or signature; an
    // application that matches none of them falls through to kNotInstallable.
    if (extension == "app") {
        const platform::Bundle bundle{fs::path(path)};
        const std::optional<std::string> identifier = infoString(bundle, "CFBundleIdentifier");
        if (identifier && identifier->rfind("com.kavro", 0) == 0) {
            return kMakersApplication;
        }
        if ((identifier && *identifier == "com.MindVision.VISEX") ||
            infoString(bundle, "CFBundleSignature") == std::optional<std::string>("VISX")) {
            return kInstallerApplication;
        }
    }
    return kNotInstallable;
}

bool FwlInstallFileManager::isTargetInstallerFile(const std::string& installerPath,
                                                  const platform::Dictionary& userInfo) {
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = userInfo.find(key);
        if (it != userInfo.end() && it->second.isString()) {
            return *it->second.asString();
        }
        return std::nullopt;
    };
    // A package is not a program itself, so the application to recognise is the system's
    // Installer, by its identifier. An installer application runs by itself and is recognised by
    // its own path.
    switch (installFileTypeWithPath(installerPath)) {
    case kPackage:
        return text("NSApplicationBundleIdentifier") ==
               std::optional<std::string>("com.apple.installer");
    case kInstallerApplication:
        return text("NSApplicationPath") == std::optional<std::string>(installerPath);
    default:
        return false;
    }
}

void FwlInstallFileManager::setMountDevicePath(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    string_MountDevicePath = std::move(path);
}

std::optional<std::string> FwlInstallFileManager::mountDevicePath() const {
    std::lock_guard lock(mutex_);
    return string_MountDevicePath;
}

// Reads the headers only and writes nothing to disk. The first entry that breaks a rule ends the
// listing, and its description becomes the error.
platform::Result<void> FwlInstallFileManager::isZipArchiveConfined(const fs::path& zipPath) {
    archive* reader = archive_read_new();
    // Only the zip format is enabled, so a file in another format is refused even when its
    // extension says zip.
    archive_read_support_format_zip(reader);
    std::optional<std::string> refusal;
    if (archive_read_open_filename(reader, zipPath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        refusal = zipPath.string() + " cannot be read as a zip archive: " +
                  (archive_error_string(reader) ? archive_error_string(reader) : "unknown");
    }
    archive_entry* entry = nullptr;
    while (!refusal) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // libarchive's status codes fall with severity. A warning still delivers a usable entry
        // and is let through; anything below it means the listing cannot be relied on.
        if (status < ARCHIVE_WARN) {
            refusal = zipPath.string() + " cannot be listed: " +
                      (archive_error_string(reader) ? archive_error_string(reader) : "unknown");
            break;
        }
        const char* name = archive_entry_pathname(entry);
        if (!name || !isConfinedName(name)) {
            refusal = zipPath.string() + " has an entry outside its folder: " + (name ? name : "");
            break;
        }
        const char* link = archive_entry_symlink(entry);
        // An entry is a symbolic link, a hard link or neither, so the second kind is asked for
        // only when the first is absent.
        if (!link) {
            link = archive_entry_hardlink(entry);
        }
        // Link targets follow the same rule as names, so "sub/a" pointing to "../b" is refused
        // even though "b" lies inside the folder.
        if (link && !isConfinedName(link)) {
            refusal = zipPath.string() + " has a link pointing out of its folder: " + name +
                      " -> " + link;
            break;
        }
    }
    // The error text belongs to the reader, so it had to be copied into refusal before this call.
    archive_read_free(reader);
    if (refusal) {
        return platform::Error{kZipArchiveDomain, 0, std::move(*refusal)};
    }
    return {};
}

// Runs a program with the launcher of the services, or with a child process launcher of its own
// when none is set. The outcome is not passed on: callers judge by what they then find on disk or
// mounted.
void FwlInstallFileManager::IFM_Run(const fs::path& program,
                                    const std::vector<std::string>& arguments) {
    platform::ProcessLauncher* launcher = nullptr;
    {
        std::lock_guard lock(mutex_);
        launcher = services_.launcher;
    }
    platform::ChildProcessLauncher fallback;
    (launcher ? *launcher : static_cast<platform::ProcessLauncher&>(fallback))
        .run(program, arguments);
}

fs::path FwlInstallFileManager::IFM_HdiutilProgram() const {
    std::lock_guard lock(mutex_);
    if (!services_.hdiutilProgram.empty()) {
        return services_.hdiutilProgram;
    }
    std::error_code error;
    // On Linux this link names the running executable, so the helper program is looked for in the
    // same folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "fetchwell-hdiutil";
}

bool FwlInstallFileManager::IFM_OnMain(const std::function<void()>& task) const {
    std::function<bool(const std::function<void()>&)> handOff;
    {
        std::lock_guard lock(mutex_);
        handOff = services_.runOnMainAndWait;
    }
    // Without a hand-off the task runs on the calling thread and counts as done.
    if (!handOff) {
        task();
        return true;
    }
    return handOff(task);
}

// Returns false only when the archive was refused. True means that the unzip program was run, not
// that files appeared, so both callers search the folder afterwards.
bool FwlInstallFileManager::IFM_UnZip(const std::string& zipPath, const fs::path& folder) {
    if (const platform::Result<void> confined = isZipArchiveConfined(zipPath); !confined) {
        platform::Log::write("Zip archive refused: " + confined.error().message);
        return false;
    }
    fs::path unzip;
    {
        std::lock_guard lock(mutex_);
        unzip = services_.unzipProgram;
    }
    // The option -o overwrites existing files without asking; a prompt would wait for an answer.
    IFM_Run(unzip, {"-o", zipPath, "-d", folder.string()});
    return true;
}

std::optional<std::string> FwlInstallFileManager::unZipFileWithPath(const std::string& zipPath) {
    const fs::path folder = fs::path(zipPath).parent_path();
    // The listing from before unpacking is what tells new entries from those already there.
    const std::optional<std::vector<std::string>> before =
        NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {});
    if (!before) {
        return std::nullopt;
    }
    if (!IFM_UnZip(zipPath, folder)) {
        return std::nullopt;
    }
    const std::set<std::string> earlier(before->begin(), before->end());
    const std::optional<std::vector<std::string>> after =
        NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {});
    for (const std::string& name : after.value_or(std::vector<std::string>{})) {
        // If the folder held old.pkg and unpacking adds new.pkg, new.pkg is returned. A file that
        // was merely overwritten does not count as new, and only the top level of the folder is
        // searched.
        if (isVisibleName(name) && !earlier.contains(name) &&
            installFileTypeWithPath((folder / name).string()) != kNotInstallable) {
            return (folder / name).string();
        }
    }
    return std::nullopt;
}

std::optional<std::string>
FwlInstallFileManager::unZipFileWithPath(const std::string& zipPath,
                                         const std::optional<std::string>& extension) {
    const fs::path folder = fs::path(zipPath).parent_path();
    if (!IFM_UnZip(zipPath, folder)) {
        return std::nullopt;
    }
    // Without an extension to look for, the folder itself is the answer.
    if (!extension) {
        return folder.string();
    }
    const std::optional<std::vector<std::string>> names =
        NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {});
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        // Unlike the other overload, this one keeps no earlier listing, so a matching entry that
        // was there before unpacking can be returned too.
        if (isVisibleName(name) && extensionOf(name) == *extension) {
            return (folder / name).string();
        }
    }
    return std::nullopt;
}

int FwlInstallFileManager::expansionTarFile(const std::string& archivePath) {
    std::function<int(const std::string&)> extraction;
    {
        std::lock_guard lock(mutex_);
        extraction = services_.privilegedTarExtraction;
    }
    // Unpacking a tar archive is left entirely to the service; without one, the answer is the code
    // for an authorization that may not ask the user.
    return extraction ? extraction(archivePath) : kAuthorizationInteractionNotAllowed;
}

void FwlInstallFileManager::IFM_WorkspaceDidMount(const platform::Notification& notification) {
    if (!notification.userInfo) {
        return;
    }
    const auto it = notification.userInfo->find(std::string(platform::Workspace::kDevicePathKey));
    // Notifications without a device path as text leave the stored path alone. When several
    // arrive, the last one counts.
    if (it != notification.userInfo->end() && it->second.isString()) {
        setMountDevicePath(*it->second.asString());
    }
}

std::optional<std::string> FwlInstallFileManager::IFM_Mount(const std::string& imagePath) {
    platform::Workspace* workspace = nullptr;
    {
        std::lock_guard lock(mutex_);
        workspace = services_.workspace;
    }
    if (!workspace) {
        return std::nullopt;
    }
    // Cleared first, so that a path found at the end comes from this mount and not from an earlier
    // one.
    setMountDevicePath(std::nullopt);
    // What was mounted before is not this image's.
    IFM_OnMain([workspace] { workspace->noteMountChanges(); });
    // The observer is added between the two noteMountChanges calls. Notifications from the first
    // are missed on purpose, and those from the second, after the mount program has run, deliver
    // the mount point.
    const platform::NotificationCenter::ObserverId observer =
        workspace->notificationCenter().addObserver(
            std::string(platform::Workspace::kDidMountNotification),
            [this](const platform::Notification& notification) {
                IFM_WorkspaceDidMount(notification);
            },
            workspace);
    IFM_Run(IFM_HdiutilProgram(), {"mount", imagePath});
    IFM_OnMain([workspace] { workspace->noteMountChanges(); });
    workspace->notificationCenter().removeObserver(observer);
    const std::optional<std::string> mountPoint = mountDevicePath();
    std::error_code error;
    // No notification, or a path that is not a folder, counts as a failed mount. The error_code
    // overload makes a failing check answer false instead of throwing.
    if (!mountPoint || !fs::is_directory(*mountPoint, error)) {
        return std::nullopt;
    }
    return mountPoint;
}

void FwlInstallFileManager::IFM_Eject(const std::string& mountPoint) {
    IFM_Run(IFM_HdiutilProgram(), {"eject", mountPoint});
    // The path is forgotten whatever the eject program did.
    setMountDevicePath(std::nullopt);
    platform::Workspace* workspace = nullptr;
    {
        std::lock_guard lock(mutex_);
        workspace = services_.workspace;
    }
    if (workspace) {
        IFM_OnMain([workspace] { workspace->noteMountChanges(); });
    }
}

std::optional<std::string> FwlInstallFileManager::mountDiskImage(const std::string& imagePath) {
    const std::optional<std::string> mountPoint = IFM_Mount(imagePath);
    if (!mountPoint) {
        return std::nullopt;
    }
    return IFM_InstallerFilePathWithMountDevicePath(*mountPoint,
                                                    fs::path(imagePath).parent_path().string());
}

std::optional<std::string>
FwlInstallFileManager::IFM_InstallerFilePathWithMountDevicePath(const std::string& mountPoint,
                                                                const std::string& folder) {
    const std::optional<std::vector<std::string>> names =
        NSFileManagerExtension::contentsOfDirectoryAtPath(mountPoint, {});
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        const fs::path entry = fs::path(mountPoint) / name;
        std::error_code error;
        // A link could name anything on the system; only what the image holds is taken.
        if (!isVisibleName(name) || fs::is_symlink(entry, error) ||
            installFileTypeWithPath(entry.string()) == kNotInstallable) {
            continue;
        }
        const fs::path copy = fs::path(folder) / name;
        NSFileManagerExtension::copyItemAtPath(entry, copy, {});
        // symlink_status does not follow links, so even a dangling link at the target counts as
        // present. If nothing is there, the path on the mounted volume is returned instead, and
        // the volume must then stay mounted for that path to work.
        if (!fs::exists(fs::symlink_status(copy, error))) {
            return entry.string();
        }
        // The copy no longer depends on the volume, so it can be ejected before the path is
        // returned.
        IFM_Eject(mountPoint);
        return copy.string();
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>>
FwlInstallFileManager::mountDiskImageForFirmwareUpdater(const std::string& imagePath) {
    const std::optional<std::string> mountPoint = IFM_Mount(imagePath);
    if (!mountPoint) {
        return std::nullopt;
    }
    return IFM_InstallerFilePathWithMountDevicePathForFirmwareUpdater(
        *mountPoint, fs::path(imagePath).parent_path().string());
}

std::optional<std::vector<std::string>>
FwlInstallFileManager::IFM_InstallerFilePathWithMountDevicePathForFirmwareUpdater(
    const std::string& mountPoint, const std::string& folder) {
    std::vector<std::string> copied;
    const std::optional<std::vector<std::string>> names =
        NSFileManagerExtension::contentsOfDirectoryAtPath(mountPoint, {});
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        const fs::path entry = fs::path(mountPoint) / name;
        std::error_code error;
        // Here every visible entry is wanted, installable or not, apart from links and names that
        // begin with "Desktop".
        if (!isVisibleName(name) || name.rfind("Desktop", 0) == 0 || fs::is_symlink(entry, error)) {
            continue;
        }
        const fs::path copy = fs::path(folder) / name;
        // An entry already in the folder is kept, not overwritten, and still reported below. With
        // A.app already there and an image holding A.app and B.bin, only B.bin is copied but both
        // paths are returned.
        if (!fs::exists(fs::symlink_status(copy, error))) {
            NSFileManagerExtension::copyItemAtPath(entry, copy, {});
        }
        if (fs::exists(fs::symlink_status(copy, error))) {
            copied.push_back(copy.string());
        }
    }
    // The returned paths all lie in the folder, never on the volume, so it is ejected in every
    // case, even when nothing was copied.
    IFM_Eject(mountPoint);
    if (copied.empty()) {
        return std::nullopt;
    }
    return copied;
}

} // namespace navigator
