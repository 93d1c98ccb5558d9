#pragma once

#include "client/app/AppController.h"
#include "client/document/DocumentServices.h"
#include "core/store/StoreLock.h"
#include "platform/ChildProcess.h"
#include "platform/EventLoop.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemLayout.h"
#include "platform/UserFolders.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Workspace;
}
namespace records {
class RegRecDocController;
}

namespace client {

class IconBadger;
class MessageWindow;
class MyDocument;
class PageBridge;
class SoundPlayer;
class SupportFolderWatcher;

// The vantle program put together: the application delegate, the message document with its
// window, its timers on the Qt event loop, the sound player, and the files named on the
// command line. Made after the application object; tests make one in-process.
class ClientProgram {
public:
    struct Options {
        platform::ProcessInfo process;
        platform::UserFolders folders;
        platform::SystemLayout layout;
        // The client's application folder; the running program's when absent.
        std::optional<std::filesystem::path> bundlePath;
        // Runs the launch-agent loader; child processes when null.
        std::shared_ptr<platform::ProcessLauncher> loaderLauncher;
        // Runs the desktop's sound player; child processes when null.
        std::shared_ptr<platform::ProcessLauncher> soundLauncher;
        // Ends the program; the application object's terminate when empty.
        std::function<void()> terminate;
        // Opens clicked links of message pages; the desktop's when null.
        std::shared_ptr<platform::Workspace> workspace;
        // Runs the preferences; the preferences dialog, modally, when empty.
        DocumentServices::PrefsRunner runPrefs;
        // The user's languages for the localised texts, most preferred first; the system
        // locale's (QLocale::uiLanguages) when absent.
        std::optional<std::vector<std::string>> languages;
        // The store's lock when the program entry took it already; the opening takes it
        // otherwise.
        std::optional<store::StoreLock> storeLock{};
    };

    explicit ClientProgram(Options options);
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    // Registers the transformers, opens (or creates) the store and its window, then opens the
    // files named on the command line. False when the store cannot be opened.
    bool start();
    // The event loop has ended: the document closes (saving the store after acceptance).
    // Runs once; later calls do nothing.
    void finish();

    // application:openFile: a registration record file is read into the open document by a
    // record document of its own; any other file is only logged. Always handled.
    bool openFile(const std::filesystem::path& path);
    bool openFiles(const std::vector<std::filesystem::path>& paths);
    // The paths among the arguments: every argument after the program path that is not a
    // flag (flags start with "-").
    static std::vector<std::filesystem::path>
    filesFromArguments(const std::vector<std::string>& arguments);

    // A request handed over by a later start (HandOffRequest's message): its record files are
    // read as files named at start-up are, or the launcher's check runs; then the window is
    // raised. The later start's flags never reach here, so it cannot make this one quit.
    void takeHandOff(const std::vector<std::string>& message);
    // The session manager asks for the data to be saved (the session may still go on): the
    // store is saved when the terms were accepted.
    bool commitData();
    // What the program entry answers when start() failed.
    const std::string& startFailure() const { return controller_->openFailure(); }

    // The dock badge count (the document's unread messages).
    void setIconCount(std::int32_t count);
    std::int32_t iconCount() const;
    // The software-update framework's notice before an update is installed: the message
    // being read is marked unread again, so it shows as new after the restart.
    void updaterWillInstallUpdate();

    AppController& appController() { return *controller_; }
    MyDocument* document() const;
    MessageWindow* window() const { return window_; }
    // Record documents read and not yet closed (each closes itself a second after reading).
    std::size_t openRecordDocuments() const;

private:
    class BridgeHost;
    class PrefsAccess;

    std::filesystem::path bundlePath() const;
    std::unique_ptr<MyDocument> makeDocument();
    void openFileQuietly(const std::filesystem::path& path);

    Options options_;
    std::shared_ptr<platform::EventLoop> eventLoop_;
    std::unique_ptr<SoundPlayer> soundPlayer_;
    std::unique_ptr<IconBadger> badger_;
    std::unique_ptr<BridgeHost> bridgeHost_;
    std::unique_ptr<PageBridge> pageBridge_;
    std::shared_ptr<platform::Workspace> workspace_;
    std::unique_ptr<records::RegRecDocController> recordFiles_;
    std::unique_ptr<SupportFolderWatcher> supportFolderWatcher_;
    std::unique_ptr<AppController> controller_;
    MessageWindow* window_ = nullptr;
    bool finished_ = false;
};

// The program entry: the application object, the program, the event loop. Answers 0 when
// the loop ends, 1 when the store could not be opened.
int VantleMain(int argc, char** argv);

} // namespace client
