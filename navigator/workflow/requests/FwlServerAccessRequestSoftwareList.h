/*
 * Declares the software list request as a thin class over the shared request templates, giving its
 * error domain, its notification names and a constructor.
 */
#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlCatalogueListRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include <string_view>

namespace navigator {

// Fetches the update server's software list into the software catalogue.
class FwlServerAccessRequestSoftwareList
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestSoftwareList,
                                         FwlCatalogueListRequest> {
public:
    // The class hands itself to its base as a template argument, so the base can reach these
    // static names at compile time without virtual calls.
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessRequestSoftwareList";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestSoftwareListWillStart";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestSoftwareListDidFinished";

    explicit FwlServerAccessRequestSoftwareList(
        FwlServerAccessWorker* worker = nullptr,
        FwlListRequestContext context = FwlListRequestContext::standard());
};

} // namespace navigator
