/*
 * Runs one message document, passing control between the store, the channel manager, the terms
 * flow, the navigation and the window. licensingPreFlight comes first; there is one start method
 * for terms accepted earlier and another for terms accepted just now. Calls to the window go
 * through window(), which falls back on an object that does nothing, so methods need no check for
 * a missing window. reloadChannelBrowser brings messages, flags, columns and icon count up to date
 * together, and testAutoLoad builds on it. Closing sets mClosed, after which saveStore refuses to
 * write.
 */
#include "client/document/MyDocument.h"

#include "client/document/ChannelVisibility.h"
#include "client/document/DocumentApplication.h"
#include "client/document/DocumentOpenDelegate.h"
#include "client/document/PageAddress.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/StoreLocation.h"
#include "core/store/TextCompare.h"
#include "core/store/Topic.h"
#include "core/store/VantleModel.h"
#include "core/store/VantleModelKeys.h"
#include "core/textutil/HvStringUtils.h"
#include "platform/Bundle.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"

using channelservice::ChannelMgr;

namespace client {

namespace {

constexpr const char* kTestRecordString =
    "MFGR:DEMO\tFNAM:TestRec3\tLNAM:Sample\tNEMA:1\tCITY:Metro\tAUTH:plex";
constexpr const char* kRecordAdderString = "MFGR:DEMO\tFNAM:John\tMNAM:Q.\tLNAM:Public\tAUTH:plex";
constexpr const char* kNewChannelsIntro = "The following new Channels or Topics have become "
                                          "available, you may review them in your Prefs.\n\n";
// 1 January 2001, 00:00:00 GMT: a last check this old makes every topic due.
constexpr double kReferenceDateSince1970 = 978307200.0;

// The first automatic load of the process plays the sound.
bool gFirstAutoLoad = true;

// Stands in for the window of a document that has none: every call does nothing.
class NoWindow final : public MessageWindowView {
public:
    void showWindow() override {}
    void orderOutWindow() override {}
    bool isWindowVisible() const override { return false; }
    void closeWindow() override {}
    void setWindowTitle(const std::string&) override {}
    void setDocumentEdited(bool) override {}
    void commitEditing() override {}
    void terminateProgram() override {}
    void windowValueChanged(WindowValue, const platform::Value&) override {}
    void loadURL(const std::string&) override {}
    void goBack() override {}
    void goForward() override {}
    bool webViewCanGoBack() const override { return false; }
    bool webViewCanGoForward() const override { return false; }
    void printWebView() override {}
    void setURLText(const std::string&) override {}
    void setFrameStatus(const std::optional<std::string>&) override {}
    void setResourceStatus(const std::optional<std::string>&) override {}
    void setCheckIndicatorRunning(bool) override {}
    void setHistoryButtonsEnabled(bool, bool) override {}
    void reloadBrowserColumns() override {}
    // No rows and no selection: navigation on this window finds nothing to step to and ends
    // without selecting anything.
    int browserRowCount(int) const override { return 0; }
    int browserSelectedColumn() const override { return -1; }
    int browserSelectedRow(int) const override { return -1; }
    std::string browserSelectedCellText(int) const override { return {}; }
    void browserSelectRow(int, int) override {}
    void sendBrowserAction() override {}
    void markSelectedCellReloaded() override {}
    void openDrawer() override {}
    void closeDrawer() override {}
    DrawerState drawerState() const override { return DrawerState::Closed; }
    void showWelcomePanel(const std::string&, WelcomeActions) override {}
    void closeWelcomePanel() override {}
    void showAlert(const std::string&, const std::string&, const std::string&) override {}
    void showRecordAdder(const std::string&, RecordAdderActions) override {}
    void closeRecordAdder() override {}
    void playSound(const std::string&) override {}
    void beep() override {}
};

// One instance is shared by all documents without a window, which works because it holds no state.
MessageWindowView& noWindow() {
    static NoWindow none;
    return none;
}

// Text of a value for a notice line: strings as they are, nothing for null.
std::string textOf(const platform::Value& value) {
    if (const auto* text = value.asString()) {
        return *text;
    }
    // A number or other non-text value is shown by its description.
    return value.isNull() ? std::string() : value.description();
}

} // namespace

std::string MyDocument::fileURLForPath(const std::filesystem::path& path) {
    return client::fileURLForPath(path);
}

MyDocument::MyDocument(const platform::ProcessInfo& process)
    : MyDocument(DocumentServices::standard(process)) {}

MyDocument::MyDocument(DocumentServices services)
    : store::PersistentDocument(store::vantleModel()), mServices(std::move(services)) {
    // Registered on this document's context before the channel manager is made from the document.
    store::registerVantleFetchRequests(managedObjectContext());
    // The flags come first: the channel service client reads useTestServer when it is made.
    readFlags(mServices.process);
    myChannelMgr = std::make_unique<ChannelMgr>(*this, *mServices.caller, *mServices.facts,
                                                mServices.endpoints);
    myPrefs = std::make_unique<store::DocPrefs>(managedObjectContext());
    // The callback holds a plain pointer to this document; the preferences it is added to are
    // owned by the document through myPrefs.
    myPrefs->addObserver("show_previously_read", [this](const store::KeyChange& change) {
        showPreviouslyReadChanged(change.newValue);
    });
    TermsOfUseFlow::Host& termsHost = *this;
    // The flow is given *myPrefs, so the preferences have to exist by now.
    mTerms = std::make_unique<TermsOfUseFlow>(termsHost, *myPrefs, mServices.welcomePage);
}

MyDocument::~MyDocument() {
    // Timers must not fire into a document that is gone.
    if (mServices.eventLoop) {
        // A timer that has fired took its own id out of the set, so the ids left here belong to
        // pending ones.
        for (const auto id : mTimers) {
            mServices.eventLoop->cancelTimer(id);
        }
    }
    mTimers.clear();
    // The window was made with a reference to this document, so it goes now, while the other
    // members still exist.
    mView.reset();
}

// Case does not matter, so "-S" works like "-s", and an unknown argument is passed over. Each flag
// can only be switched on here; a repeated one changes nothing.
void MyDocument::readFlags(const platform::ProcessInfo& process) {
    const auto& arguments = process.arguments();
    // The program path comes first and is never a flag.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (store::equalsIgnoringCase(argument, "-s")) {
            mQuitIfNoNewMessages = true;
            DebugLog("Set quitIfNoNewMessages to TRUE");
        } else if (store::equalsIgnoringCase(argument, "-a")) {
            mAutoStop = true;
            DebugLog("Set autoStop to TRUE");
        } else if (store::equalsIgnoringCase(argument, "-wwwtest")) {
            mUseTestServer = true;
            DebugLog("Using wwwtest server with debug flag");
        }
    }
}

