/*
 * Describes the software list request to its base class: the settings method for the address, the
 * parser for the body and the catalogue call that takes the parsed map.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"

#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <utility>

namespace navigator {

// The handOn lambda captures nothing; the catalogue comes in as an argument, so this description
// does not tie the request to a particular one.
FwlServerAccessRequestSoftwareList::FwlServerAccessRequestSoftwareList(
    FwlServerAccessWorker* worker, FwlListRequestContext context)
    : FwlNamedServerAccessRequest(
          worker, std::move(context),
          {.errorDomain = kErrorDomain,
           .baseAddress = &FwlSettingModeManager::softwareListURLPath,
           .parse = FwlUpdateListParsers::parseSoftwareList,
           .handOn = [](FwlSoftwareInfoManager& catalogue,
                        const platform::Dictionary& map) { catalogue.setSoftwareInfoMap(map); },
           .dumpName = "SoftwareMap.plist",
           .logName = "Software List"}) {}

} // namespace navigator
