/*
 * Lets a test steer the window controller with scripted data: the doubles answer from what the
 * test sets and log selected calls to an Events list. ScriptedAgent looks up an operation's label
 * in its script, then either returns a refusal at once or hands the worker thread a ChainRequest
 * holding a copy of that outcome. The request logs its steps around its two notifications.
 * FakeCatalogue guards its list and packages with a mutex, because an outcome's work can change
 * them on the worker thread. Set a script entry before calling its operation, as later changes do
 * not reach a queued request.
 */
#pragma once

// Doubles for the main window controller's collaborators: a catalogue and managers held in
// memory, and an agent whose requests run on a real server access worker with the real
// notification names but outcomes the test scripts.

#include "navigator/workflow/FwlMainWindowServices.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"
#include "platform/EventLoop.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mwctest {

using namespace navigator;

// A thread-safe list of events in the order they happened.
class Events {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can walk it while another thread keeps
    // adding. The searches below build on it and take no lock of their own: the mutex is not
    // recursive, and locking it twice on one thread would be undefined.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) const {
        const auto list = all();
        return std::find(list.begin(), list.end(), event) != list.end();
    }
    std::size_t count(const std::string& event) const {
        const auto list = all();
        return static_cast<std::size_t>(std::count(list.begin(), list.end(), event));
    }
    // The events that begin with the prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const {
        std::vector<std::string> kept;
        for (const std::string& event : all()) {
            // Searching backwards from position 0 can match only at the very start, so "queue:"
            // keeps "queue:modelList" but drops "requeue:x". An empty prefix keeps every event.
            if (event.rfind(prefix, 0) == 0) {
                kept.push_back(event);
            }
        }
        return kept;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// One package of the catalogue double.
struct Package {
    std::string displayName;
    std::string version;
    std::string size;
    std::string description;
    bool ticked = false;
    bool enabled = true;
    double need = 0; // mebibytes it needs for its download
    // Absent until a download is scripted to have produced a file; installUniqueSoftwareNameList
    // leaves out packages without it.
    std::optional<std::string> downloadFile;
};

// Leaves downloadFile absent; a test adds it with setDownloadFile once the package is in the
// catalogue.
inline Package pkg(std::string displayName, std::string version, std::string size,
                   std::string description, bool ticked = false, bool enabled = true,
                   double need = 0) {
    Package package;
    package.displayName = std::move(displayName);
    package.version = std::move(version);
    package.size = std::move(size);
    package.description = std::move(description);
    package.ticked = ticked;
    package.enabled = enabled;
    package.need = need;
    return package;
}

// The catalogue in memory. The list is absent until set; requests change it from the worker.
class FakeCatalogue : public FwlMainWindowCatalogue {
public:
    // Passing nullopt makes the list absent again, which differs from an empty list: getters pass
    // that difference on. The packages are kept separately and do not change here.
    void setList(std::optional<std::vector<std::string>> names) {
        std::lock_guard lock(mutex_);
        list_ = std::move(names);
    }
    // Replaces the whole entry, a download path set earlier included, so call setDownloadFile
    // after this. The name does not join the list by itself; setList does that.
    void setPackage(const std::string& name, Package package) {
        std::lock_guard lock(mutex_);
        packages_[name] = std::move(package);
    }
    void setDownloadFile(const std::string& name, std::string path) {
        std::lock_guard lock(mutex_);
        // Indexing creates an empty package when the name is unknown, so a path can be set before
        // any other detail. Such a package is enabled and not ticked.
        packages_[name].downloadFile = std::move(path);
    }
    void setShouldUpdateFetchwell(bool value) { shouldUpdate_ = value; }
    void setNeedsLicense(bool value) { needsLicense_ = value; }
    // Runs in checkSoftwareInformation (the eligibility rules).
    std::function<void(FakeCatalogue&)> onCheck;

    Events calls;