// Gives the stored id, or makes one and stores it at once so that the next call returns the same.
// A stored value that is not text is returned as its description and is not replaced.
std::string MyDocument::userUuid() {
    const platform::Value stored = myPrefs->valueForKey("usid");
    if (const auto* text = stored.asString()) {
        return *text;
    }
    if (!stored.isNull()) {
        return stored.description();
    }
    std::string uuid = textutil::HvStringUtils::generateUuid();
    myPrefs->setValueForKey(platform::Value(uuid), "usid");
    return uuid;
}

// Maps the debug store's name to the real one in both paths. If the contents path already ends in
// the store's file name, both come back untouched. Otherwise the first occurrence of the debug
// name is replaced: "/data/vantle_debug.xml" becomes "/data/" followed by kStoreFileName. The
// search covers the whole path text, folder names included, and a path without the debug name
// stays as it is.
std::pair<std::filesystem::path, std::filesystem::path>
MyDocument::debugStoreURLs(const std::filesystem::path& documentURL,
                           const std::filesystem::path& contentsURL) {
    using store::StoreLocation::kStoreFileName;
    if (contentsURL.filename() == kStoreFileName) {
        return {documentURL, contentsURL};
    }
    const auto replaceFirst = [](const std::filesystem::path& url) {
        constexpr std::string_view kDebugStoreFileName = "vantle_debug.xml";
        std::string text = url.string();
        const auto at = text.find(kDebugStoreFileName);
        if (at != std::string::npos) {
            text.replace(at, kDebugStoreFileName.size(), kStoreFileName);
        }
        return std::filesystem::path(text);
    };
    return {replaceFirst(documentURL), replaceFirst(contentsURL)};
}

std::optional<store::StoreError> MyDocument::initForURL(const std::filesystem::path& documentURL,
                                                        const std::filesystem::path& contentsURL,
                                                        const std::string& typeName,
                                                        DocumentOpenDelegate* delegate) {
    const auto [document, contents] = debugStoreURLs(documentURL, contentsURL);
    // Read before anything is set: after a failure the file URL and type are unchanged and the
    // delegate is not told.
    if (auto failure = readFromURL(contents)) {
        return failure;
    }
    // The data came from the contents path, but saves go to fileURL(), which is the document path
    // from here on.
    setFileURL(document);
    setFileType(typeName);
    if (delegate != nullptr) {
        delegate->finishOpenFile(*this, document);
    }
    return std::nullopt;
}

// --- state and helpers ---

bool MyDocument::firstAutoLoad() {
    return gFirstAutoLoad;
}

// The flag belongs to the process, not to one document, so this lets the next load that finds
// messages, in whichever document, play the sound again.
void MyDocument::resetFirstAutoLoad() {
    gFirstAutoLoad = true;
}

MessageWindowView& MyDocument::window() const {
    return mView ? *mView : noWindow();
}

// Can be called repeatedly: an existing window is kept. Without a makeWindow service mView stays
// null and window() keeps answering with NoWindow.
void MyDocument::makeWindowControllers() {
    if (!mView && mServices.makeWindow) {
        mView = mServices.makeWindow(*this);
    }
}

