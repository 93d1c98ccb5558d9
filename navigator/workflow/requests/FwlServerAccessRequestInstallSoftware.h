#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlInstallServices.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

class FwlAuthorization;

// Installs one downloaded package: turns the download into something installable (unpacking,
// copying out of disk images), then opens its installer and waits, installs the package with
// administrator rights, moves the maker's application into its folder or unpacks a tar archive
// over the system root; firmware updaters go into a folder per printer model. Every absolute
// path is resolved under the system root.
class FwlServerAccessRequestInstallSoftware
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestInstallSoftware>,
      public FwlInstallServicesHolder {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.ServerAccessRequestInstallSoftware";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestInstallSoftwareWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestInstallSoftwareDidFinished";

    // Install modes of the catalogue.
    static constexpr int kInstallModeOpenInstaller = 0;
    static constexpr int kInstallModeSilent = 1;
    static constexpr int kInstallModeMove = 2;

    using FwlNamedServerAccessRequest::FwlNamedServerAccessRequest;

    void execute() override;
    // Records error 1 of the domain; the install itself goes on.
    void cancel() override;

    void setInstallerFilePath(std::optional<std::string> path);
    std::optional<std::string> installerFilePath() const;

    // The privileged extraction of a tar archive over the system root with the shared
    // authorisation: the authorisation status (0, cancelled, denied, or the failure).
    static int expansionTarFile(const std::string& archivePath, const FwlInstallServices& services);
    // The owner that new install folders are handed to: root and the administrators' group on
    // the real system, the user's own account in a tree of the user's own.
    static std::string administratorsOwner(const platform::SystemLayout& layout);

    // One privileged step: takes the shared authorisation, asks for the rights and, unless the
    // answer is cancelled or denied (with onlyWhenGranted: unless it is anything but 0), runs
    // the commands in order while each succeeds; gives the authorisation back. The status of
    // the last command run, or the rights' answer (-60007 without an authorisation).
    static int runPrivilegedStep(FwlSecurityManager& security,
                                 const std::vector<std::vector<std::string>>& commands,
                                 bool onlyWhenGranted, const FwlSettingModeManager* settings);

private:
    void SARIS_DoInstallSoftware(const std::string& name);
    void SARIS_DoInstallFirmwareUpdater(const std::string& name);
    std::optional<std::string>
    SARIS_InstallFilePathWithDownloadFilePath(const std::optional<std::string>& downloadFilePath,
                                              std::optional<FwlError>& error);
    std::optional<std::vector<std::string>> SARIS_InstallFilePathWithDownloadFilePathList(
        const std::optional<std::string>& downloadFilePath, std::optional<FwlError>& error);
    std::optional<FwlError> SARIS_ExecuteInstallerFile(const std::string& path);
    std::optional<FwlError> SARIS_SilentInstallFilePath(const std::string& path);
    std::optional<FwlError> SARIS_CopyInstallFilePath(const std::string& path,
                                                      const std::string& name);
    std::optional<FwlError> SARIS_CopyInstallFileListPath(const std::vector<std::string>& files,
                                                          const std::filesystem::path& target,
                                                          const std::string& name);
    std::optional<FwlError> SARIS_ExpansionTarFilePath(const std::optional<std::string>& path);
    int SARIS_RemoveInstalledFilePath(const std::filesystem::path& path);
    int SARIS_CreateInstallFolderPath(const std::filesystem::path& folder);
    int SARIS_ChmodInstallFile(const std::filesystem::path& path);
    int SARIS_ChmodInstallFile(const std::filesystem::path& path, const std::string& mode);
    int SARIS_ChmownFile(const std::filesystem::path& path, const std::string& owner);
    // The install folder of the name, resolved under the system root.
    std::optional<std::filesystem::path> SARIS_InstallFolder(const std::string& name);
    FwlError SARIS_Error(int code) const;

    mutable std::mutex installerMutex_;
    std::optional<std::string> string_InstallerFilePath;
};

} // namespace navigator
