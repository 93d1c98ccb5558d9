#pragma once

#include "navigator/workflow/FwlError.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

class FwlConnectedDevices;
class FwlServerAccessAgent;
class FwlSoftwareInfoManager;

// What the main window controller asks of the server access agent. The program hands it the
// shared agent (FwlSharedAgent); tests hand it requests they script. Every request operation
// answers no error when the request was queued; then exactly one start and one end
// notification follow for it.
class FwlMainWindowAgent {
public:
    virtual ~FwlMainWindowAgent() = default;

    virtual std::optional<FwlError> requestToSoftwareList() = 0;
    virtual std::optional<FwlError> requestToModelList() = 0;
    virtual std::optional<FwlError> requestRCXFileList() = 0;
    virtual std::optional<FwlError> requestFirmwareInformation() = 0;
    virtual std::optional<FwlError> requestToFirmwareVersion(const std::string& queueName,
                                                             const std::string& mdl) = 0;
    virtual std::optional<FwlError> requestToRCXFileFromServer(const std::string& modelName) = 0;
    virtual std::optional<FwlError>
    requestToSoftwareInformation(const std::vector<std::string>& names) = 0;
    virtual std::optional<FwlError> requestToDownloadSoftwareWithName(const std::string& name) = 0;
    virtual std::optional<FwlError>
    requestToDownloadSoftware(const std::vector<std::string>& names) = 0;
    virtual std::optional<FwlError>
    requestToInstallSoftwareWithName(const std::optional<std::string>& name) = 0;
    virtual std::optional<FwlError>
    requestToInstallSoftware(const std::vector<std::string>& names) = 0;
    virtual void cancelAllRequest() = 0;
    virtual void cancelCurrentRequest() = 0;
};

// The catalogue operations the main window reads and changes.
class FwlMainWindowCatalogue {
public:
    virtual ~FwlMainWindowCatalogue() = default;

    // Absent (not merely empty) when there is no list at all.
    virtual std::optional<std::vector<std::string>> uniqueSoftwareNameList() const = 0;
    virtual std::optional<std::string> uniqueSoftwareNameAtIndex(std::size_t index) const = 0;
    virtual std::optional<std::string>
    displayNameWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual std::optional<std::string>
    versionWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual std::optional<std::string>
    sizeWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual std::optional<std::string>
    descriptionWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual bool isInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual bool
    isEnabledInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const = 0;
    virtual void setInstallOptionFlag(bool flag, const std::string& name) = 0;
    virtual void sortSoftwareNameListWithType(int type, bool isAscending) = 0;
    virtual bool shouldUpdateFetchwell() const = 0;
    virtual void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) = 0;
    virtual void removeAllSoftwareInformation() = 0;
    virtual void checkSoftwareInformation() = 0;
    virtual platform::Dictionary softwareInfo() const = 0;
    virtual std::vector<std::string> downloadUniqueSoftwareNameList() const = 0;
    virtual std::vector<std::string> installUniqueSoftwareNameList() const = 0;
    virtual bool isNeedToShowLicenseAgreement() const = 0;
    // In the unit of the catalogue's sizes (mebibytes).
    virtual double necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const = 0;
    virtual std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const = 0;
};

// The user's country, language and time-zone region from the maker's information service.
struct FwlInformationServiceFacts {
    std::optional<std::string> countryCode;
    std::optional<std::string> languageCode;
    bool isAmericanTimeZone = false;
};

// The other process-wide managers the main window drives: the information service, the
// printers, the I/O plug-in, the firmware planner, the usage log, the administrator
// authorisation and the free space of the start-up volume.
class FwlMainWindowManagers {
public:
    virtual ~FwlMainWindowManagers() = default;

    // Absent when the maker's information service cannot be loaded.
    virtual std::optional<FwlInformationServiceFacts> informationService() = 0;
    // Print-queue name to model name.
    virtual std::map<std::string, std::string> registrationPrinterInfo() = 0;
    virtual bool isExistIO() = 0;
    virtual std::vector<std::string> checkAddedPrinter() = 0;
    virtual std::vector<std::string> checkFirmwareVersionPrinter() = 0;
    virtual void compareInstalledRCXFileVersion() = 0;
    virtual void compareRCXVersionWithPrinterFirmwareVersion() = 0;
    virtual void countupLaunchCount() = 0;
    virtual void keepSoftwareList() = 0;
    virtual void writeLogInformation() = 0;
    virtual void releaseAuthorization() = 0;
    // Free space of the start-up volume in mebibytes; absent when unknown.
    virtual std::optional<double> freeDiskSizeInMegabytes() = 0;
};

