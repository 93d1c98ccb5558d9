#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlRCXArchive.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlURLLoader.h"
#include "navigator/workflow/NSFileManagerExtension.h"

FwlListRequestContext FwlServerAccessRequestDownloadRCXFile::defaultContext() {
    FwlListRequestContext context = FwlListRequestContext::standard();
    context.bodyLimit = kArchiveBodyLimit;
    return context;
}

FwlServerAccessRequestDownloadRCXFile::FwlServerAccessRequestDownloadRCXFile(
    FwlServerAccessWorker* worker, FwlListRequestContext context,
    FwlFirmwareUpdateInfoManager* planner, platform::SystemLayout layout)
    : FwlServerAccessRequest(worker), context_(std::move(context)), planner_(planner),
      layout_(std::move(layout)) {}

int FwlServerAccessRequestDownloadRCXFile::SARR_Download(FwlFirmwareUpdateInfoManager& planner) {
    namespace Code = FwlServerAccessErrorCode;
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting())
        return Code::kNoConnection;
    const std::optional<std::string> address = planner.rcxFileURL(string_modelName);
    if (!address || !FwlURLLoader::isFetchableURL(*address))
        return Code::kNoConnection;

    FwlURLLoader::Options options;
    options.bodyLimit = context_.bodyLimit;
    const FwlURLLoader::Result fetched = FwlURLLoader::get(*address, options);
    if (fetched.outcome == FwlURLLoader::Outcome::kTooLarge)
        return Code::kRCXFileUnusable;
    if (fetched.outcome != FwlURLLoader::Outcome::kBody)
        return Code::kNoConnection;
    if (fetched.body.empty())
        return Code::kRCXFileUnusable;

    if (string_tmpWorkPath.empty()) {
        const auto folder = FwlRCXArchive::makeWorkFolder(
            layout_.resolve(FwlServerAccessAgent::kDownloadFolderPath));
        if (!folder)
            return Code::kRCXFileUnusable;
        string_tmpWorkPath = *folder;
    }
    const FwlRCXArchive::Result result =
        FwlRCXArchive::dataModelFromArchive(fetched.body, string_tmpWorkPath);
    NSFileManagerExtension::removeItemAtPath(string_tmpWorkPath, {});
    if (!result.model) {
        if (context_.settings)
            context_.settings->writeLog(
                "RCX archive of [%s]: %s %s", string_modelName.c_str(),
                std::string(FwlRCXArchive::failureText(result.failure)).c_str(),
                result.detail.c_str());
        return Code::kRCXFileUnusable;
    }
    planner.addRCXDataModel(*result.model, string_modelName);
    return 0;
}

void FwlServerAccessRequestDownloadRCXFile::execute() {
    sendStartNotify();
    FwlFirmwareUpdateInfoManager& planner =
        planner_ ? *planner_ : FwlFirmwareUpdateInfoManager::sharedManager();
    if (const int code = SARR_Download(planner); code != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: Download %s RCX File [%d]",
                                        string_modelName.c_str(), code);
        planner.removeFirmwareInfoWithDeviceID(string_modelName);
        setRequestError(FwlError(std::string(kErrorDomain), code));
    }
    sendEndNotify();
}
