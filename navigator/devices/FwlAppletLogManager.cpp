#include "navigator/devices/FwlAppletLogManager.h"

// Placeholder until the usage log is written: nothing is counted or written.

FwlAppletLogManager& FwlAppletLogManager::sharedManager() {
    static FwlAppletLogManager* manager = new FwlAppletLogManager();
    return *manager;
}

void FwlAppletLogManager::countupLaunchCount() {}

void FwlAppletLogManager::keepSoftwareList() {}

void FwlAppletLogManager::writeLogInformation() {}

void FwlAppletLogManager::coutupDownloadedApplication(const std::string& /*uniqueSoftwareName*/) {}
