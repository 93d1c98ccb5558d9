#pragma once

#include "client/document/BrowserDocument.h"
#include "client/document/DocumentServices.h"
#include "client/document/MessageNavigation.h"
#include "client/document/MessageWindowView.h"
#include "client/document/PageLoadStatus.h"
#include "client/document/PrefsDocument.h"
#include "client/document/TermsOfUseFlow.h"
#include "client/document/WindowValue.h"
#include "core/channelservice/ChannelMgr.h"
#include "core/channelservice/ChannelServiceDocument.h"
#include "core/records/RegRecDocHost.h"
#include "core/store/DocPrefs.h"
#include "core/store/LocStrings.h"
#include "core/store/PersistentDocument.h"
#include "platform/EventLoop.h"
#include "platform/ProcessInfo.h"
#include "platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {
class Message;
class RegRecord;
} // namespace store

namespace client {

class DocumentApplication;
class DocumentOpenDelegate;

// The message document: the one store of the client, its preferences and the behaviour of its
// message window (terms of use, automatic load, navigation, page loading, marking, notices,
// closing). The window itself is a MessageWindowView; the document works without one. The
// navigation (MessageNavigation), the page load's status (PageLoadStatus) and the terms of use
// (TermsOfUseFlow) are parts of their own that the document's operations hand on to.
class MyDocument : public store::PersistentDocument,
                   public channelservice::ChannelServiceDocument,
                   public BrowserDocument,
                   public PrefsDocument,
                   public records::RegRecDocHost,
                   private TermsOfUseFlow::Host {
public:
    // The process-wide first-automatic-load flag: the sound plays on the first load only.
    static bool firstAutoLoad();
    // Sets the flag back as at process start (for a new session in the same process: tests).
    static void resetFirstAutoLoad();

    // A new document: flags from the process arguments, then the channel service client and
    // the preference access.
    explicit MyDocument(DocumentServices services);
    // With the running program's services.
    explicit MyDocument(const platform::ProcessInfo& process);
    ~MyDocument() override;

    // Re-creation for a known file. A contents URL whose name is not "vantle.xml" has the first
    // "vantle_debug.xml" in both URLs replaced by "vantle.xml"; the store is read from the
    // contents URL and the delegate then completes the opening with the document URL. An
    // error means the store could not be read (and the delegate was not called).
    std::optional<store::StoreError> initForURL(const std::filesystem::path& documentURL,
                                                const std::filesystem::path& contentsURL,
                                                const std::string& typeName,
                                                DocumentOpenDelegate* delegate);
    // The URLs initForURL reads from, after the debug-store rule.
    static std::pair<std::filesystem::path, std::filesystem::path>
    debugStoreURLs(const std::filesystem::path& documentURL,
                   const std::filesystem::path& contentsURL);

    // The application delegate when it is the client's AppController; null otherwise (then
    // the store is never saved on close, and no badge or schedule is written).
    void setApplication(DocumentApplication* application) { mApplication = application; }
    DocumentApplication* application() const { return mApplication; }
    // The message window; null until the pre-flight makes it, or when there is none.
    MessageWindowView* view() const { return mView.get(); }
    // A file URL for a local path, with the bytes a URL path may not hold percent-escaped.
    static std::string fileURLForPath(const std::filesystem::path& path);
    // Makes the message window when it does not exist yet.
    void makeWindowControllers();

    store::DocPrefs& prefs() override { return *myPrefs; }
    channelservice::ChannelMgr& channelMgr() { return *myChannelMgr; }
    // The user identifier ("usid"), made and stored on first use.
    std::string userUuid() override;

    store::ManagedObjectContext& managedObjectContext() override {
        return store::PersistentDocument::managedObjectContext();
    }
    bool useTestServer() const override { return mUseTestServer; }
    std::optional<std::string> downloadSourceMfgr() const override { return mOriginalDownloadMfgr; }
    bool quitOnNoMessages() const { return mQuitIfNoNewMessages; }
    bool autoStop() const { return mAutoStop; }
    bool prefsChanged() const { return mPrefsChanged; }
    bool haveAcceptedLicensing() const { return mTerms->accepted(); }
    bool initialRun() const { return mTerms->initialRun(); }
    const std::optional<std::string>& originalDownloadMfgr() const { return mOriginalDownloadMfgr; }
    const std::optional<std::string>& mfgrToShowInPrefs() const { return mMfgrToShowInPrefs; }
    bool subscribeToInitialMfgr() const { return mSubscribeToInitialMfgr; }
    store::Message* currentMessage() const { return mCurrentMessage; }
    // The current message's "msg_id"; absent without one.
    std::optional<std::string> currentMessageID() const;
    // Every registration record of the store.
    std::vector<store::RegRecord*> regRecords();
    store::LocStrings& locStrings();
    // Hook for field substitution in message URLs: the text unchanged.
    std::string doFieldSubs(const std::string& text) const { return text; }
    // Logs the number of stored channels and answers it.
    std::size_t countPersistentChannels();
    // Unknown keys asked of the document: logged, null.
    platform::Value valueForUndefinedKey(const std::string& key) const;

    // --- terms of use ---
    // Runs once after the store is opened: the welcome panel on a first run, else the start.
    virtual void licensingPreFlight();
    void showWelcome();
    // The welcome panel's accept and refuse buttons; each ends the panel (didEndSheet).
    void closeWelcome();
    void rejectWelcome();
    void showLicense();
    void hideLicense();
    // The end of the welcome panel: refusal stores "0" and ends the program; acceptance
    // registers the user and starts the document.
    void didEndSheet();

    // --- loading, checking and counting ---
    void testAutoLoad();
    void checkForNewMessages();
    void stopMessageIndicator();
    void reloadChannelBrowser() override;
    std::vector<store::Channel*> watchedChannels() override;
    std::int32_t numUnreadMessages();
    void adjustDockIcon();
    void setAnyTopicsSelected(bool any);
    bool anyTopicsSelected() const { return mAnyTopicsSelected; }
    void setAnyMessagesAvailable(bool any);
    bool anyMessagesAvailable() const { return mAnyMessages; }
    bool hideHeaderIcon() const;

    // --- navigation ---
    void nextMessage();
    void previousMessage();
    void firstPossibleMessage() override;
    void lastPossibleMessage();
    bool canGoBack() override;
    bool canGoForward();
    void setCanGoBack(bool canGoBack) override;
    void setCanGoForward(bool canGoForward);
    void updateButtons() override;

    // --- pages ---
    void loadMessage(store::Message* message) override;
    // Loads a page for the selected channel and topic without changing the current message.
    void loadURL(const std::string& url);
    void eraseWebView();
    void clearTopArea();
    void setWindowValue(const platform::Value& value, WindowValue key) override;
    // A window value; null when unset.
    platform::Value windowValue(WindowValue key) const;
    // The web view's page load and resource load reports.
    void provisionalLoadStarted(const std::string& url);
    void titleReceived();
    void loadFinished();
    void provisionalLoadFailed(const std::string& errorDescription);
    // The load was stopped before it brought a page (a navigation that the policy sent
    // elsewhere, or one cancelled): nothing is loading any more and the page shown, at
    // shownUrl, stays.
    void provisionalLoadStopped(const std::string& shownUrl);
    // Answers the identifier of a new resource (the current count), then counts it.
    std::int32_t resourceIdentifierRequested();
    void resourceRequestWillBeSent();
    void resourceFailed();
    void resourceFinished();
    void updateResourceStatus();
    virtual void updateWindow();
    virtual void orderOutWindow();

    // --- marking ---
    void deleteMessage();
    void clearMessagesReadStatus();
    void togglePreviouslyViewed();
    void viewedClicked();
    bool includeViewed() override;

    // --- notices and preferences ---
    void checkForNewChannelsOrTopics() override;
    void showPrefs();
    void showPrefsAuto();
    void showPrefsForMfgr(const std::string& mfgr);
    // Told by the preferences when they close; finishes a showing that did not return.
    void prefsAreClosing() override;
    // The channels the preferences list: every channel with its server information.
    std::vector<store::Channel*> prefsChannels() override;
    // What follows the preferences' closing: the browser reloads and the automatic load runs.
    void prefsDidClose();

    // --- record files (what the record file reader needs) ---
    store::Message* addMessage(const platform::Dictionary& message,
                               const std::string& forChannel) override;
    void clearAllFilterCaches() override;
    // Records are made only in the client, whose application is the AppController.
    bool isClientApplication() const override { return mApplication != nullptr; }
    // Reads the record files waiting in the support folder.
    virtual void automaticallyProcessRegRecs();
    // Saves the store right after a batch of record files was read, when the program is the
    // client and the terms were accepted; answers whether it was saved.
    bool saveRecords() override;

    // Saves the store now without closing (after record files, or when the session manager
    // asks the program to commit its data): only in the client after the terms were
    // accepted. Answers whether it was saved.
    bool saveStore();
    // A request handed over by a later start: the "-s" rule no longer ends the program, since
    // someone has asked for its window.
    void keepRunning() { mQuitIfNoNewMessages = false; }

    // --- closing ---
    // The document is closing (also for every document when the program ends). Answers
    // whether the close may go on: always. Saves the store when the application is the
    // client's and the terms were accepted.
    bool canCloseDocument();
    // Closing the message window ends the program.
    bool windowShouldClose();

    // --- developer menu ---
    store::RegRecord* makeTestRegRecord();
    void runRecordAdder();
    void saveAddedRecord(const std::string& recordString);
    void closeAddedRecord();

    // --- window actions ---
    void print();
    void printDocument() { print(); }
    void openBrowserDrawer();
    void closeBrowserDrawer();
    void toggleBrowswerDrawer();

    // --- window values kept by the document ---
    const std::optional<std::string>& url() const { return myUrl; }
    void setURL(const std::string& url) override { myUrl = url; }
    const std::optional<std::string>& docTitle() const { return docTitleText; }
    void setDocTitle(std::optional<std::string> title) { docTitleText = std::move(title); }
    const std::optional<std::string>& frameStatus() const { return mLoadStatus.frameText(); }
    void setFrameStatus(std::optional<std::string> status);
    const std::optional<std::string>& resourceStatus() const { return mLoadStatus.resourceText(); }
    void setResourceStatus(std::optional<std::string> status);
    void setURLToLoad(std::optional<std::string> url) { URLToLoad = std::move(url); }

protected:
    // The reaction to a change of "show_previously_read" (new value given).
    virtual void showPreviouslyReadChanged(const platform::Value& newValue);
    // Runs the preferences through the services' runner; answers whether they are closed on
    // return (true also when there is no runner).
    virtual bool runPrefsForMfgr(const std::optional<std::string>& mfgr, bool subscribeToChannel);

    bool mQuitIfNoNewMessages = false;
    bool mAutoStop = false;
    bool mUseTestServer = false;
    bool mPrefsChanged = true;
    bool mSubscribeToInitialMfgr = false;
    bool mAnyTopicsSelected = false;
    bool mAnyMessages = false;
    store::Message* mCurrentMessage = nullptr;
    std::optional<std::string> mMfgrToShowInPrefs;
    std::optional<std::string> mOriginalDownloadMfgr;
    DocumentServices mServices;
    std::unique_ptr<channelservice::ChannelMgr> myChannelMgr;
    std::unique_ptr<store::DocPrefs> myPrefs;

private:
    void readFlags(const platform::ProcessInfo& process);
    // --- TermsOfUseFlow::Host ---
    WindowPanelsView& termsPanels() override { return window(); }
    WindowFrameView& termsFrame() override { return window(); }
    void setTermsVisible(bool visible) override;
    void startWithAcceptedTerms() override;
    void startAfterAcceptance() override;
    // The window, or a stand-in that does nothing when there is none.
    MessageWindowView& window() const;
    void finishPrefsIfShowing();
    // Schedules a one-shot timer that the document cancels when it goes; none without a loop.
    std::optional<platform::EventLoop::TimerId> scheduleTimer(double seconds,
                                                              void (MyDocument::*action)());
    bool includeViewedFlag() const;
    int selectedRow(int column) const;
    void selectRow(int row, int column);
    void sendBrowserAction();
    // Sets the channel values of the top area for a manufacturer's channel.
    void setChannelValues(const std::string& mfgr);
    void setWindowTitle(const std::string& title);
    void markWindowEdited();
    void noteDocumentChanged();

    std::unique_ptr<MessageWindowView> mView;
    DocumentApplication* mApplication = nullptr;
    std::unique_ptr<store::LocStrings> myLocStrings;
    std::map<WindowValue, platform::Value> mWindowValues;
    std::optional<std::string> docTitleText;
    std::optional<std::string> myUrl;
    std::optional<std::string> URLToLoad;
    std::optional<platform::EventLoop::TimerId> mAutoPrefsTimer;
    std::set<platform::EventLoop::TimerId> mTimers;
    // Made with the preferences, in the constructor.
    std::unique_ptr<TermsOfUseFlow> mTerms;
    MessageNavigation mNavigation{[this]() -> MessageBrowserView& { return window(); }};
    PageLoadStatus mLoadStatus;
    bool mPrefsShowing = false;
    bool mRecordAdderShowing = false;
    bool mClosed = false;
};

} // namespace client