    std::optional<std::vector<std::string>> uniqueSoftwareNameList() const override {
        std::lock_guard lock(mutex_);
        return list_;
    }
    std::optional<std::string> uniqueSoftwareNameAtIndex(std::size_t index) const override {
        std::lock_guard lock(mutex_);
        // An absent list and an index past the end both answer nullopt. With two names, indexes 0
        // and 1 give a name and 2 gives nullopt.
        if (!list_ || index >= list_->size()) {
            return std::nullopt;
        }
        return (*list_)[index];
    }
    std::optional<std::string>
    displayNameWithUniqueSoftwareName(const std::string& name) const override {
        return field(name, &Package::displayName);
    }
    std::optional<std::string>
    versionWithUniqueSoftwareName(const std::string& name) const override {
        return field(name, &Package::version);
    }
    std::optional<std::string> sizeWithUniqueSoftwareName(const std::string& name) const override {
        return field(name, &Package::size);
    }
    std::optional<std::string>
    descriptionWithUniqueSoftwareName(const std::string& name) const override {
        return field(name, &Package::description);
    }
    bool isInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const auto it = packages_.find(name);
        // An unknown name counts as not ticked; the lookup uses find because indexing would insert
        // an entry, which a const method cannot do.
        return it != packages_.end() && it->second.ticked;
    }
    bool isEnabledInstallOptionFlagWithUniqueSoftwareName(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const auto it = packages_.find(name);
        return it != packages_.end() && it->second.enabled;
    }
    void setInstallOptionFlag(bool flag, const std::string& name) override {
        // Logged before the catalogue's mutex is taken, so the two locks are never held together
        // here. Ticking "a" is recorded as "setInstallOptionFlag:a=1".
        calls.add("setInstallOptionFlag:" + name + "=" + (flag ? "1" : "0"));
        std::lock_guard lock(mutex_);
        packages_[name].ticked = flag;
    }
    // Reorders the stored list itself, so indexes handed out earlier may then point to other
    // names. The call is logged even when the list is absent and there is nothing to sort: type 2
    // descending, for example, gives "sort:2-".
    void sortSoftwareNameListWithType(int type, bool isAscending) override {
        calls.add("sort:" + std::to_string(type) + (isAscending ? "+" : "-"));
        std::lock_guard lock(mutex_);
        if (!list_) {
            return;
        }
        auto key = [&](const std::string& name) -> std::string {
            // Runs with the mutex already held by the sort, so it reads the map directly; calling
            // a locking getter here would lock the same mutex twice. A listed name without a
            // package gets a default entry and sorts by its empty texts.
            const Package& p = packages_[name];
            switch (type) {
            case FwlSoftwareInfoManager::kSortInstall:
                return p.ticked ? "1" : "0";
            case FwlSoftwareInfoManager::kSortVersion:
                return p.version;
            case FwlSoftwareInfoManager::kSortSize:
                // Pads the size with zeros to ten characters so that comparing text orders whole
                // numbers by value: "900" becomes "0000000900" and "1200" becomes "0000001200",
                // whereas unpadded "1200" would come first. The min keeps the unsigned subtraction
                // from wrapping when a size is longer than ten characters.
                return std::string(10 - std::min<std::size_t>(10, p.size.size()), '0') + p.size;
            default:
                return p.displayName;
            }
        };
        std::stable_sort(list_->begin(), list_->end(),
                         [&](const std::string& a, const std::string& b) {
                             // Descending swaps the operands rather than negating the result,
                             // which would break the strict ordering the sort requires. Names with
                             // equal keys therefore keep their present order in both directions.
                             return isAscending ? key(a) < key(b) : key(b) < key(a);
                         });
    }
    bool shouldUpdateFetchwell() const override { return shouldUpdate_; }
    void removeSoftwareInformationWithUniqueSoftwareName(const std::string& name) override {
        calls.add("remove:" + name);
        std::lock_guard lock(mutex_);
        packages_.erase(name);
        // Drops the name from the list as well, so the two stay in step. Removing the last name
        // leaves an empty list, not an absent one.
        if (list_) {
            list_->erase(std::remove(list_->begin(), list_->end(), name), list_->end());
        }
    }
    void removeAllSoftwareInformation() override {
        calls.add("removeAll");
        std::lock_guard lock(mutex_);
        // Goes back to the initial state, where the list is absent, not merely empty.
        list_.reset();
        packages_.clear();
    }
    void checkSoftwareInformation() override {
        calls.add("checkSoftwareInformation");
        // The callback runs without the mutex held, because it is handed this catalogue and its
        // setters take that lock themselves. Holding it here would make the first such setter lock
        // it twice.
        if (onCheck) {
            onCheck(*this);
        }
    }
    platform::Dictionary softwareInfo() const override {
        std::lock_guard lock(mutex_);
        platform::Dictionary info;
        // Covers every stored package, also those not in the list, and maps each name to a
        // dictionary with its version only.
        for (const auto& [name, package] : packages_) {
            info[name] = platform::Dictionary{{"version", package.version}};
        }
        return info;
    }
    std::vector<std::string> downloadUniqueSoftwareNameList() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> ticked;
        if (list_) {
            // Walks the list rather than the map, so the result follows the current sort order. A
            // name must be both listed and ticked: with list b, a, c and ticks on a and b, the
            // result is b, a.
            for (const std::string& name : *list_) {
                const auto it = packages_.find(name);
                if (it != packages_.end() && it->second.ticked) {
                    ticked.push_back(name);
                }
            }
        }
        return ticked;
    }
    std::vector<std::string> installUniqueSoftwareNameList() const override {
        std::vector<std::string> withFile;
        for (const std::string& name : downloadUniqueSoftwareNameList()) {
            // Locked for each name rather than for the whole method, since the call that supplies
            // the names takes the same mutex.
            std::lock_guard lock(mutex_);
            if (packages_.at(name).downloadFile) {
                withFile.push_back(name);
            }
        }
        return withFile;
    }
    bool isNeedToShowLicenseAgreement() const override { return needsLicense_; }
    double necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const override {
        std::lock_guard lock(mutex_);
        double sum = 0;
        for (const std::string& name : names) {
            // Adds up the names it is given, whether ticked or not; unknown names add nothing.
            // Needs of 10 and 2.5 mebibytes give 12.5, and an empty list gives 0.
            if (const auto it = packages_.find(name); it != packages_.end()) {
                sum += it->second.need;
            }
        }
        return sum;
    }
    std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const auto it = packages_.find(name);
        return it != packages_.end() ? it->second.downloadFile : std::nullopt;
    }