// Runs a member function once after the given delay. Without an event loop nothing is scheduled
// and the result is empty, which tells the caller to run the action itself or do without it.
std::optional<platform::EventLoop::TimerId>
MyDocument::scheduleTimer(double seconds, void (MyDocument::*action)()) {
    if (!mServices.eventLoop) {
        return std::nullopt;
    }
    // The callback needs its own id, which is known only after scheduleAfter has returned, so a
    // shared holder carries it. This relies on the loop running the callback later and not from
    // inside scheduleAfter.
    auto holder = std::make_shared<platform::EventLoop::TimerId>(0);
    const auto id = mServices.eventLoop->scheduleAfter(seconds, [this, action, holder] {
        // The id leaves the set before the action runs, so an action that schedules again or takes
        // long never leaves a spent id behind.
        mTimers.erase(*holder);
        (this->*action)();
    });
    *holder = id;
    mTimers.insert(id);
    return id;
}

bool MyDocument::includeViewedFlag() const {
    return myPrefs->valueForKey("show_previously_read").boolValue();
}

int MyDocument::selectedRow(int column) const {
    return window().browserSelectedRow(column);
}

void MyDocument::selectRow(int row, int column) {
    window().browserSelectRow(row, column);
}

void MyDocument::sendBrowserAction() {
    window().sendBrowserAction();
}

void MyDocument::setWindowTitle(const std::string& title) {
    window().setWindowTitle(title);
}

// Sets the mark in the window only; telling the object context of a change is the job of
// noteDocumentChanged.
void MyDocument::markWindowEdited() {
    window().setDocumentEdited(true);
}

void MyDocument::noteDocumentChanged() {
    managedObjectContext().noteChange();
}

// Absent in two cases: no message is current, or the current one has no id. An id that is not text
// is given as its description.
std::optional<std::string> MyDocument::currentMessageID() const {
    if (mCurrentMessage == nullptr) {
        return std::nullopt;
    }
    const platform::Value id = mCurrentMessage->valueForKey(store::MessageKeys::kMsgId);
    if (id.isNull()) {
        return std::nullopt;
    }
    return textOf(id);
}

std::vector<store::RegRecord*> MyDocument::regRecords() {
    std::vector<store::RegRecord*> records;
    // A failed fetch ends up as an empty list, which callers cannot tell from a store without
    // records.
    if (const auto found =
            managedObjectContext().executeFetchRequest({store::RegRecordKeys::kEntity, {}, {}})) {
        for (auto* object : *found) {
            if (auto* record = dynamic_cast<store::RegRecord*>(object)) {
                records.push_back(record);
            }
        }
    }
    return records;
}

// Made on first use and then kept, so the reference stays good as long as the document does.
store::LocStrings& MyDocument::locStrings() {
    if (!myLocStrings) {
        myLocStrings = std::make_unique<store::LocStrings>(platform::Bundle::main());
    }
    return *myLocStrings;
}

std::size_t MyDocument::countPersistentChannels() {
    const auto found =
        managedObjectContext().executeFetchRequest({store::ChannelKeys::kEntity, {}, {}});
    const std::size_t count = found ? found->size() : 0;
    DebugLog("There are %d persistent channels", count);
    return count;
}

// Answers null for an unknown key and logs it, so asking for one is not an error.
platform::Value MyDocument::valueForUndefinedKey(const std::string& key) const {
    DebugLog("Doc asked for value for undefined key %@", key);
    return platform::Value();
}

// --- terms of use ---

void MyDocument::licensingPreFlight() {
    // Made before the flow runs, so that calls to window() on the way reach a real window and not
    // NoWindow.
    makeWindowControllers();
    // The user id exists from the very first run, before the terms are shown. Making it is
    // not an edit of the user's (the close after acceptance saves it with the rest), so a
    // document that was unedited stays so.
    const bool wasEdited = isDocumentEdited();
    userUuid();
    if (!wasEdited) {
        clearChangeCount();
    }
    mTerms->preFlight();
}

void MyDocument::startWithAcceptedTerms() {
    const platform::Value stored = myPrefs->valueForKey("orig_mfgr");
    // Without a stored value, "HALV" is used; startAfterAcceptance stores one when the download
    // source is known.
    mOriginalDownloadMfgr = stored.isNull() ? std::string("HALV") : textOf(stored);
    myChannelMgr->setupChannels();
    // With "-s" and nothing to read, this asks the program to end before the window has been
    // shown.
    testAutoLoad();
    window().showWindow();
    automaticallyProcessRegRecs();
    // The result is ignored: without an event loop this check simply does not take place.
    scheduleTimer(4.0, &MyDocument::checkForNewChannelsOrTopics);
}

void MyDocument::showWelcome() {
    mTerms->showWelcome();
}

void MyDocument::closeWelcome() {
    mTerms->accept();
}

void MyDocument::rejectWelcome() {
    mTerms->refuse();
}

void MyDocument::showLicense() {
    mTerms->showTerms();
}

void MyDocument::hideLicense() {
    mTerms->hideTerms();
}

void MyDocument::setTermsVisible(bool visible) {
    setWindowValue(platform::Value(visible), WindowValue::LicenseIsVisible);
}

