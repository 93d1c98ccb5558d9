#pragma once

#include <string>
#include <vector>

// Firmware update planning: which connected printers need a firmware updater.
class FwlFirmwareUpdateInfoManager {
public:
    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlFirmwareUpdateInfoManager& sharedManager();

    // Queue names whose firmware version is to be read.
    std::vector<std::string> checkAddedPrinter();
    // Models whose RCX file is to be downloaded.
    std::vector<std::string> checkFirmwareVersionPrinter();
    void compareInstalledRCXFileVersion();
    void compareRCXVersionWithPrinterFirmwareVersion();
};
