#pragma once

#include "client/document/DocumentApplication.h"
#include "client/document/DocumentOpenDelegate.h"
#include "client/document/MyDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/StoreLock.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemLayout.h"
#include "platform/UserFolders.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace client {

// The client's application delegate: opens (or first creates) the one message store in the
// support folder, completes the opening of its document, and supplies the filter headers.
class AppController : public filter::HeaderMgrProvider,
                      public DocumentOpenDelegate,
                      public DocumentApplication {
public:
    using DocumentFactory = std::function<std::unique_ptr<MyDocument>()>;
    // Paints the dock badge with the number of unread messages.
    using IconBadger = std::function<void(std::int32_t count)>;

    struct Environment {
        platform::UserFolders folders;
        platform::SystemLayout layout;
        platform::ProcessInfo process;
        // Makes the program's document class; a plain MyDocument when empty.
        DocumentFactory makeDocument;
        // Runs the launch-agent loader; child processes of this system when empty.
        std::shared_ptr<platform::ProcessLauncher> processLauncher;
        // The client's application folder; the running program's when empty.
        std::optional<std::filesystem::path> bundlePath;
        // The store's lock, when the program took it before the store was opened; taken by
        // the opening otherwise.
        std::optional<store::StoreLock> storeLock{};
    };

    explicit AppController(Environment environment);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Once per process: registers "TopicPredicateTranformer", which only StartupTest looks up.
    static void initialize();

    void applicationDidFinishLaunching();
    bool applicationShouldOpenUntitledFile();
    // Opens the store at support folder + "vantle.xml"; a missing or unreadable file gives a
    // new, empty store saved there at once (an unreadable one is set aside first). The store
    // is locked first, so that no other program saves over it while this one has it open.
    // False when the support folder cannot be found or made, another program holds the
    // store, or the new store cannot be saved; openFailure() then says why.
    bool applicationOpenUntitledFile();
    const std::string& openFailure() const { return openFailure_; }
    // The text shown when another program holds the store.
    static std::string storeInUseText(const std::filesystem::path& store,
                                      std::optional<pid_t> holder);
    bool finishOpenFile(MyDocument& document, const std::filesystem::path& url) override;
    // Re-creates the document for a known file (the debug-store rule applies).
    bool openDocumentForURL(const std::filesystem::path& url);

    // Application Support + folderName, created when missing; absent when that fails.
    std::optional<std::filesystem::path>
    insureSupportDirectoryExists(const std::string& folderName) const;

    // Writes and loads the launch agent for the document's smallest check interval; does
    // nothing while the document's autoStop is set.
    void selfSchedule() override;
    // Forwards the count to the badge painter; nothing without one.
    void setIconCount(std::int32_t count) override;
    void setIconBadger(IconBadger badger) { myIconBadger = std::move(badger); }

    MyDocument* doc() const { return mMainDoc; }
    filter::HeaderMgr* getHeaderMgr() override { return mHeaderMgr.get(); }

    std::string description() const;

private:
    std::unique_ptr<MyDocument> makeDocument() const;

    Environment environment_;
    std::unique_ptr<MyDocument> ownedDocument_;
    MyDocument* mMainDoc = nullptr;
    std::unique_ptr<filter::HeaderMgr> mHeaderMgr;
    IconBadger myIconBadger;
    std::string openFailure_;
};

} // namespace client
