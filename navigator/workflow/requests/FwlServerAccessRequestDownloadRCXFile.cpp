/*
 * Fetches one model's RCX archive, checks it against a detached signature, unpacks it and gives
 * the parsed model to the firmware planner. execute() brackets the work with the start and end
 * notices and turns a non-zero code into the request error. SARR_Download() runs the steps in a
 * fixed order, with SARR_CheckSignature() placed between the transfer and the unpacking. Nothing
 * is written to the work folder until the signature has passed.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlRCXArchive.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/FwlURLLoader.h"
#include "navigator/workflow/NSFileManagerExtension.h"
#include "platform/Log.h"

namespace navigator {

// Differs from the standard context in the body bound alone, which is raised to 128 MiB for
// archives.
FwlListRequestContext FwlServerAccessRequestDownloadRCXFile::defaultContext() {
    FwlListRequestContext context = FwlListRequestContext::standard();
    context.bodyLimit = kArchiveBodyLimit;
    return context;
}

FwlServerAccessRequestDownloadRCXFile::FwlServerAccessRequestDownloadRCXFile(
    FwlServerAccessWorker* worker, FwlListRequestContext context,
    FwlFirmwareUpdateInfoManager* planner, platform::SystemLayout layout)
    : FwlNamedServerAccessRequest(worker), context_(std::move(context)), planner_(planner),
      layout_(std::move(layout)) {}

// Returns at the first step that fails. The planner receives a model on the last step, so an early
// return adds nothing to it.
int FwlServerAccessRequestDownloadRCXFile::SARR_Download(FwlFirmwareUpdateInfoManager& planner) {
    namespace Code = FwlServerAccessErrorCode;
    if (context_.isNetworkConnecting && !context_.isNetworkConnecting())
        return Code::kNoConnection;
    // A model without a usable address is reported as kNoConnection, the same code as a failed
    // transfer.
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
    // An empty body counts as a successful transfer to the loader, so it needs its own test.
    if (fetched.body.empty())
        return Code::kRCXFileUnusable;
    // Must stay ahead of dataModelFromArchive(): the unpacker should see only bytes that the
    // signature covers.
    if (const int code = SARR_CheckSignature(*address, fetched.body); code != 0)
        return code;

    // A folder set through setTmpWorkPath() is used as it is; otherwise one is made under the
    // download folder and remembered in the member.
    if (string_tmpWorkPath.empty()) {
        const auto folder = FwlRCXArchive::makeWorkFolder(
            layout_.resolve(FwlServerAccessAgent::kDownloadFolderPath));
        if (!folder)
            return Code::kRCXFileUnusable;
        string_tmpWorkPath = *folder;
    }
    const FwlRCXArchive::Result result =
        FwlRCXArchive::dataModelFromArchive(fetched.body, string_tmpWorkPath);
    // The folder goes before the result is examined, so success and failure both remove it. A
    // folder supplied by the caller is removed as well.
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

// The signature is expected at the archive's own address plus a fixed suffix. The check covers the
// bytes already in memory, the same ones that are unpacked later.
int FwlServerAccessRequestDownloadRCXFile::SARR_CheckSignature(const std::string& address,
                                                               const std::string& archive) {
    namespace Code = FwlServerAccessErrorCode;
    const std::string signatureAddress =
        address + std::string(FwlSignatureVerifier::kSignatureSuffix);
    FwlURLLoader::Options options;
    options.bodyLimit = FwlSignatureVerifier::kMaximumSignatureLength;
    const FwlURLLoader::Result signature = FwlURLLoader::get(signatureAddress, options);
    std::string reason;
    // Refusal is the starting answer; a broken signature transfer changes it to kNoConnection, and
    // a valid signature returns 0 directly.
    int code = Code::kRCXFileUnusable;
    if (signature.outcome == FwlURLLoader::Outcome::kTransferError) {
        // A transfer that broke, as for the archive itself.
        code = Code::kNoConnection;
        reason = "the signature " + signatureAddress + " could not be had: " + signature.errorText;
    } else if (signature.outcome != FwlURLLoader::Outcome::kBody || signature.httpStatus >= 400 ||
               signature.body.empty()) {
        reason = "the signature " + signatureAddress + " could not be had" +
                 (signature.httpStatus >= 400
                      ? ": the server answered with status " + std::to_string(signature.httpStatus)
                      : std::string());
    } else {
        // With no verifier the result is set to kNoTrustedKey and takes the refusal path, so
        // missing configuration cannot let an archive through.
        const std::shared_ptr<const FwlSignatureVerifier> verifier =
            context_.signatureVerifier ? context_.signatureVerifier() : nullptr;
        const FwlSignatureVerifier::Result result =
            verifier ? verifier->verifyData(archive, signature.body)
                     : FwlSignatureVerifier::Result{FwlSignatureVerifier::Outcome::kNoTrustedKey,
                                                    "no trusted key"};
        if (result.valid())
            return 0;
        reason = address + " failed verification: " + result.reason;
    }
    // The reason goes to the platform log even without settings; the request log gets it when
    // there is one.
    platform::Log::write("RCX archive of " + string_modelName + " refused: " + reason);
    if (context_.settings)
        context_.settings->writeLog("RCX archive of [%s] refused: %s", string_modelName.c_str(),
                                    reason.c_str());
    return code;
}

void FwlServerAccessRequestDownloadRCXFile::execute() {
    sendStartNotify();
    // An injected planner wins over the shared one, and the same object serves both the download
    // and the removal below.
    FwlFirmwareUpdateInfoManager& planner =
        planner_ ? *planner_ : FwlFirmwareUpdateInfoManager::sharedManager();
    if (const int code = SARR_Download(planner); code != 0) {
        if (context_.settings)
            context_.settings->writeLog("*** Request Error: Download %s RCX File [%d]",
                                        string_modelName.c_str(), code);
        // The model leaves the plan before the end notice goes out, so observers of that notice
        // find the plan and the request error already settled.
        planner.removeFirmwareInfoWithDeviceID(string_modelName);
        setRequestError(FwlError(std::string(kErrorDomain), code));
    }
    sendEndNotify();
}

} // namespace navigator
