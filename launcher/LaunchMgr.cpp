/*
 * Runs the launcher from start-up to exit. applicationDidFinishLaunching first tries to hand the
 * work to a client already on the store, then lets shouldStart open the store and decide, and only
 * on a positive answer creates the idle timer, whose target leads to launchMainApp. Each of the
 * other paths ends in a terminate request to the application. The store document is held only
 * while shouldStart runs, so it is closed again before the idle wait begins. A failure to find or
 * open the store counts as no news.
 */
#include "launcher/LaunchMgr.h"

#include "core/store/StoreLocation.h"
#include "core/store/StoreLock.h"
#include "launcher/LauncherApplication.h"
#include "launcher/LauncherView.h"
#include "launcher/RunningClient.h"
#include "platform/Bundle.h"
#include "platform/DebugLog.h"
#include "platform/LogFormat.h"
#include "platform/SystemVersion.h"

#include <cstdio>
#include <system_error>

using client::MyDocument;
using filter::HeaderMgr;

namespace launcher {

// mHeaderMgr reads environment_.layout, the member, because the parameter has already been moved
// from. This relies on environment_ being declared before mHeaderMgr in the class, as members are
// initialised in that order.
LaunchMgr::LaunchMgr(Environment environment, Collaborators collaborators)
    : environment_(std::move(environment)), collaborators_(collaborators),
      mHeaderMgr(std::make_unique<HeaderMgr>(platform::SystemVersion(environment_.layout))) {
    // The filter language's header function asks the application delegate.
    filter::setApplicationDelegate(this);
}

// The timer goes first: its callback captures this, and destroying it cancels the pending poll.
// The filter delegate is cleared only while it is still this object, so a delegate registered
// later by someone else stays in place.
LaunchMgr::~LaunchMgr() {
    myIdleTimer.reset();
    myDocument.reset();
    if (filter::applicationDelegate() == this) {
        filter::setApplicationDelegate(nullptr);
    }
}

std::string LaunchMgr::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<LaunchMgr: %p>", static_cast<const void*>(this));
    return buf;
}

// The request comes before the lock test, so a client that answers gets to do the check itself.
// The lock then catches a client that holds the store but took no request. False means the
// launcher has to decide on its own, also when the support folder is unavailable; shouldStart then
// meets the same lookup and answers false if it fails again.
bool LaunchMgr::handToRunningClient() {
    const auto support = insureSupportDirectoryExists(store::StoreLocation::kSupportFolderName);
    if (!support) {
        return false;
    }
    const std::filesystem::path url = *support / store::StoreLocation::kStoreFileName;
    if (collaborators_.runningClient != nullptr &&
        collaborators_.runningClient->askToCheckForMessages(url)) {
        logToText("Vantle is running: asked it to check for new messages\n");
        return true;
    }
    if (store::StoreLock::isHeldElsewhere(url)) {
        logToText("Vantle has the store open but does not answer: not starting another\n");
        return true;
    }
    return false;
}

// The running client must be dealt with before shouldStart, which opens the store. Each terminate
// is followed by a return, since it only asks the event loop to end and the code after it would
// otherwise still run.
void LaunchMgr::applicationDidFinishLaunching() {
    if (handToRunningClient()) {
        collaborators_.application.terminate();
        return;
    }
    if (!shouldStart()) {
        collaborators_.application.terminate();
        return;
    }
    logToText("Will quit launcher and start Vantle after user idle for 20 seconds");
    LauncherApplication& application = collaborators_.application;
    // Construction already starts the polling. The timer needs one reading of 0 before it is armed
    // and then a reading strictly above 20: 20 units do not fire, 21 do, which is about 22.5
    // seconds at 2^30 ns a unit, noticed at the next 2-second poll. The exit hook captures the
    // application rather than this, as the application outlives the delegate.
    myIdleTimer = std::make_unique<HvIdleTimer>(
        kIdleDelay, [this](HvIdleTimer& timer) { launchVantleFromTimer(timer); },
        collaborators_.loop, collaborators_.idleTime,
        [&application](int status) { application.exitWithStatus(status); });
}

void LaunchMgr::launchVantle() {
    launchMainApp();
}

// The timer has stopped its own polling before it calls this, so the launch is tried once and the
// timer object can stay in myIdleTimer.
void LaunchMgr::launchVantleFromTimer(HvIdleTimer& /*timer*/) {
    launchMainApp();
}