private:
    // Shared by the text getters, which choose the field through a member pointer. An unknown name
    // gives nullopt, while a known package with an unset text gives an empty string.
    std::optional<std::string> field(const std::string& name, std::string Package::*member) const {
        std::lock_guard lock(mutex_);
        const auto it = packages_.find(name);
        if (it == packages_.end()) {
            return std::nullopt;
        }
        return it->second.*member;
    }

    // Mutable so that the const getters can lock it too. It guards the list and the packages, not
    // the two flags below or onCheck.
    mutable std::mutex mutex_;
    std::optional<std::vector<std::string>> list_;
    std::map<std::string, Package> packages_;
    bool shouldUpdate_ = false;
    bool needsLicense_ = false;
};

// The managers in memory; every call that changes something is recorded.
class FakeManagers : public FwlMainWindowManagers {
public:
    // These plain fields are returned as they stand and have no lock, so set them before another
    // thread can read them. Resetting this one makes informationService answer nullopt.
    std::optional<FwlInformationServiceFacts> service =
        FwlInformationServiceFacts{std::string("US"), std::string("en"), true};
    std::map<std::string, std::string> printers;
    bool io = true;
    std::vector<std::string> addedPrinters;
    std::vector<std::string> firmwarePrinters;
    std::optional<double> freeSpace = 1000.0;
    Events calls;

    std::optional<FwlInformationServiceFacts> informationService() override {
        // Recorded although it is a getter, so a test can count the lookups; the other getters
        // here leave no trace.
        calls.add("informationService");
        return service;
    }
    std::map<std::string, std::string> registrationPrinterInfo() override { return printers; }
    bool isExistIO() override { return io; }
    std::vector<std::string> checkAddedPrinter() override { return addedPrinters; }
    std::vector<std::string> checkFirmwareVersionPrinter() override { return firmwarePrinters; }
    void compareInstalledRCXFileVersion() override { calls.add("compareInstalledRCXFileVersion"); }
    void compareRCXVersionWithPrinterFirmwareVersion() override {
        calls.add("compareRCXVersionWithPrinterFirmwareVersion");
    }
    void countupLaunchCount() override { calls.add("countupLaunchCount"); }
    void keepSoftwareList() override { calls.add("keepSoftwareList"); }
    void writeLogInformation() override { calls.add("writeLogInformation"); }
    void releaseAuthorization() override { calls.add("releaseAuthorization"); }
    std::optional<double> freeDiskSizeInMegabytes() override { return freeSpace; }
};

// What one scripted request does.
struct Outcome {
    // The agent refuses to queue it with this error.
    std::optional<FwlError> queueError;
    // The error its end notification carries.
    std::optional<FwlError> endError;
    // Its work waits until cancelled (or the gate opens).
    bool gated = false;
    // Runs as its work, on the worker thread.
    std::function<void()> work;
};

// A request that ends with an error; one the agent refuses to queue; one that waits until
// cancelled.
inline Outcome endsWith(FwlError error) {
    Outcome outcome;
    outcome.endError = std::move(error);
    return outcome;
}
inline Outcome refused(FwlError error) {
    Outcome outcome;
    // The agent returns this error straight to its caller, so no request is created and neither
    // notification is sent.
    outcome.queueError = std::move(error);
    return outcome;
}
inline Outcome gatedUntilCancelled() {
    Outcome outcome;
    // No end error is set, because cancel supplies one itself.
    outcome.gated = true;
    return outcome;
}

