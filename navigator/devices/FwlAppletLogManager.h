#pragma once

#include <string>

// The usage log for the maker's research program.
class FwlAppletLogManager {
public:
    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlAppletLogManager& sharedManager();

    void countupLaunchCount();
    void keepSoftwareList();
    void writeLogInformation();
    // Counts a finished download of the software.
    void coutupDownloadedApplication(const std::string& uniqueSoftwareName);
};