void MyDocument::didEndSheet() {
    mTerms->endWelcome();
}

void MyDocument::startAfterAcceptance() {
    const std::optional<std::string> source = mServices.downloadSource;
    // The new user is registered before the channels are set up, and userUuid() returns the id
    // that licensingPreFlight has already stored.
    myChannelMgr->registerNewUser(userUuid(), source);
    myChannelMgr->setupChannels();
    window().showWindow();
    testAutoLoad();
    updateWindow();
    automaticallyProcessRegRecs();
    // With a known source, the preferences open at that manufacturer with its subscription asked
    // for. The stored value is what startWithAcceptedTerms reads on later starts.
    if (source) {
        mMfgrToShowInPrefs = *source;
        mSubscribeToInitialMfgr = true;
        myPrefs->setValueForKey(platform::Value(*source), "orig_mfgr");
    }
    scheduleTimer(4.0, &MyDocument::checkForNewChannelsOrTopics);
    // Fires a second before the channel check above. showPrefsAuto decides only then whether to
    // open the preferences, so a topic selected within the three seconds keeps them closed.
    mAutoPrefsTimer = scheduleTimer(3.0, &MyDocument::showPrefsAuto);
}

// --- loading, checking and counting ---

void MyDocument::testAutoLoad() {
    const bool viewed = includeViewedFlag();
    // Comes before the test for messages, because it has the channel manager update them.
    reloadChannelBrowser();
    setAnyTopicsSelected(myChannelMgr->anyTopicsSelected());
    if (!ChannelVisibility::visibleChannelsWithMessages(
             myChannelMgr->watchedChannelsWithMessages(viewed), viewed)
             .empty()) {
        // Each column is filled from the row selected in the one before it, so the order is fixed:
        // channel, topic, message. The action is sent once, after the third selection, and so acts
        // on the message.
        selectRow(0, 0);
        selectRow(0, 1);
        selectRow(0, 2);
        sendBrowserAction();
        if (gFirstAutoLoad) {
            if (myPrefs->valueForKey("soundOnNewMessage").boolValue()) {
                window().playSound("Glass");
            }
            // Cleared even if the sound preference is off: turning the preference on later plays
            // nothing until resetFirstAutoLoad is called.
            gFirstAutoLoad = false;
        }
    } else if (mQuitIfNoNewMessages) {
        // The close that follows saves the store.
        noteDocumentChanged();
        window().terminateProgram();
    }
}

void MyDocument::checkForNewMessages() {
    window().setCheckIndicatorRunning(true);
    testAutoLoad();
    // With an event loop the indicator goes off half a second after the load. Without one no timer
    // is made, and it has to be stopped here or it would run on.
    if (!scheduleTimer(0.5, &MyDocument::stopMessageIndicator)) {
        stopMessageIndicator();
    }
}

void MyDocument::stopMessageIndicator() {
    window().setCheckIndicatorRunning(false);
}

// Brings all that depends on the messages up to date. The order matters: the topics flag first,
// since the header icon is worked out from it, then the messages, then the flag derived from them,
// and the columns last, so that they are filled from the new state.
void MyDocument::reloadChannelBrowser() {
    setAnyTopicsSelected(myChannelMgr->anyTopicsSelected());
    myChannelMgr->updateMessages();
    setAnyMessagesAvailable(!watchedChannels().empty());
    window().reloadBrowserColumns();
    adjustDockIcon();
}

// More than a query: it refreshes the topics flag, and if no topic is selected that blanks the
// page. numUnreadMessages, adjustDockIcon and loadURL come through here and share this effect.
std::vector<store::Channel*> MyDocument::watchedChannels() {
    const bool viewed = includeViewedFlag();
    setAnyTopicsSelected(myChannelMgr->anyTopicsSelected());
    // Channels and topics that their filters hide are never shown nor counted.
    return ChannelVisibility::visibleChannelsWithMessages(
        myChannelMgr->watchedChannelsWithMessages(viewed), viewed);
}

// Adds up the unviewed messages over the visible subscribed topics: 2 in one topic and 3 in
// another give 5. The setting that shows read messages may add channels to the list but not to the
// sum, since each message is tested itself.
std::int32_t MyDocument::numUnreadMessages() {
    std::int32_t count = 0;
    for (const auto* channel : watchedChannels()) {
        for (const auto* topic : ChannelVisibility::visibleSubscribedTopics(*channel)) {
            for (const auto* message : topic->messages()) {
                if (message->isUnviewed()) {
                    ++count;
                }
            }
        }
    }
    return count;
}

void MyDocument::adjustDockIcon() {
    // Without an application there is no icon, and the count is not worked out at all.
    if (mApplication != nullptr) {
        mApplication->setIconCount(numUnreadMessages());
    }
}

void MyDocument::setAnyTopicsSelected(bool any) {
    mAnyTopicsSelected = any;
    // With no topic selected no message can be on show, so the page is blanked, on each call and
    // not just when the flag changes.
    if (!any) {
        eraseWebView();
    }
}

