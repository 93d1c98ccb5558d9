#pragma once

#include "platform/ChildProcess.h"
#include "platform/Error.h"
#include "platform/Value.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// Turns downloaded files into installable ones: tells installer files apart by type, unpacks
// zip archives (after checking that no entry leaves the archive's folder), mounts disk images
// and copies the installer out of them, and ejects them again. Its operations run on the
// worker thread; the did-mount handler runs on the main thread.
class FwlInstallFileManager {
public:
    enum InstallFileType : int {
        kNotInstallable = 0,
        kPackage = 1,
        kTarArchive = 2,
        kInstallerApplication = 3,
        kZipArchive = 4,
        kDiskImage = 5,
        kMakersApplication = 6,
    };

    struct Services {
        platform::ProcessLauncher* launcher = nullptr;
        // Mount notices arrive through its notification centre.
        platform::Workspace* workspace = nullptr;
        // Runs a task on the main thread and waits for it (false: given up).
        std::function<bool(const std::function<void()>&)> runOnMainAndWait;
        // Stands for "/usr/bin/hdiutil": the fetchwell-hdiutil beside the running program
        // unless set.
        std::filesystem::path hdiutilProgram;
        std::filesystem::path unzipProgram = "/usr/bin/unzip";
        // The privileged tar extraction with the shared authorisation; answers its status.
        std::function<int(const std::string& archivePath)> privilegedTarExtraction;
    };

    static constexpr int kAuthorizationInteractionNotAllowed = -60007;

    FwlInstallFileManager() = default;
    explicit FwlInstallFileManager(Services services) : services_(std::move(services)) {}
    FwlInstallFileManager(const FwlInstallFileManager&) = delete;
    FwlInstallFileManager& operator=(const FwlInstallFileManager&) = delete;

    // The process-wide manager; the program gives it its services at start-up.
    static FwlInstallFileManager& sharedManager();
    void setServices(Services services);

    static int installFileTypeWithPath(const std::string& path);

    std::optional<std::string> mountDiskImage(const std::string& imagePath);
    std::optional<std::vector<std::string>>
    mountDiskImageForFirmwareUpdater(const std::string& imagePath);
    std::optional<std::string> unZipFileWithPath(const std::string& zipPath);
    std::optional<std::string> unZipFileWithPath(const std::string& zipPath,
                                                 const std::optional<std::string>& extension);
    int expansionTarFile(const std::string& archivePath);

    // Whether a workspace notification (its user information) is about the process running
    // the installer.
    static bool isTargetInstallerFile(const std::string& installerPath,
                                      const platform::Dictionary& userInfo);

    void setMountDevicePath(std::optional<std::string> path);
    std::optional<std::string> mountDevicePath() const;

    // Lists the archive with libarchive: success when every entry stays in the archive's folder
    // (no absolute path, no ".." component, no link pointing out), else an error of
    // kZipArchiveDomain that says why not.
    static constexpr const char* kZipArchiveDomain = "ZipArchive";
    static platform::Result<void> isZipArchiveConfined(const std::filesystem::path& zipPath);

private:
    std::optional<std::string>
    IFM_InstallerFilePathWithMountDevicePath(const std::string& mountPoint,
                                             const std::string& toCopyFolderPath);
    std::optional<std::vector<std::string>>
    IFM_InstallerFilePathWithMountDevicePathForFirmwareUpdater(const std::string& mountPoint,
                                                               const std::string& toCopyFolderPath);
    void IFM_WorkspaceDidMount(const platform::Notification& notification);
    // Mounts the image and answers the mount point the workspace told of.
    std::optional<std::string> IFM_Mount(const std::string& imagePath);
    void IFM_Eject(const std::string& mountPoint);
    void IFM_Run(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    std::filesystem::path IFM_HdiutilProgram() const;
    bool IFM_OnMain(const std::function<void()>& task) const;
    // Unpacks the zip archive into the folder, overwriting; false, with a log line, when
    // isZipArchiveConfined refuses it.
    bool IFM_UnZip(const std::string& zipPath, const std::filesystem::path& folder);

    mutable std::mutex mutex_;
    Services services_;
    std::optional<std::string> string_MountDevicePath;
};

} // namespace navigator