// The shared agent as the main window uses it.
class FwlSharedAgent : public FwlMainWindowAgent {
public:
    explicit FwlSharedAgent(FwlServerAccessAgent& agent) : agent_(agent) {}

    std::optional<FwlError> requestToSoftwareList() override;
    std::optional<FwlError> requestToModelList() override;
    std::optional<FwlError> requestRCXFileList() override;
    std::optional<FwlError> requestFirmwareInformation() override;
    std::optional<FwlError> requestToFirmwareVersion(const std::string& queueName,
                                                     const std::string& mdl) override;
    std::optional<FwlError> requestToRCXFileFromServer(const std::string& modelName) override;
    std::optional<FwlError>
    requestToSoftwareInformation(const std::vector<std::string>& names) override;
    std::optional<FwlError> requestToDownloadSoftwareWithName(const std::string& name) override;
    std::optional<FwlError>
    requestToDownloadSoftware(const std::vector<std::string>& names) override;
    std::optional<FwlError>
    requestToInstallSoftwareWithName(const std::optional<std::string>& name) override;
    std::optional<FwlError>
    requestToInstallSoftware(const std::vector<std::string>& names) override;
    void cancelAllRequest() override;
    void cancelCurrentRequest() override;

private:
    FwlServerAccessAgent& agent_;
};

// The software catalogue as the main window uses it.
class FwlSharedCatalogue : public FwlMainWindowCatalogue {
public:
    explicit FwlSharedCatalogue(FwlSoftwareInfoManager& catalogue) : catalogue_(catalogue) {}

    std::optional<std::vector<std::string>> uniqueSoftwareNameList() const override;
    std::optional<std::string> uniqueSoftwareNameAtIndex(std::size_t index) const override;
    std::optional<std::string>
    displayNameWithUniqueSoftwareName(const std::string& name) const override;
    std::optional<std::string>
    versionWithUniqueSoftwareName(const std::string& name) const override;
    std::optional<std::string> sizeWithUniqueSoftwareName(const std::string& name) const override;
    std::optional<std::string>
    descriptionWithUniqueSoftwareName(const std::string& name) const override;
    bool isInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const override;
    bool isEnabledInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const override;
    void setInstallOptionFlag(bool flag, const std::string& name) override;
    void sortSoftwareNameListWithType(int type, bool isAscending) override;
    bool shouldUpdateFetchwell() const override;
    void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) override;
    void removeAllSoftwareInformation() override;
    void checkSoftwareInformation() override;
    platform::Dictionary softwareInfo() const override;
    std::vector<std::string> downloadUniqueSoftwareNameList() const override;
    std::vector<std::string> installUniqueSoftwareNameList() const override;
    bool isNeedToShowLicenseAgreement() const override;
    double necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const override;
    std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const override;

private:
    FwlSoftwareInfoManager& catalogue_;
};

// The process-wide managers; the printers are read through the connected devices given.
class FwlSharedManagers : public FwlMainWindowManagers {
public:
    FwlSharedManagers(FwlConnectedDevices& devices, platform::SystemLayout layout)
        : devices_(devices), layout_(std::move(layout)) {}

    std::optional<FwlInformationServiceFacts> informationService() override;
    std::map<std::string, std::string> registrationPrinterInfo() override;
    bool isExistIO() override;
    std::vector<std::string> checkAddedPrinter() override;
    std::vector<std::string> checkFirmwareVersionPrinter() override;
    void compareInstalledRCXFileVersion() override;
    void compareRCXVersionWithPrinterFirmwareVersion() override;
    void countupLaunchCount() override;
    void keepSoftwareList() override;
    void writeLogInformation() override;
    void releaseAuthorization() override;
    std::optional<double> freeDiskSizeInMegabytes() override;

private:
    FwlConnectedDevices& devices_;
    platform::SystemLayout layout_;
};

} // namespace navigator
