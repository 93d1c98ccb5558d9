#pragma once

#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class NotificationCenter;
class Workspace;
} // namespace platform

namespace navigator {

class FwlSecurityManager;
class FwlSettingModeManager;
class FwlSoftwareInfoManager;

// The catalogue values the install requests read, and the removal of what is now current.
class FwlInstallCatalogue {
public:
    virtual ~FwlInstallCatalogue() = default;

    virtual std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual int installModeWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual std::optional<std::string>
    installFolderPathWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual bool isShowInstallFolder(const std::string& name) const = 0;
    virtual bool isFirmwareupdater(const std::string& name) const = 0;
    virtual std::optional<std::string> mdlWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual bool checkSoftwareVersionWithUniqueSoftwareName(const std::string& name) = 0;
    virtual void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) = 0;
};

// The shared catalogue as the install requests use it.
class FwlSharedInstallCatalogue final : public FwlInstallCatalogue {
public:
    explicit FwlSharedInstallCatalogue(FwlSoftwareInfoManager& catalogue) : catalogue_(catalogue) {}

    std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const override;
    int installModeWithUniqueSoftwareName(const std::string& name) const override;
    std::optional<std::string>
    installFolderPathWithUniqueSoftwareName(const std::string& name) const override;
    bool isShowInstallFolder(const std::string& name) const override;
    bool isFirmwareupdater(const std::string& name) const override;
    std::optional<std::string> mdlWithUniqueSoftwareName(const std::string& name) const override;
    bool checkSoftwareVersionWithUniqueSoftwareName(const std::string& name) override;
    void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) override;

private:
    FwlSoftwareInfoManager& catalogue_;
};

// What the install requests ask of the install-file manager: typing files, unpacking zip
// archives, copying installers out of disk images, and telling whether a workspace notice is
// about a watched installer.
class FwlInstallFiles {
public:
    virtual ~FwlInstallFiles() = default;

    virtual int installFileTypeWithPath(const std::string& path) = 0;
    virtual std::optional<std::string> unZipFileWithPath(const std::string& path) = 0;
    virtual std::optional<std::string> mountDiskImage(const std::string& path) = 0;
    virtual std::optional<std::vector<std::string>>
    mountDiskImageForFirmwareUpdater(const std::string& path) = 0;
    virtual bool isTargetInstallerFile(const std::string& installerPath,
                                       const platform::Dictionary& userInfo) = 0;
};

class FwlInstallFileManager;

// An install-file manager as the install requests use it.
class FwlManagerInstallFiles final : public FwlInstallFiles {
public:
    explicit FwlManagerInstallFiles(FwlInstallFileManager& manager) : manager_(manager) {}

    int installFileTypeWithPath(const std::string& path) override;
    std::optional<std::string> unZipFileWithPath(const std::string& path) override;
    std::optional<std::string> mountDiskImage(const std::string& path) override;
    std::optional<std::vector<std::string>>
    mountDiskImageForFirmwareUpdater(const std::string& path) override;
    bool isTargetInstallerFile(const std::string& installerPath,
                               const platform::Dictionary& userInfo) override;

private:
    FwlInstallFileManager& manager_;
};

// Install file types.
namespace FwlInstallFileType {
inline constexpr int kNotInstallable = 0;
inline constexpr int kPackage = 1;
inline constexpr int kTarArchive = 2;
inline constexpr int kInstallerApplication = 3;
inline constexpr int kZipArchive = 4;
inline constexpr int kDiskImage = 5;
inline constexpr int kMakersApplication = 6;
} // namespace FwlInstallFileType

// The installable file a download leads to: zip archives are unzipped and disk images mounted,
// one layer per pass, until a package, tar archive or installer application is reached (or,
// with acceptMakersApplication, one of the maker's application folders). Absent, with the
// error code (FwlServerAccessErrorCode) of the step that failed, when none is; eight passes at
// the most, so an archive that unpacks into itself stays finite.
struct FwlInstallFileResolution {
    std::optional<std::string> path;
    int errorCode = 0;
};
FwlInstallFileResolution resolveInstallFile(FwlInstallFiles& files, std::string path,
                                            bool acceptMakersApplication);

// The services of the install and launch requests. The program configures the shared set once
// at start-up (the workspace and the centre its notices arrive on); what is left unset is the
// shared manager of its kind. Tests hand a request a set of their own.
struct FwlInstallServices {
    platform::Workspace* workspace = nullptr;
    platform::NotificationCenter* notificationCenter = nullptr;
    platform::SystemLayout layout;
    FwlInstallCatalogue* catalogue = nullptr;
    FwlInstallFiles* installFiles = nullptr;
    FwlSecurityManager* securityManager = nullptr;
    const FwlSettingModeManager* settings = nullptr;

    static void configureShared(const FwlInstallServices& services);
    // The configured set with the shared managers filled in where nothing was given.
    static FwlInstallServices shared();
    // The same filling for a set of the caller's own.
    FwlInstallServices withSharedDefaults() const;
};

// The services an install or launch request works with: the set handed to it before it is
// queued, with the shared managers filled in, or else the shared set.
class FwlInstallServicesHolder {
public:
    void setInstallServices(FwlInstallServices services) {
        services_ = std::move(services);
        hasServices_ = true;
    }

protected:
    FwlInstallServicesHolder() = default;
    ~FwlInstallServicesHolder() = default;

    // Settles the services at the start of execute(); services_ holds them from then on.
    const FwlInstallServices& settleInstallServices() {
        services_ = hasServices_ ? services_.withSharedDefaults() : FwlInstallServices::shared();
        return services_;
    }

    FwlInstallServices services_;

private:
    bool hasServices_ = false;
};

} // namespace navigator
