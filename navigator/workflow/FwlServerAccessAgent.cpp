/*
 * Turns calls from the main thread into request objects and queues them on a single background
 * worker. Each public request operation passes a small factory to SAA_Queue, which obtains the
 * worker, lets the factory build the request with it, and hands the finished request over. The
 * worker is made lazily, so the event loop, notification centre and bundle name must be in place
 * before the first request. Failures to queue come back as one agent error, while failures during
 * the work are recorded in the request itself. A separate lookup turns either kind of error into
 * an alert number.
 */
#include "navigator/workflow/FwlServerAccessAgent.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallOwnSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestLaunchApplication.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"
#include "platform/Bundle.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <system_error>

namespace navigator {

namespace {

namespace Code = FwlServerAccessErrorCode;

// A request made with the worker, and one about one package made with its name too.
template <class Request>
std::shared_ptr<FwlServerAccessRequest> makeRequest(FwlServerAccessWorker* worker) {
    // An allocation failure here is not handled locally; it propagates to SAA_Queue, which turns
    // it into the agent error.
    return std::make_shared<Request>(worker);
}

template <class Request>
std::shared_ptr<FwlServerAccessRequest> makeNamedRequest(FwlServerAccessWorker* worker,
                                                         const std::string& uniqueSoftwareName) {
    return std::make_shared<Request>(worker, uniqueSoftwareName);
}

bool isOneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

FwlServerAccessAgent::FwlServerAccessAgent(platform::EventLoop* eventLoop,
                                           platform::NotificationCenter& notificationCenter,
                                           std::optional<std::string> ownBundleName)
    : eventLoop_(eventLoop), notificationCenter_(&notificationCenter),
      ownBundleName_(std::move(ownBundleName)) {}

// Defined here because the header only forward-declares the worker, and destroying the unique_ptr
// needs the complete type. Destroying a worker cancels its requests and joins its thread, so this
// can block until the running request returns.
FwlServerAccessAgent::~FwlServerAccessAgent() = default;

FwlServerAccessAgent& FwlServerAccessAgent::sharedAgent() {
    // Never destroyed: its worker thread runs until the process ends.
    static FwlServerAccessAgent* const agent =
        new FwlServerAccessAgent(nullptr, platform::NotificationCenter::defaultCenter(), {});
    return *agent;
}

bool FwlServerAccessAgent::configureSharedAgent(platform::EventLoop& eventLoop,
                                                platform::NotificationCenter& notificationCenter,
                                                std::optional<std::string> ownBundleName) {
    FwlServerAccessAgent& agent = sharedAgent();
    // The worker takes references to the loop and the centre when it is constructed, so replacing
    // these pointers afterwards would leave it using the old ones. Refusing the call keeps agent
    // and worker consistent.
    if (agent.serverAccess_Worker) {
        return false;
    }
    // Only the addresses are kept, so both services must outlive the agent's use of them. For the
    // shared agent, that means as long as its worker runs.
    agent.eventLoop_ = &eventLoop;
    agent.notificationCenter_ = &notificationCenter;
    agent.ownBundleName_ = std::move(ownBundleName);
    return true;
}

std::optional<std::string>
FwlServerAccessAgent::ownBundleNameOfBundle(const platform::Bundle& bundle) {
    const std::optional<platform::Value> value =
        bundle.objectForInfoDictionaryKey(std::string(kBundleNameKey));
    // A missing key and a value of another type are treated alike: with no bundle name,
    // isOwnSoftwareName matches nothing and every install takes the ordinary route.
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return *value->asString();
}

FwlError FwlServerAccessAgent::SAA_AgentError() {
    return FwlError(std::string(kErrorDomain), Code::kCannotQueue);
}

// Creation is tried again on each call while no worker exists, so an earlier failure to start the
// thread is not permanent. The error is written only when null is returned.
FwlServerAccessWorker*
FwlServerAccessAgent::SAA_ServerAccessWorker(std::optional<FwlError>& error) {
    if (!serverAccess_Worker && eventLoop_) {
        try {
            auto worker =
                std::make_unique<FwlServerAccessWorker>(*eventLoop_, *notificationCenter_);
            // The worker is stored only once its thread runs. Otherwise the local pointer destroys
            // it, and no request can land in a queue that nothing empties.
            if (worker->startThread()) {
                serverAccess_Worker = std::move(worker);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    if (!serverAccess_Worker) {
        error = SAA_AgentError();
    }
    return serverAccess_Worker.get();
}

// Calls the factory before returning, which is why the callers' lambdas may capture their
// arguments by reference. The factory must not be stored for later use.
std::optional<FwlError> FwlServerAccessAgent::SAA_Queue(const RequestFactory& makeOne) {
    std::optional<FwlError> error;
    FwlServerAccessWorker* worker = SAA_ServerAccessWorker(error);
    if (!worker) {
        return error;
    }
    std::shared_ptr<FwlServerAccessRequest> request;
    try {
        request = makeOne(worker);
    } catch (const std::bad_alloc&) {
    }
    // Covers both a caught allocation failure and a factory that answered null; in either case
    // nothing has been queued.
    if (!request) {
        return SAA_AgentError();
    }
    // From here the worker thread may start the request at once, so everything it needs must
    // already have been set inside the factory.
    worker->putRequest(std::move(request));
    return std::nullopt;
}

// There is no rollback. With names A, B and C, if B cannot be queued, A stays queued, C is never
// tried and B's error is returned. An empty list succeeds without creating the worker.
std::optional<FwlError> FwlServerAccessAgent::SAA_QueueEach(
    const std::vector<std::string>& names,
    const std::function<std::optional<FwlError>(const std::string&)>& queueOne) {
    for (const std::string& name : names) {
        if (std::optional<FwlError> error = queueOne(name)) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<FwlError> FwlServerAccessAgent::requestToSoftwareList() {
    return SAA_Queue(makeRequest<FwlServerAccessRequestSoftwareList>);
}

std::optional<FwlError> FwlServerAccessAgent::requestToModelList() {
    return SAA_Queue(makeRequest<FwlServerAccessRequestModelList>);
}

std::optional<FwlError>
FwlServerAccessAgent::requestToSoftwareInformationWithName(const std::string& name) {
    return SAA_Queue([&name](FwlServerAccessWorker* worker) {
        return makeNamedRequest<FwlServerAccessRequestSoftwareInformation>(worker, name);
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestToSoftwareInformation(const std::vector<std::string>& names) {
    return SAA_QueueEach(names, [this](const std::string& name) {
        return requestToSoftwareInformationWithName(name);
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestToDownloadSoftwareWithName(const std::string& name) {
    return SAA_Queue([&name](FwlServerAccessWorker* worker) {
        return makeNamedRequest<FwlServerAccessRequestDownloadSoftware>(worker, name);
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestToDownloadSoftware(const std::vector<std::string>& names) {
    return SAA_QueueEach(
        names, [this](const std::string& name) { return requestToDownloadSoftwareWithName(name); });
}

// Only the last extension is removed: a bundle name of "Tool.1.app" matches "Tool.1.app" and
// "Tool.1", but not "Tool". The comparison is exact, including case.
bool FwlServerAccessAgent::isOwnSoftwareName(const std::string& name) const {
    if (!ownBundleName_) {
        return false;
    }
    // The catalogue lists the navigator under the value without its extension.
    const std::string withoutExtension =
        std::filesystem::path(*ownBundleName_).replace_extension().string();
    return name == *ownBundleName_ || name == withoutExtension;
}

std::optional<FwlError>
FwlServerAccessAgent::requestToInstallSoftwareWithName(const std::optional<std::string>& name) {
    if (!name) {
        return SAA_AgentError();
    }
    // Decided before queuing, so the choice between the two install requests depends on the bundle
    // name known at this moment. The list form passes through here too, so a mixed list is sorted
    // name by name.
    const bool own = isOwnSoftwareName(*name);
    return SAA_Queue([&name, own](FwlServerAccessWorker* worker) {
        return own ? makeNamedRequest<FwlServerAccessRequestInstallOwnSoftware>(worker, *name)
                   : makeNamedRequest<FwlServerAccessRequestInstallSoftware>(worker, *name);
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestToInstallSoftware(const std::vector<std::string>& names) {
    return SAA_QueueEach(
        names, [this](const std::string& name) { return requestToInstallSoftwareWithName(name); });
}

std::optional<FwlError> FwlServerAccessAgent::requestRCXFileList() {
    return SAA_Queue(makeRequest<FwlServerAccessRequestRCXFileList>);
}

std::optional<FwlError> FwlServerAccessAgent::requestFirmwareInformation() {
    return SAA_Queue(makeRequest<FwlServerAccessRequestFirmwareInformation>);
}

std::optional<FwlError> FwlServerAccessAgent::requestToFirmwareVersion(const std::string& queueName,
                                                                       const std::string& mdl) {
    return SAA_Queue([&](FwlServerAccessWorker* worker) {
        // This request takes its parameters through setters instead of the constructor, so it is
        // built and filled here before SAA_Queue hands it over.
        auto request = std::make_shared<FwlServerAccessRequestFirmwareVersion>(worker);
        request->setQueueName(queueName);
        request->setMDL(mdl);
        return request;
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestToRCXFileFromServer(const std::string& modelName) {
    return SAA_Queue([&](FwlServerAccessWorker* worker) {
        auto request = std::make_shared<FwlServerAccessRequestDownloadRCXFile>(worker);
        request->setModelName(modelName);
        return request;
    });
}

std::optional<FwlError>
FwlServerAccessAgent::requestLaunchAppliaction(const std::string& applicationPath) {
    return SAA_Queue([&](FwlServerAccessWorker* worker) {
        auto request = std::make_shared<FwlServerAccessRequestLaunchApplication>(worker);
        request->setApplicationPath(applicationPath);
        return request;
    });
}

std::string FwlServerAccessAgent::downloadFolderPath() {
    return downloadFolderPath(platform::SystemLayout());
}

std::string FwlServerAccessAgent::downloadFolderPath(const platform::SystemLayout& layout) {
    return layout.resolve(kDownloadFolderPath).string();
}

// Uses the worker directly instead of SAA_ServerAccessWorker, so cancelling before any request was
// made does not start a thread. Requests still waiting are left in the queue and run afterwards.
void FwlServerAccessAgent::cancelCurrentRequest() {
    if (serverAccess_Worker) {
        serverAccess_Worker->cancelWorkingRequest();
    }
}

// Waiting requests are discarded without running, so they send no notifications; the running one
// is asked to stop and still ends by itself.
void FwlServerAccessAgent::cancelAllRequest() {
    if (serverAccess_Worker) {
        serverAccess_Worker->cancelAllRequest();
    }
}

// The domain is checked before the code because all domains share one numbering. Code 4
// (kNoConnection) gives 3000 from a list or download request, but 0 from an install request. A
// cancellation, code 1, gives 0 in every domain.
int FwlServerAccessAgent::alertMessageTypeWithError(const std::optional<FwlError>& error) {
    if (!error) {
        return 0;
    }
    const std::string& domain = error->domain;
    const int code = error->code;
    if (domain == kErrorDomain) {
        return code == Code::kCannotQueue ? 5000 : 0;
    }
    if (domain == FwlServerAccessRequestSoftwareList::kErrorDomain ||
        domain == FwlServerAccessRequestModelList::kErrorDomain ||
        domain == FwlServerAccessRequestSoftwareInformation::kErrorDomain) {
        return code == Code::kNoConnection ? 3000 : 0;
    }
    if (domain == FwlServerAccessRequestDownloadSoftware::kErrorDomain) {
        if (code == Code::kNoConnection) {
            return 3000;
        }
        return code == Code::kDownloadFailed ? 3001 : 0;
    }
    if (domain == FwlServerAccessRequestInstallSoftware::kErrorDomain) {
        // These install failures share one alert, so the user sees 5001 whether an archive was
        // unreadable or placing the files failed. Other install codes stay silent.
        return isOneOf(code, {Code::kZipWithoutInstaller, Code::kDiskImageWithoutInstaller,
                              Code::kInstallerNotOpened, Code::kPackageInstallFailed,
                              Code::kTarArchiveUnreadable, Code::kTarArchiveNotUnpacked,
                              Code::kPlacingFilesFailed})
                   ? 5001
                   : 0;
    }
    // Errors from domains not tested above produce no alert; a new request type needs its own
    // branch to show one.
    return 0;
}

} // namespace navigator
