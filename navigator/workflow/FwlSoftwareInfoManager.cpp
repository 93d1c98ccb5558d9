#include "navigator/workflow/FwlSoftwareInfoManager.h"

// Placeholder bodies until the catalogue is written; every operation answers "nothing".
struct FwlSoftwareInfoManager::State {};

FwlSoftwareInfoManager::FwlSoftwareInfoManager() : state_(std::make_unique<State>()) {}
FwlSoftwareInfoManager::~FwlSoftwareInfoManager() = default;

FwlSoftwareInfoManager& FwlSoftwareInfoManager::sharedManager() {
    static FwlSoftwareInfoManager* manager = new FwlSoftwareInfoManager();
    return *manager;
}

void FwlSoftwareInfoManager::setConnectedDevices(FwlConnectedDevices* /*devices*/) {}

void FwlSoftwareInfoManager::setSoftwareInfoMap(
    const std::optional<platform::Dictionary>& /*map*/) {}

void FwlSoftwareInfoManager::setSoftwareNameListWithModelList(
    const platform::Dictionary& /*modelMap*/) {}

void FwlSoftwareInfoManager::addSoftwareInfoValue(const platform::Value& /*value*/,
                                                  const std::string& /*key*/,
                                                  const std::string& /*uniqueSoftwareName*/) {}

void FwlSoftwareInfoManager::addFirmwareUpdaterNameList(const std::vector<std::string>& /*names*/) {
}

std::string FwlSoftwareInfoManager::convertModelName(std::string_view /*modelName*/) {
    return {};
}

bool FwlSoftwareInfoManager::checkSupportOSWithUniqueSoftwareName(const std::string& /*name*/) {
    return false;
}

bool FwlSoftwareInfoManager::checkSoftwareVersionWithUniqueSoftwareName(
    const std::string& /*name*/) {
    return false;
}

bool FwlSoftwareInfoManager::checkSoftwareIsOnlyUpdateOrInstallNew(const std::string& /*name*/) {
    return false;
}

void FwlSoftwareInfoManager::checkFetchwellIgnoreSetting(const std::string& /*name*/) {}

void FwlSoftwareInfoManager::checkDeviceIDDownlaodAreaRestriction(const std::string& /*name*/) {}

void FwlSoftwareInfoManager::checkPresetSoftwareSetting(const std::string& /*name*/) {}

void FwlSoftwareInfoManager::checkSoftwareInformation() {}

void FwlSoftwareInfoManager::removeSoftwareInformationWithUniqueSoftwareName(
    const std::string& /*name*/) {}

void FwlSoftwareInfoManager::removeInsufficientSoftwareInformationWithUniqueSoftwareName(
    const std::string& /*name*/) {}

void FwlSoftwareInfoManager::removeAllSoftwareInformation() {}

platform::Dictionary FwlSoftwareInfoManager::softwareInfo() const {
    return {};
}

std::optional<std::vector<std::string>> FwlSoftwareInfoManager::uniqueSoftwareNameList() const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::uniqueSoftwareNameAtIndex(std::size_t /*index*/) const {
    return {};
}

std::vector<std::string> FwlSoftwareInfoManager::downloadUniqueSoftwareNameList() const {
    return {};
}

std::vector<std::string> FwlSoftwareInfoManager::installUniqueSoftwareNameList() const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::versionWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::downloadURLWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::sizeWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::informationURLWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::softwareNameWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::displayNameWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::installFolderPathWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string> FwlSoftwareInfoManager::installedSoftwarePathWithUniqueSoftwareName(
    const std::string& /*name*/) const {
    return {};
}

int FwlSoftwareInfoManager::installModeWithUniqueSoftwareName(const std::string& /*name*/) const {
    return 0;
}

std::optional<std::string>
FwlSoftwareInfoManager::supportMinimumOSWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::supportMaximumOSWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::string>
FwlSoftwareInfoManager::descriptionWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

std::optional<std::vector<std::string>>
FwlSoftwareInfoManager::essentialApplicationNameListWithUniqueSoftwareName(
    const std::string& /*name*/) const {
    return {};
}

bool FwlSoftwareInfoManager::isShowInstallFolder(const std::string& /*name*/) const {
    return false;
}

bool FwlSoftwareInfoManager::isInstallOnlyUpdate(const std::string& /*name*/) const {
    return false;
}

std::optional<std::string>
FwlSoftwareInfoManager::downloadFilePathWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

bool FwlSoftwareInfoManager::isFirmwareupdater(const std::string& /*name*/) const {
    return false;
}

std::optional<std::string>
FwlSoftwareInfoManager::mdlWithUniqueSoftwareName(const std::string& /*name*/) const {
    return {};
}

bool FwlSoftwareInfoManager::isInstallOptionFlagWithUniqueSoftwareName(
    const std::string& /*name*/) const {
    return false;
}

void FwlSoftwareInfoManager::setInstallOptionFlag(bool /*flag*/, const std::string& /*name*/) {}

bool FwlSoftwareInfoManager::isEnabledInstallOptionFlagWithUniqueSoftwareName(
    const std::string& /*name*/) const {
    return false;
}

std::int32_t FwlSoftwareInfoManager::necessaryDownloadSoftwareSize(
    const std::vector<std::string>& /*names*/) const {
    return 0;
}

bool FwlSoftwareInfoManager::isNeedToShowLicenseAgreement() const {
    return false;
}

bool FwlSoftwareInfoManager::shouldUpdateFetchwell() const {
    return false;
}

void FwlSoftwareInfoManager::sortSoftwareNameListWithType(int /*type*/, bool /*isAscending*/) {}
