/*
 * Opens the message store as the client's main document and serves as the delegate that document
 * and the filter language call back into. Opening an untitled file finds the support folder, takes
 * the store lock, reads the store or puts a new empty one in its place, then passes the document
 * to finishOpenFile. ownedDocument_ holds ownership while mMainDoc is a plain pointer used for
 * scheduling, so both must be updated together. When this path fails, openFailure_ holds the text
 * explaining why.
 */
#include "client/app/AppController.h"

#include "client/app/LaunchAgent.h"
#include "core/store/PersistentDocument.h"
#include "core/store/StoreLocation.h"
#include "core/store/TopicPredicateTransformer.h"
#include "core/store/ValueTransformer.h"
#include "platform/Bundle.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/SystemVersion.h"

#include <cstdio>
#include <mutex>
#include <system_error>

using filter::HeaderMgr;

namespace client {

// Members are initialised in declaration order, so environment_ has to be declared before
// mHeaderMgr, whose initialiser reads its layout. The parameter has been moved from by then and
// must not be used.
AppController::AppController(Environment environment)
    : environment_(std::move(environment)),
      mHeaderMgr(std::make_unique<HeaderMgr>(platform::SystemVersion(environment_.layout))) {
    DebugLog("In AppController:init %@ ", *this);
    // The filter language's header function reaches the header fields through the
    // application delegate.
    filter::setApplicationDelegate(this);
}

AppController::~AppController() {
    // A controller created later replaces this one as delegate, and destroying the older must not
    // remove the newer registration.
    if (filter::applicationDelegate() == this) {
        filter::setApplicationDelegate(nullptr);
    }
}

void AppController::initialize() {
    static std::once_flag once;
    // However many controllers or threads call this, the transformer is registered once per
    // process, and concurrent callers wait until that is done.
    std::call_once(once, [] {
        DebugLog("In AppController initialize");
        // The registry name keeps its original spelling: lookups use exactly this text.
        store::ValueTransformer::setValueTransformer(
            std::make_shared<store::TopicPredicateTransformer>(), "TopicPredicateTranformer");
    });
}

std::string AppController::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<AppController: %p>", static_cast<const void*>(this));
    return buf;
}

void AppController::applicationDidFinishLaunching() {
    DebugLog("AppController applicationDidFinishLaunching");
}

bool AppController::applicationShouldOpenUntitledFile() {
    DebugLog("AppController asked if we should Open Untitled File, YES ");
    return true;
}

std::optional<std::filesystem::path>
AppController::insureSupportDirectoryExists(const std::string& folderName) const {
    return environment_.folders.ensureApplicationSupportFolder(folderName);
}

// Both ways of opening, and the creation of an empty store, get their documents here, so a factory
// set in the environment covers them all.
std::unique_ptr<MyDocument> AppController::makeDocument() const {
    if (environment_.makeDocument) {
        return environment_.makeDocument();
    }
    return std::make_unique<MyDocument>(environment_.process);
}

// With holder 4321 the text says "another Vantle (process 4321) that does not answer"; without a
// holder the parenthesis is left out.
std::string AppController::storeInUseText(const std::filesystem::path& store,
                                          std::optional<pid_t> holder) {
    return "The message store " + store.string() + " is in use by another Vantle" +
           (holder ? " (process " + std::to_string(*holder) + ")" : std::string()) +
           " that does not answer. This Vantle does not open it, so that neither overwrites "
           "what the other saved. Quit the other Vantle and start again.";
}

