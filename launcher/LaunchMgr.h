#pragma once

#include "client/document/MyDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "launcher/HvIdleTimer.h"
#include "platform/EventLoop.h"
#include "platform/IdleTimeSource.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemLayout.h"
#include "platform/UserFolders.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace launcher {

class LauncherApplication;
class LauncherView;
class RunningClient;

// The launcher's application delegate: opens the client's store without showing it and
// never saves it, synchronises it with the channel server as the client does, and, when a
// subscribed topic has an unread message, waits for the user to be active and then idle
// before it launches the client. Otherwise the program ends at once.
class LaunchMgr : public filter::HeaderMgrProvider {
public:
    using DocumentFactory = std::function<std::unique_ptr<client::MyDocument>()>;

    struct Environment {
        platform::UserFolders folders;
        platform::SystemLayout layout;
        platform::ProcessInfo process;
        // Makes the store document; a MyDocument with the program's services when empty.
        DocumentFactory makeDocument;
        // The launcher's own application folder; the running program's when empty.
        std::optional<std::filesystem::path> bundlePath;
    };

    // What the launcher acts through; all outlive the delegate. The view may be null.
    struct Collaborators {
        platform::EventLoop& loop;
        platform::IdleTimeSource& idleTime;
        platform::Workspace& workspace;
        LauncherApplication& application;
        LauncherView* view = nullptr;
        // The client running on the store, if any; none is asked when null.
        RunningClient* runningClient = nullptr;
    };

    // Idle units of the wait before the client is launched.
    static constexpr std::int32_t kIdleDelay = 20;

    // init: becomes the process's header supplier.
    LaunchMgr(Environment environment, Collaborators collaborators);
    ~LaunchMgr() override;
    LaunchMgr(const LaunchMgr&) = delete;
    LaunchMgr& operator=(const LaunchMgr&) = delete;

    // The decision; with news, the idle wait, else the end of the program. When a client
    // has the store open, no other is started: the running one is asked to check for new
    // messages and show itself, and the program ends.
    void applicationDidFinishLaunching();
    // Hands the check to the client that has the store open; answers whether one has it
    // (also one that does not answer, which must not get a second client beside it).
    bool handToRunningClient();
    // Only LaunchMgrTest calls it; the idle timer's target is launchVantleFromTimer.
    void launchVantle();
    void launchVantleFromTimer(HvIdleTimer& timer);
    // Launches the client found from the launcher's own folder, then ends the program.
    void launchMainApp();
    // Opens the store, synchronises, and answers whether a subscribed topic has an unviewed
    // message. The store file is only read.
    bool shouldStart();
    // Application Support + folderName, created when missing; absent when that fails.
    std::optional<std::filesystem::path>
    insureSupportDirectoryExists(const std::string& folderName) const;
    void logToText(const std::string& text);

    client::MyDocument* doc() const { return myDocument.get(); }
    filter::HeaderMgr* getHeaderMgr() override { return mHeaderMgr.get(); }
    HvIdleTimer* idleTimer() const { return myIdleTimer.get(); }

    // The client's application folder for the launcher's: the text before the first
    // "/Contents" path component. Absent when there is none.
    static std::optional<std::filesystem::path>
    clientBundlePath(const std::filesystem::path& launcherBundlePath);

    std::string description() const;

private:
    std::unique_ptr<client::MyDocument> openStore(const std::filesystem::path& url) const;

    Environment environment_;
    Collaborators collaborators_;
    std::unique_ptr<client::MyDocument> myDocument;
    std::unique_ptr<filter::HeaderMgr> mHeaderMgr;
    std::unique_ptr<HvIdleTimer> myIdleTimer;
    bool mQuitOnLaunchVantle = true;
};

} // namespace launcher
