/*
 * Supplies install requests with the objects they work through, and follows nested downloads down
 * to something installable. Two thin adapters forward the request-side interfaces to the software
 * catalogue and to an install-file manager. One process-wide set of services sits behind a mutex:
 * configureShared() replaces it, while shared() copies it and fills its gaps. resolveInstallFile()
 * uses none of that state and works through the FwlInstallFiles it is handed.
 */
#include "navigator/workflow/requests/FwlInstallServices.h"

#include "navigator/workflow/FwlInstallFileManager.h"
#include "navigator/workflow/FwlSecurityManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"

#include <mutex>

namespace navigator {

namespace {

// Allocated on first use and not deleted, so code that still runs during static destruction can
// lock it. The language runs the initialisation once even when threads race to it.
std::mutex& sharedMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Hold sharedMutex() while touching this object, because configureShared() may be assigning it on
// another thread.
FwlInstallServices& configured() {
    static FwlInstallServices* services = new FwlInstallServices();
    return *services;
}

} // namespace

std::optional<std::string>
FwlSharedInstallCatalogue::downloadFilePathWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.downloadFilePathWithUniqueSoftwareName(name);
}
int FwlSharedInstallCatalogue::installModeWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.installModeWithUniqueSoftwareName(name);
}
std::optional<std::string>
FwlSharedInstallCatalogue::installFolderPathWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.installFolderPathWithUniqueSoftwareName(name);
}
bool FwlSharedInstallCatalogue::isShowInstallFolder(const std::string& name) const {
    return catalogue_.isShowInstallFolder(name);
}
bool FwlSharedInstallCatalogue::isFirmwareupdater(const std::string& name) const {
    return catalogue_.isFirmwareupdater(name);
}
std::optional<std::string>
FwlSharedInstallCatalogue::mdlWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.mdlWithUniqueSoftwareName(name);
}
bool FwlSharedInstallCatalogue::checkSoftwareVersionWithUniqueSoftwareName(
    const std::string& name) {
    return catalogue_.checkSoftwareVersionWithUniqueSoftwareName(name);
}
void FwlSharedInstallCatalogue::removeSoftwareInformationWithUniqueSoftwareName(
    const std::string& name) {
    catalogue_.removeSoftwareInformationWithUniqueSoftwareName(name);
}

// Typing goes through a static function of the manager, so manager_ plays no part here or in
// isTargetInstallerFile().
int FwlManagerInstallFiles::installFileTypeWithPath(const std::string& path) {
    return FwlInstallFileManager::installFileTypeWithPath(path);
}
std::optional<std::string> FwlManagerInstallFiles::unZipFileWithPath(const std::string& path) {
    return manager_.unZipFileWithPath(path);
}
std::optional<std::string> FwlManagerInstallFiles::mountDiskImage(const std::string& path) {
    return manager_.mountDiskImage(path);
}
std::optional<std::vector<std::string>>
FwlManagerInstallFiles::mountDiskImageForFirmwareUpdater(const std::string& path) {
    return manager_.mountDiskImageForFirmwareUpdater(path);
}
bool FwlManagerInstallFiles::isTargetInstallerFile(const std::string& installerPath,
                                                   const platform::Dictionary& userInfo) {
    return FwlInstallFileManager::isTargetInstallerFile(installerPath, userInfo);
}

void FwlInstallServices::configureShared(const FwlInstallServices& services) {
    std::lock_guard lock(sharedMutex());
    configured() = services;
}

// Copies the configured set under the lock and fills the gaps after releasing it, so looking up
// the shared managers does not happen while sharedMutex() is held.
FwlInstallServices FwlInstallServices::shared() {
    FwlInstallServices services;
    {
        std::lock_guard lock(sharedMutex());
        services = configured();
    }
    return services.withSharedDefaults();
}

// Works on a copy and leaves the object itself unchanged. The workspace, the notification centre
// and installFiles have no default here and stay null if the caller left them null.
FwlInstallServices FwlInstallServices::withSharedDefaults() const {
    FwlInstallServices services = *this;
    if (!services.catalogue) {
        // Built on the first call that finds no catalogue and reused by later ones. The sets carry
        // a bare pointer to it, so it has to outlive them.
        static FwlSharedInstallCatalogue* const catalogue =
            new FwlSharedInstallCatalogue(FwlSoftwareInfoManager::sharedManager());
        services.catalogue = catalogue;
    }
    if (!services.securityManager) {
        services.securityManager = &FwlSecurityManager::sharedManager();
    }
    if (!services.settings) {
        services.settings = &FwlSettingModeManager::sharedManager();
    }
    return services;
}

FwlInstallFileResolution resolveInstallFile(FwlInstallFiles& files, std::string path,
                                            bool acceptMakersApplication) {
    namespace Code = FwlServerAccessErrorCode;
    std::optional<std::string> current = std::move(path);
    // A zip that holds a disk image that holds a package takes three passes: unzip, mount, then
    // return the package. Eight containers in a row fail, because the last pass opens the eighth
    // without typing what came out.
    for (int pass = 0; pass < 8; ++pass) {
        switch (files.installFileTypeWithPath(*current)) {
        case FwlInstallFileType::kMakersApplication:
            if (!acceptMakersApplication) {
                return {std::nullopt, Code::kBadRequest};
            }
            return {std::move(current), 0};
        case FwlInstallFileType::kPackage:
        case FwlInstallFileType::kTarArchive:
        case FwlInstallFileType::kInstallerApplication:
            return {std::move(current), 0};
        case FwlInstallFileType::kZipArchive:
            current = files.unZipFileWithPath(*current);
            if (!current) {
                return {std::nullopt, Code::kZipWithoutInstaller};
            }
            break;
        case FwlInstallFileType::kDiskImage:
            current = files.mountDiskImage(*current);
            if (!current) {
                return {std::nullopt, Code::kDiskImageWithoutInstaller};
            }
            break;
        // Takes kNotInstallable as well as values outside the known types.
        default:
            return {std::nullopt, Code::kBadRequest};
        }
    }
    return {std::nullopt, Code::kBadRequest};
}

} // namespace navigator