void MyDocument::setAnyMessagesAvailable(bool any) {
    mAnyMessages = any;
    // Sent after mAnyMessages is set, since hideHeaderIcon() reads it. setAnyTopicsSelected does
    // not send this value, so the topics flag must already be current here.
    setWindowValue(platform::Value(hideHeaderIcon()), WindowValue::HideHeaderIcon);
    // Finding messages ends the effect of "-a"; running out of them again does not bring it back.
    if (any) {
        mAutoStop = false;
    }
    adjustDockIcon();
}

// The icon is shown in one case only: topics are selected but there are no messages.
bool MyDocument::hideHeaderIcon() const {
    return mAnyMessages || !mAnyTopicsSelected;
}

// --- navigation ---

void MyDocument::nextMessage() {
    mNavigation.next();
}

void MyDocument::firstPossibleMessage() {
    mNavigation.first();
}

void MyDocument::previousMessage() {
    mNavigation.previous();
}

void MyDocument::lastPossibleMessage() {
    mNavigation.last();
}

bool MyDocument::canGoBack() {
    return mNavigation.canGoBack();
}

bool MyDocument::canGoForward() {
    return mNavigation.canGoForward();
}

void MyDocument::setCanGoBack(bool canGoBack) {
    setWindowValue(platform::Value(canGoBack), WindowValue::CanGoBack);
}

void MyDocument::setCanGoForward(bool canGoForward) {
    setWindowValue(platform::Value(canGoForward), WindowValue::CanGoForward);
}

// Back and forward follow the browser's selection, while delete follows the current message; the
// two can differ, for example when just a topic is selected.
void MyDocument::updateButtons() {
    setCanGoBack(canGoBack());
    setCanGoForward(canGoForward());
    setWindowValue(platform::Value(mCurrentMessage != nullptr), WindowValue::CanDelete);
}

// --- pages ---

void MyDocument::setChannelValues(const std::string& mfgr) {
    const auto title = myChannelMgr->getInfoValueForMfgr(mfgr, store::ChannelKeys::kChannelTitle);
    // An unknown title becomes null, which clears the shown title and empties docTitleText, so
    // that the window title falls back to "Vantle".
    const platform::Value titleValue = title.value_or(platform::Value());
    setWindowValue(titleValue, WindowValue::ChannelTitle);
    docTitleText =
        titleValue.isNull() ? std::nullopt : std::optional<std::string>(textOf(titleValue));
    setWindowValue(
        myChannelMgr->getInfoValueForMfgr(mfgr, "channel_small_icon").value_or(platform::Value()),
        WindowValue::ChannelSmallIcon);
}

void MyDocument::loadMessage(store::Message* message) {
    if (message == nullptr) {
        return;
    }
    store::Topic* topic = message->topic();
    store::Channel* channel = topic != nullptr ? topic->channel() : nullptr;
    if (channel != nullptr) {
        setChannelValues(textOf(channel->valueForKey(store::ChannelKeys::kMfgr)));
    }
    // A message without a topic clears the title, so the one of the message before does not stay
    // on screen.
    setWindowValue(topic != nullptr ? topic->valueForKey(store::TopicKeys::kTopicTitle)
                                    : platform::Value(),
                   WindowValue::TopicTitle);
    // A message without a URL gives an empty text here, not a failure.
    const std::string url = doFieldSubs(textOf(message->valueForKey(store::MessageKeys::kMsgUrl)));
    // The message is current before its page starts to load: the page's script asks for its
    // id (page bridge).
    mCurrentMessage = message;
    window().loadURL(url);
    setWindowValue(platform::Value(true), WindowValue::CanDelete);
    // Called after the channel values are set, because it may build the window title from
    // docTitleText.
    updateWindow();
    markWindowEdited();
    adjustDockIcon();
}

void MyDocument::loadURL(const std::string& url) {
    const auto channels = watchedChannels();
    const int row = selectedRow(0);
    // The row of column 0 is used as an index into watchedChannels(), so the browser has to list
    // the channels in that same order. Without a selection the row is -1 and the titles stay as
    // they are; the upper bound covers a list that has shrunk since the last reload.
    if (row >= 0 && static_cast<std::size_t>(row) < channels.size()) {
        setChannelValues(textOf(
            channels[static_cast<std::size_t>(row)]->valueForKey(store::ChannelKeys::kMfgr)));
        setWindowValue(platform::Value(window().browserSelectedCellText(1)),
                       WindowValue::TopicTitle);
    }
    window().loadURL(url);
}

void MyDocument::eraseWebView() {
    window().loadURL("about:blank");
}

void MyDocument::clearTopArea() {
    for (const WindowValue key : {WindowValue::ChannelTitle, WindowValue::TopicTitle,
                                  WindowValue::OfferTitle, WindowValue::ChannelSmallIcon}) {
        setWindowValue(platform::Value(), key);
    }
}

void MyDocument::setWindowValue(const platform::Value& value, WindowValue key) {
    // Stored before the window is told, so windowValue() already gives the new value if it is
    // asked during the call. Values set while there is no window are kept here as well.
    mWindowValues.insert_or_assign(key, value);
    window().windowValueChanged(key, value);
}

