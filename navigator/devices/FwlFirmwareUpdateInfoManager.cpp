#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"

// Placeholder until firmware planning is written: no printer ever needs an updater.

FwlFirmwareUpdateInfoManager& FwlFirmwareUpdateInfoManager::sharedManager() {
    static FwlFirmwareUpdateInfoManager* manager = new FwlFirmwareUpdateInfoManager();
    return *manager;
}

std::vector<std::string> FwlFirmwareUpdateInfoManager::checkAddedPrinter() {
    return {};
}

std::vector<std::string> FwlFirmwareUpdateInfoManager::checkFirmwareVersionPrinter() {
    return {};
}

void FwlFirmwareUpdateInfoManager::compareInstalledRCXFileVersion() {}

void FwlFirmwareUpdateInfoManager::compareRCXVersionWithPrinterFirmwareVersion() {}

void FwlFirmwareUpdateInfoManager::setFirmwareVersion(const std::string& version,
                                                      const std::string& queueName) {
    const std::lock_guard lock(lock_FirmwareVersionInfo);
    mutableDictionary_PrinterFirmwareVersion[queueName] = version;
}

std::map<std::string, std::string> FwlFirmwareUpdateInfoManager::firmwareVersionInfo() const {
    const std::lock_guard lock(lock_FirmwareVersionInfo);
    return mutableDictionary_PrinterFirmwareVersion;
}
