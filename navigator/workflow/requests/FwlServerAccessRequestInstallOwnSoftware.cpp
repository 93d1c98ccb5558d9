/*
 * Starts the installer of the navigator's own downloaded software. The catalogue gives the
 * download path for the requested name, which is resolved to an installable file, and the file's
 * type decides how it is started. The helpers report failure through an optional error, and
 * execute stores that once, just before the end notification.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestInstallOwnSoftware.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "platform/PercentEncoding.h"
#include "platform/Workspace.h"

namespace navigator {

namespace Code = FwlServerAccessErrorCode;

FwlError FwlServerAccessRequestInstallOwnSoftware::SARIOS_Error(int code) const {
    return FwlError(std::string(kErrorDomain), code);
}

void FwlServerAccessRequestInstallOwnSoftware::execute() {
    sendStartNotify();
    // Comes before the first use of services_, which the lookups below and both helpers read.
    settleInstallServices();
    std::optional<FwlError> error;
    const std::optional<std::string> downloadFile =
        requestUniqueSoftwareName() ? services_.catalogue->downloadFilePathWithUniqueSoftwareName(
                                          *requestUniqueSoftwareName())
                                    : std::nullopt;
    // Without a path the helper has already filled in error, so no else branch is needed.
    if (const auto installFile = SARIOS_InstallFilePathWithDownloadFilePath(downloadFile, error)) {
        const int type = services_.installFiles->installFileTypeWithPath(*installFile);
        if (type == FwlInstallFileType::kPackage ||
            type == FwlInstallFileType::kInstallerApplication) {
            // An empty result means the installer was started, and error stays empty.
            error = SARIOS_ExecuteInstallerFile(*installFile, type);
        } else {
            // Other file types are refused here, so the helper sees just these two.
            error = SARIOS_Error(Code::kBadRequest);
        }
    }
    // Reached on success too, with an empty optional.
    setRequestError(error);
    sendEndNotify();
}

std::optional<std::string>
FwlServerAccessRequestInstallOwnSoftware::SARIOS_InstallFilePathWithDownloadFilePath(
    const std::optional<std::string>& downloadFilePath, std::optional<FwlError>& error) {
    FwlInstallFiles* files = services_.installFiles;
    if (!files) {
        error = SARIOS_Error(Code::kBadRequest);
        return std::nullopt;
    }
    if (!downloadFilePath) {
        // Nothing was downloaded for the name.
        error = SARIOS_Error(Code::kBadRequest);
        return std::nullopt;
    }
    FwlInstallFileResolution resolved = resolveInstallFile(*files, *downloadFilePath, false);
    if (!resolved.path) {
        error = SARIOS_Error(resolved.errorCode);
    }
    // The path is a member of a local, which return would copy without the move. It is empty when
    // the resolution failed.
    return std::move(resolved.path);
}

std::optional<FwlError>
FwlServerAccessRequestInstallOwnSoftware::SARIOS_ExecuteInstallerFile(const std::string& path,
                                                                      int type) {
    // A missing workspace and a refused start give the same error code. Applications are launched
    // by plain path, while packages are opened through a file URL and so need the path
    // percent-encoded.
    platform::Workspace* workspace = services_.workspace;
    if (!workspace) {
        return SARIOS_Error(Code::kInstallerNotOpened);
    }
    // Started detached: the navigator quits while the installer runs.
    const bool opened =
        type == FwlInstallFileType::kInstallerApplication
            ? workspace->launchApplication(path)
            : workspace->openURL("file://" + platform::percentEncoded(path, "/-._~"));
    return opened ? std::nullopt : std::optional(SARIOS_Error(Code::kInstallerNotOpened));
}

} // namespace navigator
