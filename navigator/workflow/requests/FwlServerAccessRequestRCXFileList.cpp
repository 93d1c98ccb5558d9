/*
 * Describes the RCX file list request to its base class: which settings method gives the address,
 * how the body becomes a dictionary and how that goes to the firmware planner.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <utility>

namespace navigator {

FwlServerAccessRequestRCXFileList::FwlServerAccessRequestRCXFileList(
    FwlServerAccessWorker* worker, FwlListRequestContext context,
    FwlFirmwareUpdateInfoManager* planner)
    : FwlNamedServerAccessRequest(
          worker, std::move(context), planner,
          {.errorDomain = kErrorDomain,
           .baseAddress = &FwlSettingModeManager::rcxFileListURLPath,
           .parse =
               [](std::string_view body) {
                   // The parser needs a second argument, the conversion for model names, while the
                   // parse slot passes the body alone; this lambda supplies the planner class's
                   // own conversion.
                   return FwlUpdateListParsers::parseRCXFileList(body, [](std::string_view name) {
                       return FwlFirmwareUpdateInfoManager::convertKeyModelName(name);
                   });
               },
           .handOn = [](FwlFirmwareUpdateInfoManager& planner,
                        const platform::Dictionary& map) { planner.setRCXFileListModel(map); },
           .dumpName = "RCXMap.plist",
           .logName = "RCX File List"}) {}

} // namespace navigator
