/*
 * Takes one catalogue entry from its downloaded file to installed software, choosing the route by
 * the kind of file and the catalogue's install mode. execute settles the services first, since
 * every later step reads services_, then branches into the firmware or the ordinary route. Both
 * turn the download into installable paths, place them and record at most one resulting error.
 * Work that needs administrator rights passes through runPrivilegedStep, whose integer status the
 * callers translate into an FwlError. A cancelled or denied authorisation ends the ordinary route
 * without an error, whereas the firmware route reports it as a failure.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"

#include "navigator/workflow/FwlSecurityManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "navigator/workflow/requests/FwlApplicationWatch.h"
#include "navigator/workflow/requests/FwlTarArchiveListing.h"
#include "platform/PercentEncoding.h"
#include "platform/Workspace.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace navigator {

namespace {

namespace Code = FwlServerAccessErrorCode;

// Sets the two refusals of rights apart from failures. Any other nonzero status,
// kStatusInteractionNotAllowed included, is treated by the callers as a failed step.
bool isCancelledOrDenied(int status) {
    return status == FwlSecurityManager::kStatusCanceled ||
           status == FwlSecurityManager::kStatusDenied;
}

// Looks at the item itself and does not follow a symbolic link, so a dangling link counts as
// existing and is removed before something is put in its place. The error code keeps an unreadable
// path from throwing.
bool itemExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Unlike itemExists this follows links, so a link to a folder counts as a folder; an error gives
// false.
bool isFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Logs only in log mode; the settings may be absent in tests.
void writeLog(const FwlSettingModeManager* settings, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void writeLog(const FwlSettingModeManager* settings, const char* format, ...) {
    if (!settings || !settings->isWriteLog()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vector<char> line(1024);
    const int length = std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    // The returned length leaves out the terminator: 1023 characters still fit the 1024 bytes,
    // while 1024 characters need a second pass into 1025.
    if (static_cast<std::size_t>(length) >= line.size()) {
        line.resize(static_cast<std::size_t>(length) + 1);
        // The first vsnprintf has used up the argument list, so it must be started afresh before
        // it is read again.
        va_start(arguments, format);
        std::vsnprintf(line.data(), line.size(), format, arguments);
        va_end(arguments);
    }
    // The finished line goes in as an argument, so a percent sign in a path or a tool's output is
    // not read as a format.
    settings->writeLog("%s", line.data());
}

} // namespace

// --- the shared privileged steps ---

int FwlServerAccessRequestInstallSoftware::runPrivilegedStep(
    FwlSecurityManager& security, const std::vector<std::vector<std::string>>& commands,
    bool onlyWhenGranted, const FwlSettingModeManager* settings) {
    FwlAuthorizationScope scope(security);
    FwlAuthorization* authorization = scope.get();
    if (!authorization) {
        return FwlSecurityManager::kStatusInteractionNotAllowed;
    }
    int status = authorization->copyRights();
    // Without onlyWhenGranted, a rights answer that is neither 0 nor a refusal does not end the
    // step: the commands are still tried and their status replaces it.
    if (isCancelledOrDenied(status) || (onlyWhenGranted && status != 0)) {
        return status;
    }
    for (const std::vector<std::string>& command : commands) {
        // The first element is the tool's path and the rest are its arguments, so a command must
        // never be empty. Each argument stays a string of its own, and a path with spaces needs no
        // quoting here.
        const std::vector<std::string> arguments(command.begin() + 1, command.end());
        const FwlPrivilegedProtocol::Answer answer =
            authorization->executeWithPrivileges(command.front(), arguments);
        status = answer.status;
        if (status != 0) {
            writeLog(settings, "%s failed: %s %s", command.front().c_str(),
                     FwlSecurityManager::describeStatus(status).c_str(), answer.output.c_str());
            // Later commands build on earlier ones, as chmod does on the folder mkdir has made, so
            // the first failure ends the list and its status is returned.
            break;
        }
    }
    return status;
}

// Being static, this cannot rely on execute having settled services_, so it works on a copy
// completed with the shared defaults. It does not inspect the archive; SARIS_ExpansionTarFilePath
// does that before calling it.
int FwlServerAccessRequestInstallSoftware::expansionTarFile(const std::string& archivePath,
                                                            const FwlInstallServices& services) {
    const FwlInstallServices filled = services.withSharedDefaults();
    // Only the last extension counts: driver.tgz gives xzpf, while driver.tar and driver.tar.gz
    // give xpf, where tar recognises the compression itself. The p keeps the permissions stored in
    // the archive.
    const std::string flags =
        std::filesystem::path(archivePath).extension() == ".tgz" ? "xzpf" : "xpf";
    return runPrivilegedStep(
        *filled.securityManager,
        {{"/usr/bin/tar", flags, archivePath, "-C", filled.layout.resolve("/").string()}}, false,
        filled.settings);
}

// Gives the user:group form that chown expects. The root is normalised first, so a spelling such
// as /tmp/.. still counts as the real system. In any other tree, user 501 with group 20 gives
// 501:20, an owner that can be set without becoming root.
std::string
FwlServerAccessRequestInstallSoftware::administratorsOwner(const platform::SystemLayout& layout) {
    if (layout.root().lexically_normal() != "/") {
        return std::to_string(::getuid()) + ":" + std::to_string(::getgid());
    }
    // The administrators' group has another name on Debian and its relatives.
    for (const char* group : {"admin", "sudo", "wheel"}) {
        // The first group that exists wins, so a system with both admin and wheel gets root:admin.
        if (::getgrnam(group) != nullptr) {
            return std::string("root:") + group;
        }
    }
    return "root:root";
}

// --- the request ---

FwlError FwlServerAccessRequestInstallSoftware::SARIS_Error(int code) const {
    return FwlError(std::string(kErrorDomain), code);
}

void FwlServerAccessRequestInstallSoftware::setInstallerFilePath(std::optional<std::string> path) {
    std::lock_guard lock(installerMutex_);
    string_InstallerFilePath = std::move(path);
}

// Returns a copy made under the lock, so a reader on another thread never holds a reference to a
// string that is being replaced. SARIS_ExecuteInstallerFile sets the path while it opens and waits
// for an installer, and clears it afterwards.
std::optional<std::string> FwlServerAccessRequestInstallSoftware::installerFilePath() const {
    std::lock_guard lock(installerMutex_);
    return string_InstallerFilePath;
}

// The start and end notices enclose every outcome, a missing name included. The error is recorded
// before the end notice goes out, so its observers find the result in place.
void FwlServerAccessRequestInstallSoftware::execute() {
    sendStartNotify();
    settleInstallServices();
    if (const auto& name = requestUniqueSoftwareName()) {
        if (services_.catalogue->isFirmwareupdater(*name)) {
            SARIS_DoInstallFirmwareUpdater(*name);
        } else {
            SARIS_DoInstallSoftware(*name);
        }
    } else {
        setRequestError(SARIS_Error(Code::kBadRequest));
    }
    sendEndNotify();
}

void FwlServerAccessRequestInstallSoftware::cancel() {
    setRequestError(SARIS_Error(Code::kCancelled));
}

void FwlServerAccessRequestInstallSoftware::SARIS_DoInstallSoftware(const std::string& name) {
    const FwlInstallServices& services = services_;
    writeLog(services.settings, "Install Software [%s] start...", name.c_str());
    const std::optional<std::string> downloadFile =
        services.catalogue->downloadFilePathWithUniqueSoftwareName(name);
    std::optional<FwlError> error;
    const std::optional<std::string> installFile =
        SARIS_InstallFilePathWithDownloadFilePath(downloadFile, error);
    if (installFile) {
        // The type is taken from the resolved file and not from the download, because a disk image
        // may have yielded a package or an application.
        const int type = services.installFiles->installFileTypeWithPath(*installFile);
        const int mode = services.catalogue->installModeWithUniqueSoftwareName(name);
        switch (type) {
        case FwlInstallFileType::kTarArchive:
            error = SARIS_ExpansionTarFilePath(installFile);
            break;
        case FwlInstallFileType::kPackage:
            if (mode == kInstallModeOpenInstaller) {
                error = SARIS_ExecuteInstallerFile(*installFile);
            } else if (mode == kInstallModeSilent) {
                error = SARIS_SilentInstallFilePath(*installFile);
            } else {
                // A package can be opened or installed silently but not moved, so kInstallModeMove
                // ends here as well.
                error = SARIS_Error(Code::kBadRequest);
            }
            break;
        case FwlInstallFileType::kInstallerApplication:
            // An installer application is opened whatever the install mode says.
            error = SARIS_ExecuteInstallerFile(*installFile);
            break;
        case FwlInstallFileType::kMakersApplication:
            error = mode == kInstallModeMove ? SARIS_CopyInstallFilePath(*installFile, name)
                                             : std::optional(SARIS_Error(Code::kBadRequest));
            break;
        default:
            error = SARIS_Error(Code::kBadRequest);
            break;
        }
        // What was unpacked or copied out of an image goes once it is installed.
        if (installFile != downloadFile && itemExists(*installFile)) {
            // Reached only when resolving gave a path other than the download's, so the download
            // itself stays. It runs after a failed install too. An application that was moved into
            // its folder no longer exists here and is skipped.
            NSFileManagerExtension::removeItemAtPath(*installFile, {});
        }
    }
    if (error) {
        writeLog(services.settings, "*** Request Error: Install Software [%s] [%d]", name.c_str(),
                 error->code);
        setRequestError(error);
    } else if (!services.catalogue->checkSoftwareVersionWithUniqueSoftwareName(name)) {
        // A cancelled or denied authorisation also gets this far, as it leaves no error; the
        // catalogue's version check then decides whether the entry's information is dropped. After
        // an error the information is kept.
        services.catalogue->removeSoftwareInformationWithUniqueSoftwareName(name);
    }
}

std::optional<std::string>
FwlServerAccessRequestInstallSoftware::SARIS_InstallFilePathWithDownloadFilePath(
    const std::optional<std::string>& downloadFilePath, std::optional<FwlError>& error) {
    FwlInstallFiles* files = services_.installFiles;
    // SARIS_DoInstallSoftware dereferences installFiles as soon as a path comes back, so a missing
    // manager has to end here.
    if (!files) {
        // An install error, so the user is told that nothing was installed.
        writeLog(services_.settings, "No install-file manager: nothing can be installed");
        error = SARIS_Error(Code::kPlacingFilesFailed);
        return std::nullopt;
    }
    if (!downloadFilePath) {
        // Nothing was downloaded for the name.
        error = SARIS_Error(Code::kBadRequest);
        return std::nullopt;
    }
    FwlInstallFileResolution resolved = resolveInstallFile(*files, *downloadFilePath, true);
    if (!resolved.path) {
        error = SARIS_Error(resolved.errorCode);
    }
    // The path is a member of a local object, which a plain return would copy; the move avoids
    // that. When it is empty, error has been set above, so the caller gets either a path or an
    // error.
    return std::move(resolved.path);
}

// Blocks the calling thread until the watch sees the installer quit. The watch is built before the
// installer is opened, so that no notice about it is missed.
std::optional<FwlError>
FwlServerAccessRequestInstallSoftware::SARIS_ExecuteInstallerFile(const std::string& path) {
    platform::Workspace* workspace = services_.workspace;
    platform::NotificationCenter* center = services_.notificationCenter;
    if (!workspace || !center) {
        writeLog(services_.settings, "No workspace to open [%s] with", path.c_str());
        return SARIS_Error(Code::kInstallerNotOpened);
    }
    FwlInstallFiles* files = services_.installFiles;
    // The notices name the path that was opened; the install-file manager knows the other
    // forms an installer's instances take.
    FwlApplicationWatch watch(*center, [path, files](const platform::Dictionary& info) {
        // An exact match of the path settles it. A notice without a path, or with another one, is
        // left to the install-file manager, and without a manager it does not match.
        const auto opened = info.find(std::string(platform::Workspace::kApplicationPathKey));
        if (opened != info.end() && opened->second.isString() &&
            *opened->second.asString() == path) {
            return true;
        }
        return files && files->isTargetInstallerFile(path, info);
    });
    setInstallerFilePath(path);
    // Set before opening, so that an installer that quits at once still clears it.
    watch.setLaunching(true);
    const bool opened = workspace->openWatched(path).has_value();
    std::optional<FwlError> error;
    if (opened) {
        watch.waitWhileLaunching();
    } else {
        // Nothing was opened, so no notice will come to clear the flag and it must be cleared by
        // hand.
        watch.setLaunching(false);
        error = SARIS_Error(Code::kInstallerNotOpened);
    }
    setInstallerFilePath(std::nullopt);
    return error;
}

std::optional<FwlError>
FwlServerAccessRequestInstallSoftware::SARIS_SilentInstallFilePath(const std::string& path) {
    // Without an authorisation the step answers -60007, which is error 13 as well.
    const int status = runPrivilegedStep(
        *services_.securityManager,
        {{"/usr/sbin/installer", "-pkg", path, "-target", services_.layout.resolve("/").string()}},
        false, services_.settings);
    // A refused authorisation returns just like success, so the caller sees no error although
    // nothing was installed.
    if (status == 0 || isCancelledOrDenied(status)) {
        return std::nullopt;
    }
    return SARIS_Error(Code::kPackageInstallFailed);
}

std::optional<std::filesystem::path>
FwlServerAccessRequestInstallSoftware::SARIS_InstallFolder(const std::string& name) {
    const auto folder = services_.catalogue->installFolderPathWithUniqueSoftwareName(name);
    // An empty folder counts as none, so no caller builds a destination from it.
    if (!folder || folder->empty()) {
        return std::nullopt;
    }
    return services_.layout.resolve(*folder);
}

std::optional<FwlError>
FwlServerAccessRequestInstallSoftware::SARIS_CopyInstallFilePath(const std::string& path,
                                                                 const std::string& name) {
    const auto folder = SARIS_InstallFolder(name);
    if (!folder) {
        return SARIS_Error(Code::kPlacingFilesFailed);
    }
    // The item keeps its name: /tmp/work/Tool.app with the folder /Applications/Maker gives
    // /Applications/Maker/Tool.app. The path must not end in a slash, as filename() would then be
    // empty and the destination would be the folder itself.
    const std::filesystem::path destination = *folder / std::filesystem::path(path).filename();
    int status = 0;
    bool ran = false;
    // The installed item has to go first, since mv cannot replace a folder that has contents. If
    // the item exists, so does its folder, hence the two branches exclude each other; with the
    // folder there but no item, neither step is needed.
    if (itemExists(destination)) {
        status = SARIS_RemoveInstalledFilePath(destination);
        ran = true;
    } else if (!itemExists(*folder)) {
        status = SARIS_CreateInstallFolderPath(*folder);
        ran = true;
    }
    if (ran && status != 0) {
        return isCancelledOrDenied(status) ? std::nullopt
                                           : std::optional(SARIS_Error(Code::kPlacingFilesFailed));
    }
    // Here mv runs only if the rights' answer is exactly 0. Its target is the folder and not the
    // destination, so the folder must exist by now.
    status =
        runPrivilegedStep(*services_.securityManager, {{"/bin/mv", "-v", path, folder->string()}},
                          true, services_.settings);
    if (status == 0 && itemExists(destination)) {
        status = SARIS_ChmodInstallFile(destination);
    }
    if (status == 0 || isCancelledOrDenied(status)) {
        return std::nullopt;
    }
    return SARIS_Error(Code::kPlacingFilesFailed);
}

int FwlServerAccessRequestInstallSoftware::SARIS_RemoveInstalledFilePath(
    const std::filesystem::path& path) {
    // Nothing to remove counts as success, and no authorisation is asked for.
    if (!itemExists(path)) {
        return 0;
    }
    return runPrivilegedStep(*services_.securityManager, {{"/bin/rm", "-Rv", path.string()}}, false,
                             services_.settings);
}

int FwlServerAccessRequestInstallSoftware::SARIS_CreateInstallFolderPath(
    const std::filesystem::path& folder) {
    // Climbs to the highest folder that is still missing, so the recursive chmod and chown reach
    // only what mkdir creates. With /Applications present and /Applications/Maker/Tools wanted,
    // topmost becomes /Applications/Maker. This must be worked out before mkdir runs, as
    // afterwards every parent exists. The comparison with the own parent stops the climb at the
    // root.
    std::filesystem::path topmost = folder;
    while (topmost.has_parent_path() && topmost.parent_path() != topmost &&
           !itemExists(topmost.parent_path())) {
        topmost = topmost.parent_path();
    }
    const std::string owner = administratorsOwner(services_.layout);
    // Mode 775 lets the group write, which is why the owner string carries the administrators'
    // group. The h makes chown change a link itself and not what it points to.
    return runPrivilegedStep(*services_.securityManager,
                             {{"/bin/mkdir", "-pv", folder.string()},
                              {"/bin/chmod", "-Rv", "775", topmost.string()},
                              {"/usr/sbin/chown", "-Rhv", owner, topmost.string()}},
                             false, services_.settings);
}

int FwlServerAccessRequestInstallSoftware::SARIS_ChmodInstallFile(
    const std::filesystem::path& path) {
    // Our own attempt first; the privileged passes below make up for a failure.
    ::chmod(path.c_str(), 0755);
    // The first pass grants reading to all and writing to the owner, the second takes writing from
    // group and others: 0664 becomes 0644 and 0775 becomes 0755. Execute bits stay as they were
    // inside the item; only the top item gets them from the call above.
    return runPrivilegedStep(*services_.securityManager,
                             {{"/bin/chmod", "-R", "u+wr,go+r", path.string()},
                              {"/bin/chmod", "-R", "go-w", path.string()}},
                             false, services_.settings);
}

// Applies a mode of the caller's choice, first to the item itself and then to everything below it.
// The firmware route passes ug+wr,o+r,o-w, which turns 0640 into 0664: unlike the other overload,
// it leaves the group able to write.
int FwlServerAccessRequestInstallSoftware::SARIS_ChmodInstallFile(const std::filesystem::path& path,
                                                                  const std::string& mode) {
    return runPrivilegedStep(
        *services_.securityManager,
        {{"/bin/chmod", "-v", mode, path.string()}, {"/bin/chmod", "-R", mode, path.string()}},
        false, services_.settings);
}

// Takes the user:group string that administratorsOwner builds. With h, links are handed over
// themselves and their targets keep their owner.
int FwlServerAccessRequestInstallSoftware::SARIS_ChmownFile(const std::filesystem::path& path,
                                                            const std::string& owner) {
    return runPrivilegedStep(*services_.securityManager,
                             {{"/usr/sbin/chown", "-hv", owner, path.string()},
                              {"/usr/sbin/chown", "-Rh", owner, path.string()}},
                             false, services_.settings);
}

std::optional<FwlError> FwlServerAccessRequestInstallSoftware::SARIS_ExpansionTarFilePath(
    const std::optional<std::string>& path) {
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        return SARIS_Error(Code::kTarArchiveUnreadable);
    }
    // The listing is judged before anything is unpacked, because the extraction writes over the
    // system root with administrator rights and is not undone on failure.
    if (const auto refusal = FwlTarArchiveRefusal(*path)) {
        writeLog(services_.settings, "Tar archive [%s] refused: %s", path->c_str(),
                 refusal->c_str());
        return SARIS_Error(Code::kTarArchiveUnreadable);
    }
    const int status = expansionTarFile(*path, services_);
    if (status == 0 || isCancelledOrDenied(status)) {
        return std::nullopt;
    }
    return SARIS_Error(Code::kTarArchiveNotUnpacked);
}

// --- firmware updaters ---

std::optional<std::vector<std::string>>
FwlServerAccessRequestInstallSoftware::SARIS_InstallFilePathWithDownloadFilePathList(
    const std::optional<std::string>& downloadFilePath, std::optional<FwlError>& error) {
    FwlInstallFiles* files = services_.installFiles;
    // A firmware updater is accepted only as a disk image; any other type is a bad request.
    if (!files || !downloadFilePath ||
        files->installFileTypeWithPath(*downloadFilePath) != FwlInstallFileType::kDiskImage) {
        error = SARIS_Error(Code::kBadRequest);
        return std::nullopt;
    }
    auto list = files->mountDiskImageForFirmwareUpdater(*downloadFilePath);
    // An empty list is turned into an error, so a caller that gets a list can count on at least
    // one file.
    if (!list || list->empty()) {
        error = SARIS_Error(Code::kDiskImageWithoutInstaller);
        return std::nullopt;
    }
    return list;
}

void FwlServerAccessRequestInstallSoftware::SARIS_DoInstallFirmwareUpdater(
    const std::string& name) {
    const FwlInstallServices& services = services_;
    std::optional<FwlError> error;
    const auto files = SARIS_InstallFilePathWithDownloadFilePathList(
        services.catalogue->downloadFilePathWithUniqueSoftwareName(name), error);
    std::optional<std::filesystem::path> target;
    const auto mdl = services.catalogue->mdlWithUniqueSoftwareName(name);
    const auto folder = SARIS_InstallFolder(name);
    // The model code names one folder inside the install folder, never a path.
    if (mdl && folder && !mdl->empty() && mdl->find('/') == std::string::npos && *mdl != "." &&
        *mdl != "..") {
        // The target is later removed with everything in it, so a code such as .. must not lead to
        // the parent folder. A code X100 under /Library/Updaters gives /Library/Updaters/X100; a
        // rejected code leaves the target empty.
        target = *folder / *mdl;
    }
    writeLog(services.settings, "Install Firmware Updater [%s] start...", name.c_str());
    writeLog(services.settings, "[%s]:Install Path is [%s]", name.c_str(),
             target ? target->c_str() : "(null)");
    if (error) {
        // Unlike the ordinary route, a download that yields no files also loses its catalogue
        // information.
        services.catalogue->removeSoftwareInformationWithUniqueSoftwareName(name);
    }
    // A file list exists only when resolving left no error, so the assignment below cannot hide an
    // earlier one.
    if (target && files) {
        error = services.catalogue->installModeWithUniqueSoftwareName(name) == kInstallModeMove
                    ? SARIS_CopyInstallFileListPath(*files, *target, name)
                    : std::optional(SARIS_Error(Code::kBadRequest));
    }
    if (error) {
        writeLog(services.settings, "*** Request Error: Install Firmware Updater [%s] [%d]",
                 name.c_str(), error->code);
        setRequestError(error);
    } else if (target && isFolder(*target)) {
        // Success is judged by the model's folder being there, not by the version check of the
        // ordinary route.
        services.catalogue->removeSoftwareInformationWithUniqueSoftwareName(name);
    }
}

// Replaces the model's folder as a whole: remove, create, move the files in, then set mode and
// owner. Each stage runs only while the status is 0, so a failure part way leaves the folder as it
// stands at that point.
std::optional<FwlError> FwlServerAccessRequestInstallSoftware::SARIS_CopyInstallFileListPath(
    const std::vector<std::string>& files, const std::filesystem::path& target,
    const std::string& name) {
    int status = 0;
    if (itemExists(target)) {
        status = SARIS_RemoveInstalledFilePath(target);
    }
    if (status == 0) {
        // The folder must exist before the moves, because mv would otherwise rename a file to the
        // target's name.
        status = SARIS_CreateInstallFolderPath(target);
    }
    if (status == 0) {
        for (const std::string& file : files) {
            {
                FwlAuthorizationScope scope(*services_.securityManager);
                if (!scope.get()) {
                    continue;
                }
            }
            status = runPrivilegedStep(*services_.securityManager,
                                       {{"/bin/mv", "-v", file, target.string()}}, true,
                                       services_.settings);
            if (status != 0) {
                break;
            }
        }
    }
    if (status == 0) {
        status = SARIS_ChmodInstallFile(target, "ug+wr,o+r,o-w");
        if (status == 0) {
            status = SARIS_ChmownFile(target, administratorsOwner(services_.layout));
        }
    }
    // A cancelled or denied authorisation is an error here as well; the old folder may already be
    // gone by then.
    if (status != 0) {
        return SARIS_Error(Code::kPlacingFilesFailed);
    }
    if (services_.catalogue->isShowInstallFolder(name) && services_.workspace) {
        services_.workspace->openURL("file://" +
                                     platform::percentEncoded(target.string(), "/-._~"));
    }
    return std::nullopt;
}

} // namespace navigator
