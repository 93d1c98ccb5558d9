#pragma once

// The shared administrator authorisation of the privileged install steps.
class FwlSecurityManager {
public:
    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlSecurityManager& sharedManager();

    // Discards the authorisation, so that the next install asks for it anew.
    void releaseAuthorization();
};
