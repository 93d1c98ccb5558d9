#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"
#include "platform/Value.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

class FwlSettingModeManager;
class FwlSoftwareInfoManager;

// What sets one of the software catalogue's whole lists apart from the other.
struct FwlCatalogueList {
    std::string_view errorDomain;
    // The setting that holds the list's base address.
    std::string (FwlSettingModeManager::*baseAddress)() const = nullptr;
    std::optional<platform::Dictionary> (*parse)(std::string_view body) = nullptr;
    void (*handOn)(FwlSoftwareInfoManager& catalogue, const platform::Dictionary& map) = nullptr;
    // The file the list is dumped to, and its name in the log's error line.
    std::string_view dumpName;
    const char* logName = "";
};

// The base of the requests that fetch a whole list into the software catalogue: the software
// list and the model list.
class FwlCatalogueListRequest : public FwlServerAccessRequest {
public:
    // Runs on the worker thread.
    void execute() override;
    // Stops the transfer, empties the catalogue and records error 1 of the list's domain.
    void cancel() override;

protected:
    FwlCatalogueListRequest(FwlServerAccessWorker* worker, FwlListRequestContext context,
                            const FwlCatalogueList& list)
        : FwlServerAccessRequest(worker), context_(std::move(context)), list_(list) {}

private:
    const FwlListRequestContext context_;
    const FwlCatalogueList list_;
    // Set by cancel on the main thread; stops the transfer and keeps the result out of the
    // catalogue.
    std::atomic<bool> cancelled_{false};
};

} // namespace navigator
