/*
 * Connects the main window controller's three interfaces to the objects that do the work. The
 * agent and catalogue wrappers each forward to one object given at construction, while the
 * managers wrapper fetches most of its managers through sharedManager() at the moment of each call
 * and asks the connected devices for the printers. The wrappers own neither the agent, the
 * catalogue nor the devices, so these must outlive them. Errors and absent values pass through for
 * the controller to judge; only the information service facts, the download size and the free disk
 * space are converted or checked on the way.
 */
#include "navigator/workflow/FwlMainWindowServices.h"

#include "navigator/devices/FwlAppletLogManager.h"
#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlIOAccessManager.h"
#include "navigator/workflow/FwlConnectedDevices.h"
#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "navigator/workflow/FwlInformationServiceManager.h"
#include "navigator/workflow/FwlSecurityManager.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"

namespace navigator {

// --- agent ---

std::optional<FwlError> FwlSharedAgent::requestToSoftwareList() {
    return agent_.requestToSoftwareList();
}

std::optional<FwlError> FwlSharedAgent::requestToModelList() {
    return agent_.requestToModelList();
}

std::optional<FwlError> FwlSharedAgent::requestRCXFileList() {
    return agent_.requestRCXFileList();
}

std::optional<FwlError> FwlSharedAgent::requestFirmwareInformation() {
    return agent_.requestFirmwareInformation();
}

// Both arguments are plain strings, so a swapped pair would still compile: the queue name goes
// first.
std::optional<FwlError> FwlSharedAgent::requestToFirmwareVersion(const std::string& queueName,
                                                                 const std::string& mdl) {
    return agent_.requestToFirmwareVersion(queueName, mdl);
}

std::optional<FwlError> FwlSharedAgent::requestToRCXFileFromServer(const std::string& modelName) {
    return agent_.requestToRCXFileFromServer(modelName);
}

std::optional<FwlError>
FwlSharedAgent::requestToSoftwareInformation(const std::vector<std::string>& names) {
    return agent_.requestToSoftwareInformation(names);
}

// Uses the agent's own single-name operation; it is not a one-element call of the list form below.
std::optional<FwlError> FwlSharedAgent::requestToDownloadSoftwareWithName(const std::string& name) {
    return agent_.requestToDownloadSoftwareWithName(name);
}

std::optional<FwlError>
FwlSharedAgent::requestToDownloadSoftware(const std::vector<std::string>& names) {
    return agent_.requestToDownloadSoftware(names);
}

// An absent name is handed on as it is, so the agent, not this wrapper, decides what it means.
std::optional<FwlError>
FwlSharedAgent::requestToInstallSoftwareWithName(const std::optional<std::string>& name) {
    return agent_.requestToInstallSoftwareWithName(name);
}

std::optional<FwlError>
FwlSharedAgent::requestToInstallSoftware(const std::vector<std::string>& names) {
    return agent_.requestToInstallSoftware(names);
}

void FwlSharedAgent::cancelAllRequest() {
    agent_.cancelAllRequest();
}

void FwlSharedAgent::cancelCurrentRequest() {
    agent_.cancelCurrentRequest();
}

// --- catalogue ---

std::optional<std::vector<std::string>> FwlSharedCatalogue::uniqueSoftwareNameList() const {
    // The optional is kept as it comes: turning an absent list into an empty one would hide the
    // difference the interface promises.
    return catalogue_.uniqueSoftwareNameList();
}

// An index holds only for the list as it stands. After a sort or a removal the same index can give
// another name, so keep the name rather than the index across such calls.
std::optional<std::string> FwlSharedCatalogue::uniqueSoftwareNameAtIndex(std::size_t index) const {
    return catalogue_.uniqueSoftwareNameAtIndex(index);
}

std::optional<std::string>
FwlSharedCatalogue::displayNameWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.displayNameWithUniqueSoftwareName(name);
}

std::optional<std::string>
FwlSharedCatalogue::versionWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.versionWithUniqueSoftwareName(name);
}

std::optional<std::string>
FwlSharedCatalogue::sizeWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.sizeWithUniqueSoftwareName(name);
}

std::optional<std::string>
FwlSharedCatalogue::descriptionWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.descriptionWithUniqueSoftwareName(name);
}

bool FwlSharedCatalogue::isInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.isInstallOptionFlagWithUniqueSoftwareName(name);
}

bool FwlSharedCatalogue::isEnabledInstallOptionFlagWithUniqueSoftwareName(
    const std::string& name) const {
    return catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName(name);
}

void FwlSharedCatalogue::setInstallOptionFlag(bool flag, const std::string& name) {
    catalogue_.setInstallOptionFlag(flag, name);
}

void FwlSharedCatalogue::sortSoftwareNameListWithType(int type, bool isAscending) {
    catalogue_.sortSoftwareNameListWithType(type, isAscending);
}

