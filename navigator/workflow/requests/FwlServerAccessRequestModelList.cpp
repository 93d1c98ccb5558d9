/*
 * Describes the model list request to its base class as a set of parts: where the address comes
 * from, how the body is parsed and how the resulting dictionary reaches the software catalogue.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"

#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <utility>

namespace navigator {

// baseAddress is a pointer to a member function, so no settings manager is asked for an address
// while the request is being built.
FwlServerAccessRequestModelList::FwlServerAccessRequestModelList(FwlServerAccessWorker* worker,
                                                                 FwlListRequestContext context)
    : FwlNamedServerAccessRequest(
          worker, std::move(context),
          {.errorDomain = kErrorDomain,
           .baseAddress = &FwlSettingModeManager::modelListURLPath,
           .parse = FwlUpdateListParsers::parseModelList,
           .handOn =
               [](FwlSoftwareInfoManager& catalogue, const platform::Dictionary& map) {
                   catalogue.setSoftwareNameListWithModelList(map);
               },
           .dumpName = "ModelList.plist",
           .logName = "Model List"}) {}

} // namespace navigator
