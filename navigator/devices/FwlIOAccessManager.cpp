#include "navigator/devices/FwlIOAccessManager.h"

// Placeholder until the I/O channel is written: no plug-in is ever found.

FwlIOAccessManager& FwlIOAccessManager::sharedManager() {
    static FwlIOAccessManager* manager = new FwlIOAccessManager();
    return *manager;
}

bool FwlIOAccessManager::isExistIO() const {
    return false;
}
