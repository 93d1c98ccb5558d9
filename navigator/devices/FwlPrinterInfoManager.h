#pragma once

#include "navigator/workflow/FwlConnectedDevices.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The maker's printers among the machine's print queues (CUPS) joined with its scanners (USB):
// discovers once, then answers from memory.
class FwlPrinterInfoManager : public FwlConnectedDevices {
public:
    FwlPrinterInfoManager();
    ~FwlPrinterInfoManager() override;

    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlPrinterInfoManager& sharedManager();

    // Runs discovery while no device has been found yet, then answers the model list.
    std::optional<std::vector<std::string>> registrationModelList() override;
    std::optional<std::vector<std::string>> printerModelList() override;
    std::map<std::string, std::string> registrationPrinterInfo() override;
    std::optional<std::string> ridWithModelName(const std::optional<std::string>& model) override;
    void resetInfo();

private:
    mutable std::mutex lock_;
    std::optional<std::vector<std::string>> array_modelName;
    std::optional<std::vector<std::string>> array_PrintermodelName;
    std::map<std::string, std::string> mutableDictionary_QueueNameModelName;
    std::optional<std::map<std::string, std::string>> mutableDictionary_ModelNameRID;
};