platform::Value MyDocument::windowValue(WindowValue key) const {
    const auto found = mWindowValues.find(key);
    return found != mWindowValues.end() ? found->second : platform::Value();
}

void MyDocument::setFrameStatus(std::optional<std::string> status) {
    // The text goes through mLoadStatus because updateWindow asks it whether there is any status
    // text.
    mLoadStatus.setFrameText(std::move(status));
    window().setFrameStatus(mLoadStatus.frameText());
}

void MyDocument::setResourceStatus(std::optional<std::string> status) {
    mLoadStatus.setResourceText(std::move(status));
    window().setResourceStatus(mLoadStatus.resourceText());
}

void MyDocument::provisionalLoadStarted(const std::string& url) {
    // The counts start again before the new status is set, so resources of the page before are not
    // added to this load.
    mLoadStatus.restart();
    setFrameStatus("Loading...");
    // Kept so that updateWindow can write it to the URL line, now and on later updates.
    myUrl = url;
    updateWindow();
}

void MyDocument::titleReceived() {
    updateWindow();
}

void MyDocument::loadFinished() {
    // Cleared before updateWindow, which sets the plain title only when no status text is left.
    setFrameStatus(std::nullopt);
    updateWindow();
    window().setHistoryButtonsEnabled(window().webViewCanGoBack(), window().webViewCanGoForward());
}

void MyDocument::provisionalLoadFailed(const std::string& errorDescription) {
    // The error text takes the place of "Loading..." and stays until the next frame status is set.
    setFrameStatus(errorDescription);
    updateWindow();
}

void MyDocument::provisionalLoadStopped(const std::string& shownUrl) {
    setFrameStatus(std::nullopt);
    // An empty text means there is no page to go back to, and the URL line keeps the address of
    // the stopped load.
    if (!shownUrl.empty()) {
        myUrl = shownUrl;
    }
    updateWindow();
}

std::int32_t MyDocument::resourceIdentifierRequested() {
    return mLoadStatus.countRequest();
}

void MyDocument::resourceRequestWillBeSent() {
    updateResourceStatus();
}

void MyDocument::resourceFailed() {
    // Counted before the text is built, so that the status already includes this failure.
    mLoadStatus.countFailure();
    updateResourceStatus();
}

void MyDocument::resourceFinished() {
    mLoadStatus.countCompletion();
    updateResourceStatus();
}

void MyDocument::updateResourceStatus() {
    setResourceStatus(mLoadStatus.describeResources());
    // A channel title "News" gives "News Messages"; without a title it is "Vantle Messages".
    // updateWindow goes back to the plain title once no status text is left.
    setWindowTitle(docTitleText.value_or("Vantle") + " Messages");
}

void MyDocument::updateWindow() {
    // A window is made here only once the terms are accepted; before that, updates without a
    // window go to NoWindow.
    if (!mView && haveAcceptedLicensing()) {
        makeWindowControllers();
    }
    if (!mLoadStatus.anyText()) {
        setWindowTitle(docTitleText.value_or("Vantle"));
    }
    if (myUrl) {
        window().setURLText(*myUrl);
    }
    // After acceptance, every update brings a hidden window back, including those caused by the
    // progress of a page load.
    if (!window().isWindowVisible() && haveAcceptedLicensing()) {
        window().showWindow();
    }
    // Set on every update, even when nothing in the store has changed, so the mark does not prove
    // that there is something to save.
    markWindowEdited();
}

void MyDocument::orderOutWindow() {
    window().orderOutWindow();
}

// --- marking ---

void MyDocument::deleteMessage() {
    if (mCurrentMessage != nullptr) {
        mCurrentMessage->markDeleted();
        // Dropped before the reload, and needed below: a pointer that is still null after the step
        // shows that no new message was loaded.
        mCurrentMessage = nullptr;
    }
    eraseWebView();
    reloadChannelBrowser();
    clearTopArea();
    // The reload keeps the channel's row but leaves the topic column without a selection. The step
    // therefore takes the first topic of that channel and goes down to its first message.
    nextMessage();
    // No message was reached although some exist, for example because the channel kept its row but
    // has no rows below it. The search starts again from the first channel.
    if (mCurrentMessage == nullptr && mAnyMessages) {
        selectRow(0, 0);
        firstPossibleMessage();
    }
    updateButtons();
}

void MyDocument::clearMessagesReadStatus() {
    const platform::Date due = platform::Date::fromSecondsSince1970(kReferenceDateSince1970);
    // Goes through every topic of these channels, whether subscribed, visible or not, so a topic
    // chosen later starts out unread and due as well.
    for (auto* channel : myChannelMgr->channelsWithInfo()) {
        for (auto* topic : channel->topics()) {
            topic->setLastMessageCheck(due);
            for (auto* message : topic->messages()) {
                message->markAsUnviewed();
                message->setUnreadAtStartOfSession(true);
            }
        }
    }
    reloadChannelBrowser();
    nextMessage();
}