// Takes "/opt/Vantle.app/Contents/Library/Launcher.app" to "/opt/Vantle.app". With nested bundles
// the first match wins, which gives the outermost application. The test is on text alone; the disk
// is not consulted.
std::optional<std::filesystem::path>
LaunchMgr::clientBundlePath(const std::filesystem::path& launcherBundlePath) {
    constexpr std::string_view kContents = "/Contents";
    const std::string text = launcherBundlePath.string();
    // Only a whole path component counts: ".../ContentsArchive/Vantle.app/Contents/..." must
    // not be cut at the first folder's name.
    for (std::size_t at = text.find(kContents); at != std::string::npos;
         at = text.find(kContents, at + 1)) {
        const std::size_t end = at + kContents.size();
        if (end == text.size() || text[end] == '/') {
            // A path that begins with "/Contents" has nothing in front of it, so the result would
            // be an empty path; it is reported as absent instead.
            if (at == 0) {
                return std::nullopt;
            }
            return std::filesystem::path(text.substr(0, at));
        }
    }
    return std::nullopt;
}

// The quit step follows all three outcomes, so a launcher outside a client bundle or a failed
// launch also ends the program instead of leaving it running with a stopped timer.
void LaunchMgr::launchMainApp() {
    const std::filesystem::path own =
        environment_.bundlePath.value_or(platform::Bundle::main().bundlePath());
    const auto client = clientBundlePath(own);
    if (!client) {
        DebugLog("The launcher at %@ is not inside the client's application folder", own.string());
    } else if (collaborators_.workspace.launchApplication(*client)) {
        if (collaborators_.view != nullptr) {
            collaborators_.view->showIconWell();
        }
    } else {
        DebugLog("Could not launch %@", client->string());
    }
    if (mQuitOnLaunchVantle) {
        collaborators_.application.terminate();
    }
}

std::optional<std::filesystem::path>
LaunchMgr::insureSupportDirectoryExists(const std::string& folderName) const {
    return environment_.folders.ensureApplicationSupportFolder(folderName);
}

std::unique_ptr<MyDocument> LaunchMgr::openStore(const std::filesystem::path& url) const {
    // With an error code the file test does not throw: a path that cannot be examined answers
    // false and is handled like a missing store.
    std::error_code ec;
    // The launcher never makes a store: the client creates it on its first start.
    if (!std::filesystem::is_regular_file(url, ec)) {
        DebugLog("No store at %@", url.string());
        return nullptr;
    }
    std::unique_ptr<MyDocument> document = environment_.makeDocument
                                               ? environment_.makeDocument()
                                               : std::make_unique<MyDocument>(environment_.process);
    if (!document) {
        return nullptr;
    }
    // Read only; no delegate, since nothing of the client's opening applies here.
    if (auto error = document->initForURL(url, url, "XML", nullptr)) {
        DebugLog("The error on opening existing document %@ was \n%@", url.string(), error->reason);
        return nullptr;
    }
    return document;
}

// The result starts as false and is changed only at the end of the full chain: folder found, store
// opened, a topic subscribed, and a watched channel with messages. Any earlier failure therefore
// means no launch. While this runs, doc() gives the open document; afterwards it is null.
bool LaunchMgr::shouldStart() {
    DebugLog("Told to open untitled file");
    logToText("Checking....\n");

    bool result = false;
    if (const auto support =
            insureSupportDirectoryExists(store::StoreLocation::kSupportFolderName)) {
        const std::filesystem::path url = *support / store::StoreLocation::kStoreFileName;
        myDocument = openStore(url);
        if (myDocument) {
            myDocument->orderOutWindow();
            myDocument->setFileURL(url);
            myDocument->setFileType(std::nullopt);
            myDocument->setFileType("XML");
            myDocument->setFileURL(url);

            channelservice::ChannelMgr& channels = myDocument->channelMgr();
            channels.setupChannels();
            // The channels must be set up before this. Without a list of watched channels no
            // messages are fetched, and the decision below still goes ahead.
            if (const auto watched = channels.watchedChannels()) {
                channels.setMessagesForChannels(*watched);
            }
            // Without the server's channel list the decision is taken on what the store
            // already holds: its subscribed topics.
            bool anySubscribed = false;
            if (channels.hasChannelList()) {
                anySubscribed = channels.anyTopicsSelected();
            } else {
                DebugLog("No channel list from the server; deciding on the store's subscribed "
                         "topics");
                anySubscribed = channels.anyStoredTopicsSelected();
            }
            // With no topic subscribed the second question is not asked.
            result = anySubscribed && !channels.watchedChannelsWithMessages(false).empty();
        }
    }
    logToText(platform::formatLog("Would %@ launch Vantle\n", result ? "" : "not"));

    // Closed without saving: what the synchronisation changed stays out of the file.
    myDocument.reset();
    return result;
}

// The text goes to the log even when there is no view, so a launcher without a window leaves the
// same trail.
void LaunchMgr::logToText(const std::string& text) {
    if (collaborators_.view != nullptr) {
        collaborators_.view->appendText(text);
    }
    // The text is passed as an argument, never as the format, so a '%' in it stays as it is.
    DebugLog("%@", text);
}

} // namespace launcher
