#include "navigator/devices/FwlPrinterInfoManager.h"

// Placeholder until discovery is written: no device is ever found.

FwlPrinterInfoManager::FwlPrinterInfoManager() = default;
FwlPrinterInfoManager::~FwlPrinterInfoManager() = default;

FwlPrinterInfoManager& FwlPrinterInfoManager::sharedManager() {
    static FwlPrinterInfoManager* manager = new FwlPrinterInfoManager();
    return *manager;
}

std::optional<std::vector<std::string>> FwlPrinterInfoManager::registrationModelList() {
    const std::lock_guard guard(lock_);
    return array_modelName;
}

std::optional<std::vector<std::string>> FwlPrinterInfoManager::printerModelList() {
    const std::lock_guard guard(lock_);
    return array_PrintermodelName;
}

std::map<std::string, std::string> FwlPrinterInfoManager::registrationPrinterInfo() {
    const std::lock_guard guard(lock_);
    return mutableDictionary_QueueNameModelName;
}

std::optional<std::string>
FwlPrinterInfoManager::ridWithModelName(const std::optional<std::string>& model) {
    const std::lock_guard guard(lock_);
    if (!model || !mutableDictionary_ModelNameRID)
        return std::nullopt;
    const auto it = mutableDictionary_ModelNameRID->find(*model);
    if (it == mutableDictionary_ModelNameRID->end())
        return std::nullopt;
    return it->second;
}

void FwlPrinterInfoManager::resetInfo() {
    const std::lock_guard guard(lock_);
    array_modelName.reset();
    array_PrintermodelName.reset();
    mutableDictionary_QueueNameModelName.clear();
    mutableDictionary_ModelNameRID.reset();
}