// A request with the notification names and error domain of one real request class.
class ChainRequest : public FwlServerAccessRequest {
public:
    // The label is used for logging, while the optional name goes to the base class. Events is
    // held by reference and written from the worker thread, so it must outlive the request.
    ChainRequest(FwlServerAccessWorker* worker, std::optional<std::string> name, std::string label,
                 std::string startName, std::string endName, std::string domain, Outcome outcome,
                 Events& events)
        : FwlServerAccessRequest(worker, std::move(name)), label_(std::move(label)),
          startName_(std::move(startName)), endName_(std::move(endName)),
          domain_(std::move(domain)), outcome_(std::move(outcome)), events_(events) {}

    std::optional<std::string> startNotificationName() const override { return startName_; }
    std::optional<std::string> endNotificationName() const override { return endName_; }

    // Runs on the worker thread. The start notification has been delivered to its observers before
    // "working:" is logged, and "end:" is logged before the end notification, so an observer of
    // the latter already finds it in the log. Scripted work runs after the gate, also when a
    // cancel opened it.
    void execute() override {
        events_.add("start:" + label_);
        sendStartNotify();
        events_.add("working:" + label_);
        if (outcome_.gated) {
            std::unique_lock lock(mutex_);
            // The predicate makes an earlier cancel count: if the gate is already open, the wait
            // returns at once. The five-second bound keeps a test that never cancels from hanging;
            // the request then simply carries on. The lock ends with this block, so a cancel
            // during the scripted work is not held up.
            opened_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
        }
        if (outcome_.work) {
            outcome_.work();
        }
        // The base class keeps the first error it is given, so after a cancel the cancellation
        // error stays and the scripted one is ignored.
        setRequestError(outcome_.endError);
        events_.add("end:" + label_);
        sendEndNotify();
    }
    void cancel() override {
        events_.add("cancel:" + label_);
        // Set before the gate opens; otherwise the worker could wake and send the end notification
        // without the cancellation error. It uses the domain of the imitated request class.
        setRequestError(FwlError(domain_, FwlServerAccessErrorCode::kCancelled));
        {
            std::lock_guard lock(mutex_);
            // Changed under the mutex so that the wake-up cannot slip in between the waiting
            // thread's check of the flag and its going to sleep.
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    const std::string label_;
    const std::string startName_;
    const std::string endName_;
    const std::string domain_;
    // Each request owns its copy, so editing the script while it waits in the queue does not alter
    // what it does.
    const Outcome outcome_;
    Events& events_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The agent double: every operation records "queue:<label>" and, unless its outcome refuses,
// puts a ChainRequest on the real worker. Labels: "softwareList", "modelList", "rcxList",
// "firmwareInfo", "firmwareVersion:<queue>/<mdl>", "rcx:<model>", "info:<name>",
// "download:<name>", "install:<name>".
class ScriptedAgent : public FwlMainWindowAgent {
public:
    // The thread runs from construction on, so a request can start as soon as it is queued. The
    // loop and the centre must outlive the agent, as the worker delivers notifications through
    // them.
    ScriptedAgent(platform::EventLoop& loop, platform::NotificationCenter& center)
        : worker_(std::make_unique<FwlServerAccessWorker>(loop, center)) {
        worker_->startThread();
    }
    // Ends the worker first: this cancels a running request and joins the thread, and both the
    // request's cancel and its remaining steps still write to events.
    ~ScriptedAgent() override { worker_.reset(); }

    // Keyed by the labels listed above. An operation with no entry gets a default outcome: it is
    // queued, does no work and ends without an error.
    std::map<std::string, Outcome> script;
    Events events;

    FwlServerAccessWorker& worker() { return *worker_; }

    std::optional<FwlError> requestToSoftwareList() override {
        using R = FwlServerAccessRequestSoftwareList;
        return queue("softwareList", std::nullopt, R::kStartNotificationName,
                     R::kEndNotificationName, R::kErrorDomain);
    }
    std::optional<FwlError> requestToModelList() override {
        using R = FwlServerAccessRequestModelList;
        return queue("modelList", std::nullopt, R::kStartNotificationName, R::kEndNotificationName,
                     R::kErrorDomain);
    }
    std::optional<FwlError> requestRCXFileList() override {
        using R = FwlServerAccessRequestRCXFileList;
        return queue("rcxList", std::nullopt, R::kStartNotificationName, R::kEndNotificationName,
                     R::kErrorDomain);
    }
    std::optional<FwlError> requestFirmwareInformation() override {
        using R = FwlServerAccessRequestFirmwareInformation;
        return queue("firmwareInfo", std::nullopt, R::kStartNotificationName,
                     R::kEndNotificationName, R::kErrorDomain);
    }
    std::optional<FwlError> requestToFirmwareVersion(const std::string& queueName,
                                                     const std::string& mdl) override {
        using R = FwlServerAccessRequestFirmwareVersion;
        // The label joins both arguments so each pair can be scripted on its own: queue "q1" with
        // mdl "m2" is looked up as "firmwareVersion:q1/m2". No software name goes to the request.
        return queue("firmwareVersion:" + queueName + "/" + mdl, std::nullopt,
                     R::kStartNotificationName, R::kEndNotificationName, R::kErrorDomain);
    }
    std::optional<FwlError> requestToRCXFileFromServer(const std::string& modelName) override {
        using R = FwlServerAccessRequestDownloadRCXFile;
        return queue("rcx:" + modelName, std::nullopt, R::kStartNotificationName,
                     R::kEndNotificationName, R::kErrorDomain);
    }
    std::optional<FwlError>
    requestToSoftwareInformation(const std::vector<std::string>& names) override {
        using R = FwlServerAccessRequestSoftwareInformation;
        for (const std::string& name : names) {
            // Queues one request per name and stops at the first refusal, without undoing earlier
            // ones. For a, b, c with "info:b" refused, a stays queued, b's error is returned and c
            // is never tried. An empty list succeeds with nothing queued.
            if (auto error = queue("info:" + name, name, R::kStartNotificationName,
                                   R::kEndNotificationName, R::kErrorDomain)) {
                return error;
            }
        }
        return std::nullopt;
    }
    std::optional<FwlError> requestToDownloadSoftwareWithName(const std::string& name) override {
        using R = FwlServerAccessRequestDownloadSoftware;
        return queue("download:" + name, name, R::kStartNotificationName, R::kEndNotificationName,
                     R::kErrorDomain);
    }
    std::optional<FwlError>
    requestToDownloadSoftware(const std::vector<std::string>& names) override {
        for (const std::string& name : names) {
            // Goes through the single-name operation, so both ways of asking share the label
            // "download:<name>" and its script entry.
            if (auto error = requestToDownloadSoftwareWithName(name)) {
                return error;
            }
        }
        return std::nullopt;
    }
    std::optional<FwlError>
    requestToInstallSoftwareWithName(const std::optional<std::string>& name) override {
        using R = FwlServerAccessRequestInstallSoftware;
        // Without a name there is no label to look up, so the refusal comes back before anything
        // is recorded.
        if (!name) {
            return FwlError("_Fetchwell.ServerAccessAgent", FwlServerAccessErrorCode::kCannotQueue);
        }
        return queue("install:" + *name, *name, R::kStartNotificationName, R::kEndNotificationName,
                     R::kErrorDomain);
    }
    std::optional<FwlError>
    requestToInstallSoftware(const std::vector<std::string>& names) override {
        for (const std::string& name : names) {
            if (auto error = requestToInstallSoftwareWithName(name)) {
                return error;
            }
        }
        return std::nullopt;
    }
    void cancelAllRequest() override {
        // Recorded before the worker acts, so "cancelAll" stands ahead of the "cancel:<label>"
        // that the running request logs.
        events.add("cancelAll");
        worker_->cancelAllRequest();
    }
    void cancelCurrentRequest() override {
        events.add("cancelCurrent");
        worker_->cancelWorkingRequest();
    }

private:
    std::optional<FwlError> queue(const std::string& label, std::optional<std::string> name,
                                  std::string_view start, std::string_view end,
                                  std::string_view domain) {
        // Recorded before the outcome is looked at, so a refused operation also leaves its
        // "queue:" event. To tell the two apart, look for "start:" with the same label.
        events.add("queue:" + label);
        // Checks for the label first, because indexing the script would add an empty entry for
        // each operation the test did not mention.
        const Outcome outcome = script.count(label) ? script.at(label) : Outcome{};
        if (outcome.queueError) {
            return outcome.queueError;
        }
        // The agent keeps no handle to the request; the worker's shared pointer keeps it alive.
        // The request gets the worker as a plain pointer, and the views are copied into strings it
        // owns.
        worker_->putRequest(std::make_shared<ChainRequest>(worker_.get(), std::move(name), label,
                                                           std::string(start), std::string(end),
                                                           std::string(domain), outcome, events));
        return std::nullopt;
    }

    std::unique_ptr<FwlServerAccessWorker> worker_;
};

// Errors of the real domains.
inline FwlError errorOf(std::string_view domain, int code) {
    return FwlError(std::string(domain), code);
}

} // namespace mwctest
