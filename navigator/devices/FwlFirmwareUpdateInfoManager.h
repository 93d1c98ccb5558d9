#pragma once

#include <map>
#include <mutex>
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

    // Records the firmware version a printer reported for its queue ("" when it gave none).
    // Called by the firmware-version requests on the server access worker.
    void setFirmwareVersion(const std::string& version, const std::string& queueName);
    // Queue name -> reported firmware version.
    std::map<std::string, std::string> firmwareVersionInfo() const;

private:
    mutable std::mutex lock_FirmwareVersionInfo;
    std::map<std::string, std::string> mutableDictionary_PrinterFirmwareVersion;
};
