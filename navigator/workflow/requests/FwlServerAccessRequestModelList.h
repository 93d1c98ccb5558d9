/*
 * Declares a list request that adds nothing but its own names and a constructor to the shared
 * request templates, so a change to how lists are fetched belongs in the bases.
 */
#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlCatalogueListRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <string_view>

namespace navigator {

// Fetches the update server's model list: the software offered for the connected models.
class FwlServerAccessRequestModelList
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestModelList, FwlCatalogueListRequest> {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessRequestModelList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestModelListWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestModelListDidFinished";

    // With both defaults the request has no worker and uses the standard context; explicit keeps a
    // worker pointer from turning into a request by itself.
    explicit FwlServerAccessRequestModelList(
        FwlServerAccessWorker* worker = nullptr,
        FwlListRequestContext context = FwlListRequestContext::standard());
};

} // namespace navigator