// Each false return has first filled openFailure_ and logged it. The text is cleared on entry so
// that an earlier failure does not survive a later success.
bool AppController::applicationOpenUntitledFile() {
    DebugLog("Told to open untitled file");
    openFailure_.clear();
    const auto support = insureSupportDirectoryExists(store::StoreLocation::kSupportFolderName);
    if (!support) {
        const auto wanted = store::StoreLocation::supportFolder(environment_.folders);
        openFailure_ = "Cannot find or create the support folder " +
                       (wanted ? wanted->string() : std::string("(no home folder)"));
        platform::Log::write(openFailure_);
        return false;
    }
    const std::filesystem::path url = *support / store::StoreLocation::kStoreFileName;
    // Only one program has the store open for writing.
    if (!environment_.storeLock || environment_.storeLock->storePath() != url) {
        auto taken = store::StoreLock::acquire(url);
        if (taken.state != store::StoreLock::State::Acquired) {
            openFailure_ = taken.state == store::StoreLock::State::HeldElsewhere
                               ? storeInUseText(url, taken.holder)
                               : "Cannot lock the message store: " + taken.reason;
            platform::Log::write(openFailure_);
            return false;
        }
        environment_.storeLock = std::move(taken.lock);
    }

    std::unique_ptr<MyDocument> document = makeDocument();
    std::error_code ec;
    const bool exists = std::filesystem::exists(url, ec);
    // A missing file is expressed as an error too, so a first run and an unreadable store share
    // the branch below. Only the exists flag tells them apart, and only an existing file is moved
    // aside.
    std::optional<store::StoreError> error =
        exists ? document->readFromURL(url)
               : std::optional<store::StoreError>(
                     store::StoreError{"StoreReadError", "no such file " + url.string()});
    if (error) {
        DebugLog("The error on opening existing document %@ was \n%@", url.string(), error->reason);
        if (exists) {
            // Never overwrite a store that could not be read: move it aside first.
            if (const auto aside = store::setAsideUnreadableFile(url)) {
                platform::Log::write("The store " + url.string() + " could not be read (" +
                                     error->reason + "); it was moved to " + aside->string() +
                                     " and a new, empty store was created.");
            } else {
                openFailure_ = "The store " + url.string() + " could not be read (" +
                               error->reason +
                               ") nor moved aside; it is left in place and not replaced.";
                platform::Log::write(openFailure_);
                return false;
            }
        }
        // Start from a new document so that nothing a failed read left in the first one reaches
        // the new store.
        document = makeDocument();
        // Saving comes before the document is adopted: if it fails, ownedDocument_ and mMainDoc
        // still refer to whatever was open before.
        if (auto saveError = document->saveToURL(url)) {
            openFailure_ = "Cannot save the new store " + url.string() + ": " + saveError->reason;
            platform::Log::write(openFailure_);
            return false;
        }
    }
    // The assignment destroys the previous document, so mMainDoc is repointed straight away.
    ownedDocument_ = std::move(document);
    mMainDoc = ownedDocument_.get();
    return finishOpenFile(*mMainDoc, url);
}

// Takes no ownership: the caller must keep the document alive for as long as mMainDoc points to
// it.
bool AppController::finishOpenFile(MyDocument& document, const std::filesystem::path& url) {
    mMainDoc = &document;
    // The document saves, schedules and badges through this delegate.
    document.setApplication(this);
    // Nothing shows before the terms-of-use pre-flight has decided what to show.
    document.orderOutWindow();
    document.setFileURL(url);
    document.setFileType(std::nullopt);
    document.setFileType("XML");
    document.setFileURL(url);
    document.clearChangeCount();
    // Every run starts with previously read messages hidden. Opening leaves the document
    // unedited, so the change count is cleared again.
    document.prefs().setValueForKey(platform::Value("0"), "show_previously_read");
    document.clearChangeCount();
    // Runs once the delegate, file URL and preference are in place, and before updateWindow, so
    // the refresh follows its decision.
    document.licensingPreFlight();
    document.updateWindow();
    return true;
}

// Creates no replacement store and leaves openFailure_ untouched; callers learn of a failure from
// the return value.
bool AppController::openDocumentForURL(const std::filesystem::path& url) {
    std::unique_ptr<MyDocument> document = makeDocument();
    if (auto error = document->initForURL(url, url, "XML", this)) {
        DebugLog("The error on opening existing document %@ was \n%@", url.string(), error->reason);
        // initForURL was given this controller, so mMainDoc may already point at the new document,
        // which dies on return. Going back to the owned document, or null, prevents a dangling
        // pointer.
        mMainDoc = ownedDocument_.get();
        return false;
    }
    ownedDocument_ = std::move(document);
    mMainDoc = ownedDocument_.get();
    return true;
}

void AppController::selfSchedule() {
    if (mMainDoc == nullptr || mMainDoc->autoStop()) {
        return;
    }
    // A launcher supplied by the environment wins; otherwise one is created on first need and kept
    // for later calls.
    if (!environment_.processLauncher) {
        environment_.processLauncher = std::make_shared<platform::ChildProcessLauncher>();
    }
    // The argument of value_or is evaluated even when bundlePath is set, so the main bundle is
    // consulted either way.
    const std::filesystem::path bundle =
        environment_.bundlePath.value_or(platform::Bundle::main().bundlePath());
    SelfScheduler scheduler(environment_.folders, bundle, LaunchAgent::loaderPath(bundle),
                            *environment_.processLauncher);
    // The interval is read from the current document on each call, and the cast drops any
    // fraction.
    scheduler.schedule(static_cast<std::int64_t>(mMainDoc->channelMgr().minCheckInterval()));
}

void AppController::setIconCount(std::int32_t count) {
    // Without a badger installed the count is dropped silently.
    if (myIconBadger) {
        myIconBadger(count);
    }
}

} // namespace client