void MyDocument::showPreviouslyReadChanged(const platform::Value& newValue) {
    // The preference can change before the terms are accepted; loading then would show messages
    // too early, so the change is just logged. The start methods read the setting afresh through
    // testAutoLoad.
    if (!haveAcceptedLicensing()) {
        DebugLog("show_previously_read changed to %@ before the terms were accepted",
                 newValue.description());
        return;
    }
    eraseWebView();
    for (const WindowValue key : {WindowValue::ChannelTitle, WindowValue::TopicTitle,
                                  WindowValue::OfferTitle, WindowValue::TopicDescription}) {
        setWindowValue(platform::Value(""), key);
    }
    setWindowValue(platform::Value(), WindowValue::ChannelSmallIcon);
    // Loads again under the new setting and selects the first message that it lets through.
    testAutoLoad();
}

void MyDocument::togglePreviouslyViewed() {
    DebugLog("togglePreviouslyViewed");
}

void MyDocument::viewedClicked() {
    reloadChannelBrowser();
}

bool MyDocument::includeViewed() {
    return includeViewedFlag();
}

// --- notices and preferences ---

void MyDocument::checkForNewChannelsOrTopics() {
    const auto items = myChannelMgr->newChannelsAndTopics();
    // On an initial run the items are neither announced nor cleared, so they are left for a later
    // check.
    if (!initialRun() && !items.empty()) {
        std::string text = kNewChannelsIntro;
        bool anyLine = false;
        for (auto* item : items) {
            if (auto* channel = dynamic_cast<store::Channel*>(item)) {
                // Filtered items get no line. If all of them are filtered, anyLine stays false and
                // no alert appears with just the introduction.
                if (!channel->filtered()) {
                    text += "The " +
                            textOf(channel->valueForKey(store::ChannelKeys::kChannelTitle)) +
                            " Channel\n";
                    anyLine = true;
                }
            } else if (auto* topic = dynamic_cast<store::Topic*>(item)) {
                if (!topic->filtered()) {
                    const store::Channel* owner = topic->channel();
                    text += "The " + textOf(topic->valueForKey(store::TopicKeys::kTopicTitle)) +
                            " Topic in the " +
                            (owner != nullptr
                                 ? textOf(owner->valueForKey(store::ChannelKeys::kChannelTitle))
                                 : std::string()) +
                            " Channel\n";
                    anyLine = true;
                }
            }
        }
        if (anyLine) {
            window().showAlert("New Channels and Topics", text, "OK");
        }
        // Cleared whether or not an alert was shown, so an item that was filtered this time is not
        // announced by a later check.
        myChannelMgr->clearNewChannelsAndTopics();
    }
    noteDocumentChanged();
}

// True means that the preferences have closed by the time of return, so the caller must finish up;
// false means that they are still open and prefsAreClosing will follow. With no preferences to run
// the answer is true, or showPrefs would wait for a close that never comes.
bool MyDocument::runPrefsForMfgr(const std::optional<std::string>& mfgr, bool subscribeToChannel) {
    if (!mServices.runPrefs) {
        DebugLog("No preferences to show");
        return true;
    }
    return mServices.runPrefs(*this, mfgr, subscribeToChannel);
}

void MyDocument::showPrefs() {
    // One set of preferences at a time: a second call while they are open does nothing, even if it
    // names another manufacturer.
    if (mPrefsShowing) {
        return;
    }
    mPrefsShowing = true;
    const bool closed = runPrefsForMfgr(mMfgrToShowInPrefs, mSubscribeToInitialMfgr);
    // The flag is tested again because the preferences may already have been finished through
    // prefsAreClosing while they ran.
    if (closed && mPrefsShowing) {
        prefsDidClose();
    }
}

void MyDocument::showPrefsAuto() {
    // The timer has just fired, so its id no longer stands for anything pending.
    mAutoPrefsTimer.reset();
    if (!mAnyTopicsSelected) {
        showPrefs();
    }
}

void MyDocument::showPrefsForMfgr(const std::string& mfgr) {
    mMfgrToShowInPrefs = mfgr;
    showPrefs();
    // The manufacturer holds for this opening only; the next showPrefs starts without one.
    mMfgrToShowInPrefs.reset();
}

std::vector<store::Channel*> MyDocument::prefsChannels() {
    return myChannelMgr->channelsWithInfo();
}

void MyDocument::prefsAreClosing() {
    // The preferences are still on screen; finish once they are gone (at once without a loop).
    if (mPrefsShowing && !scheduleTimer(0.0, &MyDocument::finishPrefsIfShowing)) {
        finishPrefsIfShowing();
    }
}

// Tests the flag once more, since showPrefs may have finished the preferences between scheduling
// and firing. Together with the test there, this makes prefsDidClose run once per opening.
void MyDocument::finishPrefsIfShowing() {
    if (mPrefsShowing) {
        prefsDidClose();
    }
}

