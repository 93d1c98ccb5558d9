/*
 * Builds one list of model names from print queues and scanners, plus two maps: queue to model,
 * and model key to RID. registrationModelList starts discovery, in which the CUPS pass fills the
 * queue map, the RID pass reads that map, and the scanner names are appended before the results
 * are dumped to files. The other getters copy what discovery left, so before it they give absent
 * or empty results. One mutex guards all four results, and the PIM_ methods that touch them rely
 * on the caller to hold it.
 */
#include "navigator/devices/FwlPrinterInfoManager.h"

#include "navigator/devices/FwlCUPSAccessUtility.h"
#include "navigator/devices/FwlPrinterIdentity.h"
#include "navigator/devices/FwlQueuePPD.h"
#include "navigator/devices/FwlScannerInfoManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"

#include <algorithm>

namespace navigator {

namespace {

platform::Value stringArray(const std::vector<std::string>& strings) {
    platform::Array array;
    array.reserve(strings.size());
    for (const auto& s : strings)
        array.emplace_back(s);
    return array;
}

platform::Value stringDictionary(const std::map<std::string, std::string>& map) {
    platform::Dictionary dictionary;
    for (const auto& [key, value] : map)
        dictionary.emplace(key, value);
    return dictionary;
}

} // namespace

FwlPrinterInfoManager::FwlPrinterInfoManager()
    : FwlPrinterInfoManager(FwlScannerInfoManager::sharedManager(),
                            FwlSettingModeManager::sharedManager(), platform::SystemLayout()) {}

// Only the addresses of the scanner and settings managers are kept, so both must outlive this
// object.
FwlPrinterInfoManager::FwlPrinterInfoManager(FwlScannerInfoManager& scanners,
                                             const FwlSettingModeManager& settings,
                                             platform::SystemLayout layout)
    : scanners_(&scanners), settings_(&settings), environment_(std::move(layout)) {}

FwlPrinterInfoManager::~FwlPrinterInfoManager() {
    resetInfo();
}

FwlPrinterInfoManager& FwlPrinterInfoManager::sharedManager() {
    static FwlPrinterInfoManager* manager = new FwlPrinterInfoManager();
    return *manager;
}

std::optional<std::vector<std::string>> FwlPrinterInfoManager::registrationModelList() {
    // Held through the whole discovery. The mutex is not recursive, so nothing that discovery
    // calls may come back into a public method of this object.
    const std::lock_guard guard(lock_);
    // A discovery that finds nothing leaves the list absent, so the next call searches again.
    if (!array_modelName)
        PIM_LoadPrinterInfo();
    return array_modelName;
}

std::optional<std::vector<std::string>> FwlPrinterInfoManager::printerModelList() {
    const std::lock_guard guard(lock_);
    // Stays absent when discovery found scanners but no printers.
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
    // The keys were made by modelKeyWithModelName, so the model must be given in that form and in
    // the same letter case.
    const auto it = mutableDictionary_ModelNameRID->find(*model);
    if (it == mutableDictionary_ModelNameRID->end())
        return std::nullopt;
    return it->second;
}

// Clears all four results under one lock, so no caller sees a list from one discovery beside a map
// from another.
void FwlPrinterInfoManager::resetInfo() {
    const std::lock_guard guard(lock_);
    array_modelName.reset();
    array_PrintermodelName.reset();
    mutableDictionary_QueueNameModelName.clear();
    mutableDictionary_ModelNameRID.reset();
}

void FwlPrinterInfoManager::PIM_LoadPrinterInfo() {
    // The system version chooses the path: from 10.5 (0x1050) on, CUPS destinations and their
    // PPDs; below it, the print system's own printer list, driver versions and job templates.
    // That older print system does not exist here, so CUPS serves every version.
    const std::uint32_t version = environment_.osVersion();
    if (version < 0x1050)
        settings_->writeLog("System version 0x%X: printers are read from CUPS", version);
    mutableDictionary_QueueNameModelName.clear();

    // Has to run first: it fills the queue map from which the names for the RID step are taken.
    const std::optional<std::vector<std::string>> printers = PIM_RegistrationModelListFromCUPS();

    std::vector<std::string> queueNames;
    // The map gives the queues in sorted order, so when two queues share a model key, the RID of
    // the later name stays.
    for (const auto& entry : mutableDictionary_QueueNameModelName)
        queueNames.push_back(entry.first);
    PIM_CreateQueueNameRIDInfo(queueNames);

    scanners_->reloadScannerList();
    const std::optional<std::vector<std::string>> scanners = scanners_->scannerNameList();

    // Printers A and B with scanner C give the printer list A, B and the full list A, B, C. A name
    // found on both sides appears twice, and with neither side both lists stay absent.
    if (printers) {
        array_PrintermodelName = *printers;
        std::vector<std::string> all = *printers;
        if (scanners)
            all.insert(all.end(), scanners->begin(), scanners->end());
        array_modelName = std::move(all);
    } else if (scanners) {
        array_modelName = *scanners;
    }

    settings_->writeInfoToFile(array_modelName ? stringArray(*array_modelName) : platform::Value(),
                               kModelInfoDumpName);
    // The map exists here even without queues, because PIM_CreateQueueNameRIDInfo creates it
    // before its loop.
    settings_->writeInfoToFile(stringDictionary(*mutableDictionary_ModelNameRID), kRIDInfoDumpName);
}

std::optional<std::vector<std::string>> FwlPrinterInfoManager::PIM_RegistrationModelListFromCUPS() {
    std::vector<std::string> models;
    for (const std::string& queueName : FwlCUPSAccessUtility::destinationNames()) {
        // The temporary PPD copy is deleted when ppd goes, on every path.
        const auto ppd = FwlQueuePPD::copyWithQueueName(queueName);
        if (!ppd)
            continue;
        // One attribute decides whether the queue belongs to the maker, and another supplies the
        // model name.
        const auto makerModel = ppd->attribute(FwlCUPSAccessUtility::kModelNameAttribute);
        if (!makerModel || !FwlPrinterIdentity::containsMakerName(*makerModel))
            continue;
        const auto model = FwlPrinterIdentity::trimStringWithKAVRO(
            ppd->attribute(FwlCUPSAccessUtility::kProductAttribute));
        if (!model)
            continue;
        // Two queues of the same model give one list entry but two entries in the queue map.
        if (std::find(models.begin(), models.end(), *model) == models.end())
            models.push_back(*model);
        mutableDictionary_QueueNameModelName[queueName] = *model;
    }
    // Absent rather than empty, which sends PIM_LoadPrinterInfo to its scanners-only branch.
    if (models.empty())
        return std::nullopt;
    return models;
}

std::optional<std::string>
FwlPrinterInfoManager::PIM_RIDWithQueueName(const std::string& queueName) {
    const auto ppd = FwlQueuePPD::copyWithQueueName(queueName);
    if (!ppd)
        return std::nullopt;
    const auto deviceID = ppd->attribute(FwlCUPSAccessUtility::kDeviceIDAttribute);
    if (!deviceID)
        return std::nullopt;
    return FwlPrinterIdentity::findRIDFromKVIJInfo(*deviceID);
}

void FwlPrinterInfoManager::PIM_CreateQueueNameRIDInfo(const std::vector<std::string>& queueNames) {
    // Never emptied: a later discovery overwrites entries.
    if (!mutableDictionary_ModelNameRID)
        mutableDictionary_ModelNameRID.emplace();
    for (const std::string& queueName : queueNames) {
        const auto rid = PIM_RIDWithQueueName(queueName);
        const auto model = mutableDictionary_QueueNameModelName.find(queueName);
        // A queue without a RID adds no entry, so ridWithModelName answers absent for its model
        // unless another queue supplied one.
        if (!rid || model == mutableDictionary_QueueNameModelName.end())
            continue;
        (*mutableDictionary_ModelNameRID)[FwlPrinterIdentity::modelKeyWithModelName(
            model->second)] = *rid;
    }
}

} // namespace navigator
