#pragma once

#include "navigator/workflow/FwlConnectedDevices.h"
#include "navigator/workflow/FwlEnvironmentUtility.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

class FwlScannerInfoManager;
class FwlSettingModeManager;

// The maker's printers among the machine's print queues (CUPS) joined with its scanners (USB):
// discovers once, then answers from memory. Discovery runs under the manager's lock, so two
// callers never discover at once.
class FwlPrinterInfoManager : public FwlConnectedDevices {
public:
    // With the shared scanner and settings managers and the default system layout.
    FwlPrinterInfoManager();
    FwlPrinterInfoManager(FwlScannerInfoManager& scanners, const FwlSettingModeManager& settings,
                          platform::SystemLayout layout);
    ~FwlPrinterInfoManager() override;
    FwlPrinterInfoManager(const FwlPrinterInfoManager&) = delete;
    FwlPrinterInfoManager& operator=(const FwlPrinterInfoManager&) = delete;

    // The process-wide manager, created on first use and kept to the end of the process.
    static FwlPrinterInfoManager& sharedManager();

    static constexpr std::string_view kModelInfoDumpName = "PC_Connected_ModelInfo.plist";
    static constexpr std::string_view kRIDInfoDumpName = "RIDInfo.plist";

    // Runs discovery while no device has been found yet, then answers the model list:
    // printer model names in discovery order, then scanner names.
    std::optional<std::vector<std::string>> registrationModelList() override;
    // These three never start discovery.
    std::optional<std::vector<std::string>> printerModelList() override;
    std::map<std::string, std::string> registrationPrinterInfo() override;
    std::optional<std::string> ridWithModelName(const std::optional<std::string>& model) override;
    // Forgets everything found; the next registrationModelList discovers again.
    void resetInfo();

private:
    void PIM_LoadPrinterInfo();
    std::optional<std::vector<std::string>> PIM_RegistrationModelListFromCUPS();
    void PIM_CreateQueueNameRIDInfo(const std::vector<std::string>& queueNames);
    static std::optional<std::string> PIM_RIDWithQueueName(const std::string& queueName);

    FwlScannerInfoManager* scanners_;
    const FwlSettingModeManager* settings_;
    FwlEnvironmentUtility environment_;

    mutable std::mutex lock_;
    std::optional<std::vector<std::string>> array_modelName;
    std::optional<std::vector<std::string>> array_PrintermodelName;
    std::map<std::string, std::string> mutableDictionary_QueueNameModelName;
    std::optional<std::map<std::string, std::string>> mutableDictionary_ModelNameRID;
};

} // namespace navigator