void MyDocument::prefsDidClose() {
    mPrefsShowing = false;
    // Read by canCloseDocument, which then has the application schedule itself again.
    mPrefsChanged = true;
    reloadChannelBrowser();
    testAutoLoad();
    // Tells the user that no topic is selected after the preferences have closed, so there is
    // nothing to show.
    if (!mAnyTopicsSelected) {
        window().beep();
    }
}

// --- record files ---

store::Message* MyDocument::addMessage(const platform::Dictionary& message,
                                       const std::string& forChannel) {
    return myChannelMgr->addMessage(message, forChannel);
}

void MyDocument::clearAllFilterCaches() {
    myChannelMgr->clearAllFilterCaches();
}

void MyDocument::automaticallyProcessRegRecs() {
    if (mServices.processRegRecs) {
        mServices.processRegRecs(*this);
    }
}

bool MyDocument::saveRecords() {
    return saveStore();
}

bool MyDocument::saveStore() {
    // False stands for a refusal as well as for a failed write. Nothing is written without an
    // application, before the terms are accepted, or after canCloseDocument has done the last
    // save.
    if (mApplication == nullptr || !haveAcceptedLicensing() || mClosed) {
        return false;
    }
    if (!fileURL()) {
        platform::Log::write("The message store has no file to be saved to");
        return false;
    }
    noteDocumentChanged();
    if (const auto error = saveToURL(*fileURL())) {
        platform::Log::write("The message store could not be saved to " + fileURL()->string() +
                             ": " + error->reason);
        return false;
    }
    // Reached only after a successful write; a failed one leaves the change noted, so the document
    // still counts as edited.
    clearChangeCount();
    return true;
}

// --- closing ---

bool MyDocument::canCloseDocument() {
    // A repeated close is agreed to without saving or closing the window again.
    if (mClosed) {
        return true;
    }
    // Set before the window is touched, so a close request that arrives while it commits or closes
    // ends at the test above.
    mClosed = true;
    if (mApplication != nullptr && haveAcceptedLicensing()) {
        if (mPrefsChanged) {
            mApplication->selfSchedule();
        }
        // Text still being typed has to reach the store before the save below, or it would be
        // lost.
        window().commitEditing();
        noteDocumentChanged();
        if (!fileURL()) {
            platform::Log::write("The message store has no file to be saved to");
        } else if (const auto error = saveToURL(*fileURL())) {
            platform::Log::write("The message store could not be saved to " + fileURL()->string() +
                                 ": " + error->reason);
        }
        // Cleared even when the save failed, unlike in saveStore: the failure is logged and the
        // close goes ahead.
        clearChangeCount();
    } else {
        // Without accepted terms or an application nothing is saved, and the changes made so far,
        // such as a new user id, are dropped.
        clearChangeCount();
    }
    window().closeWindow();
    return true;
}

// Closing the window ends the program. Nothing is saved here; that is done by canCloseDocument.
bool MyDocument::windowShouldClose() {
    window().terminateProgram();
    return true;
}

// --- developer menu ---

store::RegRecord* MyDocument::makeTestRegRecord() {
    auto* record =
        managedObjectContext().insertNew<store::RegRecord>(store::RegRecordKeys::kEntity);
    if (record != nullptr) {
        record->setRecordFromString(kTestRecordString);
    }
    return record;
}

void MyDocument::runRecordAdder() {
    if (mRecordAdderShowing) {
        return;
    }
    // Set before the sheet is shown, so that closeAddedRecord works even if an action is called
    // while the sheet is opening.
    mRecordAdderShowing = true;
    window().showRecordAdder(kRecordAdderString,
                             MessageWindowView::RecordAdderActions{
                                 [this](const std::string& entered) { saveAddedRecord(entered); },
                                 [this] { closeAddedRecord(); },
                             });
}

void MyDocument::saveAddedRecord(const std::string& recordString) {
    DebugLog("The entered record string is %@", recordString);
    // The adder adds the record it was given; an empty text adds nothing.
    if (!recordString.empty()) {
        if (auto* record =
                managedObjectContext().insertNew<store::RegRecord>(store::RegRecordKeys::kEntity)) {
            record->setRecordFromString(recordString);
        }
    }
    // Runs for an empty text too, so saving clears the caches whether or not a record was added.
    clearAllFilterCaches();
    closeAddedRecord();
}

void MyDocument::closeAddedRecord() {
    if (!mRecordAdderShowing) {
        return;
    }
    // Lowered before the sheet is closed: if closing it calls back into this method, the second
    // call ends at the test above.
    mRecordAdderShowing = false;
    window().closeRecordAdder();
}

// --- window actions ---

void MyDocument::print() {
    window().printWebView();
}

void MyDocument::openBrowserDrawer() {
    window().openDrawer();
}

void MyDocument::closeBrowserDrawer() {
    window().closeDrawer();
}

void MyDocument::toggleBrowswerDrawer() {
    const auto state = window().drawerState();
    // A drawer on its way open counts as open, so a second toggle during the movement turns it
    // back.
    if (state == MessageWindowView::DrawerState::Open ||
        state == MessageWindowView::DrawerState::Opening) {
        window().closeDrawer();
    } else {
        window().openDrawer();
    }
}

} // namespace client
