#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <atomic>
#include <utility>

namespace navigator {

class FwlSoftwareInfoManager;

using FwlCatalogueList = FwlListDescription<FwlSoftwareInfoManager>;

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
