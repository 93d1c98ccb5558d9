#include "navigator/workflow/FwlSecurityManager.h"

// Placeholder until installation is written: there is no authorisation to release.

FwlSecurityManager& FwlSecurityManager::sharedManager() {
    static FwlSecurityManager* manager = new FwlSecurityManager();
    return *manager;
}

void FwlSecurityManager::releaseAuthorization() {}