bool FwlSharedCatalogue::shouldUpdateFetchwell() const {
    return catalogue_.shouldUpdateFetchwell();
}

void FwlSharedCatalogue::removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) {
    catalogue_.removeSoftwareInformationWithUniqueSoftwareName(name);
}

// The wrapper does not touch the table, whose rows come from the catalogue through the controller,
// so the caller has to reload it afterwards.
void FwlSharedCatalogue::removeAllSoftwareInformation() {
    catalogue_.removeAllSoftwareInformation();
}

void FwlSharedCatalogue::checkSoftwareInformation() {
    catalogue_.checkSoftwareInformation();
}

platform::Dictionary FwlSharedCatalogue::softwareInfo() const {
    return catalogue_.softwareInfo();
}

std::vector<std::string> FwlSharedCatalogue::downloadUniqueSoftwareNameList() const {
    return catalogue_.downloadUniqueSoftwareNameList();
}

std::vector<std::string> FwlSharedCatalogue::installUniqueSoftwareNameList() const {
    return catalogue_.installUniqueSoftwareNameList();
}

bool FwlSharedCatalogue::isNeedToShowLicenseAgreement() const {
    return catalogue_.isNeedToShowLicenseAgreement();
}

double
FwlSharedCatalogue::necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const {
    // The cast gives the total the same type as freeDiskSizeInMegabytes(). Both are in mebibytes,
    // so a total of 350 becomes 350.0 and compares directly with 512.0 free, without scaling.
    return static_cast<double>(catalogue_.necessaryDownloadSoftwareSize(names));
}

// A path does not prove that the file is there; a caller that needs the file must check the disk
// as well.
std::optional<std::string>
FwlSharedCatalogue::downloadFilePathWithUniqueSoftwareName(const std::string& name) const {
    return catalogue_.downloadFilePathWithUniqueSoftwareName(name);
}

// --- managers ---

std::optional<FwlInformationServiceFacts> FwlSharedManagers::informationService() {
    // The manager comes as a pointer that may be null, so it is tested before any of its values is
    // read.
    const FwlInformationServiceManager* service = FwlInformationServiceManager::sharedManager();
    if (!service) {
        return std::nullopt;
    }
    // The values fill the struct by position: country, language, time zone. The first two fields
    // have the same type, so exchanging them would go unnoticed by the compiler.
    return FwlInformationServiceFacts{service->countryCode(), service->languageCode(),
                                      service->isAmericanTimeZone()};
}

std::map<std::string, std::string> FwlSharedManagers::registrationPrinterInfo() {
    return devices_.registrationPrinterInfo();
}

bool FwlSharedManagers::isExistIO() {
    return FwlIOAccessManager::sharedManager().isExistIO();
}

// This call and the next three go to the same firmware manager; the two comparisons return
// nothing, so their outcome is not reported here.
std::vector<std::string> FwlSharedManagers::checkAddedPrinter() {
    return FwlFirmwareUpdateInfoManager::sharedManager().checkAddedPrinter();
}

std::vector<std::string> FwlSharedManagers::checkFirmwareVersionPrinter() {
    return FwlFirmwareUpdateInfoManager::sharedManager().checkFirmwareVersionPrinter();
}

void FwlSharedManagers::compareInstalledRCXFileVersion() {
    FwlFirmwareUpdateInfoManager::sharedManager().compareInstalledRCXFileVersion();
}

void FwlSharedManagers::compareRCXVersionWithPrinterFirmwareVersion() {
    FwlFirmwareUpdateInfoManager::sharedManager().compareRCXVersionWithPrinterFirmwareVersion();
}

void FwlSharedManagers::countupLaunchCount() {
    FwlAppletLogManager::sharedManager().countupLaunchCount();
}

void FwlSharedManagers::keepSoftwareList() {
    FwlAppletLogManager::sharedManager().keepSoftwareList();
}

void FwlSharedManagers::writeLogInformation() {
    FwlAppletLogManager::sharedManager().writeLogInformation();
}

void FwlSharedManagers::releaseAuthorization() {
    FwlSecurityManager::sharedManager().releaseAuthorization();
}

std::optional<double> FwlSharedManagers::freeDiskSizeInMegabytes() {
    // The utility is built anew for each call and no figure is kept here. The number is returned
    // unscaled, so the mebibytes promised by the interface depend on the argument 2.
    const std::optional<platform::Value> size =
        FwlEnvironmentUtility(layout_).freeDiskSizeWithByteType(2);
    // The empty case is tested first, because size may only be dereferenced when it holds a value.
    // A value that is not a number also counts as unknown: answering 0 instead would look like a
    // full disk. A numeric 2048 comes back as 2048.0, and a numeric 0 stays a real 0.0.
    if (!size || !size->isNumber()) {
        return std::nullopt;
    }
    return size->doubleValue();
}

} // namespace navigator
