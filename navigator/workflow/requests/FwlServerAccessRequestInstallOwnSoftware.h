#pragma once

#include "navigator/workflow/FwlNamedServerAccessRequest.h"
#include "navigator/workflow/requests/FwlInstallServices.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Opens the installer of a new version of the navigator itself and does not wait for it: the
// navigator quits while it runs. It shares the install request's notification names and error
// domain.
class FwlServerAccessRequestInstallOwnSoftware
    : public FwlNamedServerAccessRequest<FwlServerAccessRequestInstallOwnSoftware>,
      public FwlInstallServicesHolder {
public:
    static constexpr std::string_view kErrorDomain =
        FwlServerAccessRequestInstallSoftware::kErrorDomain;
    static constexpr std::string_view kStartNotificationName =
        FwlServerAccessRequestInstallSoftware::kStartNotificationName;
    static constexpr std::string_view kEndNotificationName =
        FwlServerAccessRequestInstallSoftware::kEndNotificationName;

    using FwlNamedServerAccessRequest::FwlNamedServerAccessRequest;

    void execute() override;

private:
    std::optional<std::string>
    SARIOS_InstallFilePathWithDownloadFilePath(const std::optional<std::string>& downloadFilePath,
                                               std::optional<FwlError>& error);
    std::optional<FwlError> SARIOS_ExecuteInstallerFile(const std::string& path, int type);
    FwlError SARIOS_Error(int code) const;
};

} // namespace navigator
