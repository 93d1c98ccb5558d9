/*
 * Sets up a firmware list request for one particular list by handing the base class its address,
 * parser, hand-on step and output names. No execute appears here, so the run itself comes from the
 * base classes.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <utility>

namespace navigator {

FwlServerAccessRequestFirmwareInformation::FwlServerAccessRequestFirmwareInformation(
    FwlServerAccessWorker* worker, FwlListRequestContext context,
    FwlFirmwareUpdateInfoManager* planner)
    : FwlNamedServerAccessRequest(
          worker, std::move(context), planner,
          {.errorDomain = kErrorDomain,
           .baseAddress = &FwlSettingModeManager::firmwareInformationURLPath,
           .parse = FwlUpdateListParsers::parseFirmwareInformationList,
           .handOn =
               [](FwlFirmwareUpdateInfoManager& planner, const platform::Dictionary& map) {
                   // The lambda captures nothing: planner here is its own parameter, the one the
                   // base passes in, not the constructor's pointer, which may be null.
                   planner.addFirmwareUpdaterInfoList(map);
               },
           .dumpName = "FirmwareInfoMap.plist",
           .logName = "Firmware Information"}) {}

} // namespace navigator
