#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlListRequestSupport.h"
#include "platform/SystemLayout.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace navigator {

class FwlFirmwareUpdateInfoManager;

// Downloads one printer model's RCX archive (a zip holding its RCX file) for the firmware
// planner with its detached signature, which must be good before the archive is unpacked; the
// archive is unpacked in a private work folder under the download folder and the planner is
// handed the parsed RCX. On failure the model leaves the plan. Runs on the worker thread.
class FwlServerAccessRequestDownloadRCXFile
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestDownloadRCXFile> {
public:
    static constexpr std::string_view kErrorDomain =
        "_Fetchwell.FwlServerAccessRequestDownloadRCXFile";
    static constexpr std::string_view kStartNotificationName =
        "FwlServerAccessRequestDownloadRCXFileWillStartNotification";
    static constexpr std::string_view kEndNotificationName =
        "FwlServerAccessRequestDownloadRCXFileDidEndNotification";

    // RCX archives carry the firmware image behind the RCX header.
    static constexpr std::size_t kArchiveBodyLimit = 128 * 1024 * 1024;

    // The context's settings log and its network check and body bound are used; the planner
    // is the shared one unless given, and the download folder lies under the layout's root.
    explicit FwlServerAccessRequestDownloadRCXFile(
        FwlServerAccessWorker* worker = nullptr, FwlListRequestContext context = defaultContext(),
        FwlFirmwareUpdateInfoManager* planner = nullptr,
        platform::SystemLayout layout = platform::SystemLayout());

    // The program's shared managers with the archive bound.
    static FwlListRequestContext defaultContext();

    // The printer model key.
    void setModelName(std::string modelName) { string_modelName = std::move(modelName); }
    const std::string& modelName() const { return string_modelName; }
    // The work folder; made under the download folder on first use when not set.
    void setTmpWorkPath(std::filesystem::path path) { string_tmpWorkPath = std::move(path); }
    const std::filesystem::path& tmpWorkPath() const { return string_tmpWorkPath; }

    void execute() override;

private:
    // 0 on success, else the error code.
    int SARR_Download(FwlFirmwareUpdateInfoManager& planner);
    // Fetches the archive's signature and checks the archive with it: 0 when it is good, else
    // the error code (the log says why).
    int SARR_CheckSignature(const std::string& address, const std::string& archive);

    const FwlListRequestContext context_;
    FwlFirmwareUpdateInfoManager* const planner_;
    const platform::SystemLayout layout_;
    // Set on the main thread before the request is queued.
    std::string string_modelName;
    std::filesystem::path string_tmpWorkPath;
};

} // namespace navigator
