#pragma once

#include "navigator/workflow/FwlError.h"
#include "platform/EventLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLayout.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Bundle;
}

namespace navigator {

class FwlServerAccessRequest;
class FwlServerAccessWorker;

// The main thread's entry to the server access worker: each request operation creates its
// request and queues it. No error means the request was queued, and exactly one start and one
// end notification will follow for it unless cancelAllRequest drops it before it starts; an
// error means nothing was queued for it. Main thread only.
class FwlServerAccessAgent {
public:
    static constexpr std::string_view kErrorDomain = "_Fetchwell.ServerAccessAgent";
    static constexpr std::string_view kDownloadFolderPath = "/tmp/KavroFetchwellTmp";
    // The navigator's information-dictionary key that names its own package.
    static constexpr std::string_view kBundleNameKey = "Bundle name";

    // The worker and its thread are made on the first request; its notifications are posted
    // through the centre on the event loop's main thread. Without an event loop no worker can
    // be made and every request operation answers error 2. ownBundleName is the navigator's
    // "Bundle name" value.
    FwlServerAccessAgent(platform::EventLoop* eventLoop,
                         platform::NotificationCenter& notificationCenter,
                         std::optional<std::string> ownBundleName);
    ~FwlServerAccessAgent();
    FwlServerAccessAgent(const FwlServerAccessAgent&) = delete;
    FwlServerAccessAgent& operator=(const FwlServerAccessAgent&) = delete;

    // The process-wide agent, created on first use and never destroyed. Until
    // configureSharedAgent has been called it has no event loop, posts through the default
    // notification centre and knows no bundle name.
    static FwlServerAccessAgent& sharedAgent();
    // Gives the shared agent its services; called once by the program at start-up, before the
    // first request. False (and nothing changes) once the shared worker exists.
    static bool configureSharedAgent(platform::EventLoop& eventLoop,
                                     platform::NotificationCenter& notificationCenter,
                                     std::optional<std::string> ownBundleName);
    // The "Bundle name" value of a bundle's information dictionary, when it is a text.
    static std::optional<std::string> ownBundleNameOfBundle(const platform::Bundle& bundle);

    std::optional<FwlError> requestToSoftwareList();
    std::optional<FwlError> requestToModelList();
    std::optional<FwlError> requestToSoftwareInformationWithName(const std::string& name);
    // One request per name, in order, stopping at the first that cannot be queued.
    std::optional<FwlError> requestToSoftwareInformation(const std::vector<std::string>& names);
    std::optional<FwlError> requestToDownloadSoftwareWithName(const std::string& name);
    std::optional<FwlError> requestToDownloadSoftware(const std::vector<std::string>& names);
    // The navigator's own package gets the own-software install; an absent name is error 2.
    std::optional<FwlError>
    requestToInstallSoftwareWithName(const std::optional<std::string>& name);
    std::optional<FwlError> requestToInstallSoftware(const std::vector<std::string>& names);
    std::optional<FwlError> requestRCXFileList();
    std::optional<FwlError> requestFirmwareInformation();
    std::optional<FwlError> requestToFirmwareVersion(const std::string& queueName,
                                                     const std::string& mdl);
    std::optional<FwlError> requestToRCXFileFromServer(const std::string& modelName);
    std::optional<FwlError> requestLaunchAppliaction(const std::string& applicationPath);

    void cancelCurrentRequest();
    void cancelAllRequest();

    // The download folder, "/tmp/KavroFetchwellTmp" resolved under the system root (the
    // default layout's, or the one given), so that a fixture root keeps it off the real /tmp.
    static std::string downloadFolderPath();
    static std::string downloadFolderPath(const platform::SystemLayout& layout);

    // The alert code that the user sees for a request's error; 0 = no alert.
    static int alertMessageTypeWithError(const std::optional<FwlError>& error);

    // True when the name is the navigator's own package: the "Bundle name" value, with or
    // without its extension.
    bool isOwnSoftwareName(const std::string& name) const;

    // The worker, once the first request has made it.
    FwlServerAccessWorker* serverAccessWorker() const { return serverAccess_Worker.get(); }

private:
    using RequestFactory =
        std::function<std::shared_ptr<FwlServerAccessRequest>(FwlServerAccessWorker*)>;

    // Obtains the worker, makes the request with it and queues it.
    std::optional<FwlError> SAA_Queue(const RequestFactory& makeRequest);
    std::optional<FwlError>
    SAA_QueueEach(const std::vector<std::string>& names,
                  const std::function<std::optional<FwlError>(const std::string&)>& queueOne);
    // The worker, made together with its thread on first use; null with error 2 on failure.
    FwlServerAccessWorker* SAA_ServerAccessWorker(std::optional<FwlError>& error);
    static FwlError SAA_AgentError();

    platform::EventLoop* eventLoop_;
    platform::NotificationCenter* notificationCenter_;
    std::optional<std::string> ownBundleName_;
    std::unique_ptr<FwlServerAccessWorker> serverAccess_Worker;
};

} // namespace navigator
