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
