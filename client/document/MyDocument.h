#pragma once

#include "client/document/DocumentServices.h"
#include "core/channelservice/ChannelMgr.h"
#include "core/channelservice/ChannelServiceDocument.h"
#include "core/store/DocPrefs.h"
#include "core/store/PersistentDocument.h"
#include "platform/ProcessInfo.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class DocumentOpenDelegate;
namespace store {
class Message;
}

// The message document: the one store of the client, its preferences and the state of its
// window. This file holds its creation; the window's behaviour builds on it.
class MyDocument : public store::PersistentDocument, public ChannelServiceDocument {
public:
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

    store::DocPrefs& prefs() { return *myPrefs; }
    ChannelMgr& channelMgr() { return *myChannelMgr; }
    // The user identifier ("usid"), made and stored on first use.
    std::string userUuid() override;

    store::ManagedObjectContext& managedObjectContext() override {
        return store::PersistentDocument::managedObjectContext();
    }
    bool useTestServer() const override { return mUseTestServer; }
    std::optional<std::string> downloadSourceMfgr() const override { return mOriginalDownloadMfgr; }
    bool quitOnNoMessages() const { return mQuitIfNoNewMessages; }
    bool autoStop() const { return mAutoStop; }
    const std::optional<std::string>& originalDownloadMfgr() const { return mOriginalDownloadMfgr; }
    store::Message* currentMessage() const { return mCurrentMessage; }

    // Start-up calls into the window; the window's behaviour fills them in.
    virtual void licensingPreFlight() {}
    virtual void updateWindow() {}
    virtual void orderOutWindow() {}

protected:
    // The reaction to a change of "show_previously_read" (new value given).
    virtual void showPreviouslyReadChanged(const platform::Value& /*newValue*/) {}

    bool mQuitIfNoNewMessages = false;
    bool mAutoStop = false;
    bool mUseTestServer = false;
    bool mPrefsChanged = true;
    bool mHaveAcceptedLicensing = false;
    bool mInitialRun = false;
    bool mSubscribeToInitialMfgr = false;
    store::Message* mCurrentMessage = nullptr;
    std::optional<std::string> mMfgrToShowInPrefs;
    std::optional<std::string> mOriginalDownloadMfgr;
    DocumentServices mServices;
    std::unique_ptr<ChannelMgr> myChannelMgr;
    std::unique_ptr<store::DocPrefs> myPrefs;

private:
    void readFlags(const platform::ProcessInfo& process);
};
