#include "client/app/qt/ClientProgram.h"

#include "client/app/SoundPlayer.h"
#include "client/app/qt/IconBadger.h"
#include "client/app/qt/JS4VantleHost.h"
#include "client/app/qt/MessageWindow.h"
#include "client/app/qt/MessageWindowPage.h"
#include "client/app/qt/PageBridge.h"
#include "client/app/qt/PageWindow.h"
#include "client/app/qt/PreferencesDialog.h"
#include "client/app/qt/SupportFolderWatcher.h"
#include "client/app/qt/VantleApp.h"
#include "client/document/DocumentServices.h"
#include "client/document/HandOffRequest.h"
#include "client/document/MyDocument.h"
#include "client/document/PrefsController.h"
#include "client/document/PrefsDocument.h"
#include "core/records/RegRecDoc.h"
#include "core/records/RegRecDocController.h"
#include "core/store/Message.h"
#include "core/store/StoreLocation.h"
#include "platform/Bundle.h"
#include "platform/DebugLog.h"
#include "platform/LinuxWorkspace.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/qt/InstanceChannel.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtUserLanguages.h"
#include "platform/qt/TerminationSignals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMetaObject>
#include <QSessionManager>
#include <QThread>
#include <chrono>
#include <set>
#include <sstream>

using records::RegRecDoc;
using records::RegRecDocController;
using records::RegRecDocHost;

namespace client {

namespace {

std::string joined(const std::vector<std::filesystem::path>& paths) {
    std::ostringstream out;
    out << "(";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out << (i ? ", " : "") << '"' << paths[i].string() << '"';
    }
    out << ")";
    return out.str();
}

} // namespace

// What message pages reach through "external": the document's current message and
// preferences, and the bundle's information.
class ClientProgram::BridgeHost final : public JS4VantleHost {
public:
    explicit BridgeHost(ClientProgram& program) : program_(program) {}

    std::optional<std::string> currentMessageID() override {
        MyDocument* doc = program_.document();
        return doc != nullptr ? doc->currentMessageID() : std::nullopt;
    }
    void showPrefsForMfgr(const std::string& mfgr) override {
        if (MyDocument* doc = program_.document()) {
            doc->showPrefsForMfgr(mfgr);
        }
    }
    platform::Dictionary appInfo() override {
        return platform::Bundle(program_.bundlePath()).infoDictionary();
    }

private:
    ClientProgram& program_;
};

ClientProgram::ClientProgram(Options options)
    : options_(std::move(options)), eventLoop_(std::make_shared<platform::QtEventLoop>()) {
    soundPlayer_ = std::make_unique<SoundPlayer>(
        platform::Bundle(bundlePath()).resourcePath(), options_.soundLauncher, [] {
            // Called from the player's thread too: the beep runs on the main thread.
            QMetaObject::invokeMethod(
                QApplication::instance(), [] { QApplication::beep(); }, Qt::QueuedConnection);
        });
    AppController::Environment environment{options_.folders,
                                           options_.layout,
                                           options_.process,
                                           [this] { return makeDocument(); },
                                           options_.loaderLauncher,
                                           options_.bundlePath,
                                           std::move(options_.storeLock)};
    controller_ = std::make_unique<AppController>(std::move(environment));
    controller_->setIconBadger([this](std::int32_t count) { setIconCount(count); });
    badger_ = std::make_unique<IconBadger>(IconBadger::bundleIcon(),
                                           IconBadger::launcherEntryPublisher("vantle.desktop"));
    workspace_ =
        options_.workspace ? options_.workspace : std::make_shared<platform::LinuxWorkspace>();
    recordFiles_ =
        std::make_unique<RegRecDocController>([this]() -> RegRecDocHost* { return document(); },
                                              *eventLoop_, *workspace_, options_.folders);
    bridgeHost_ = std::make_unique<BridgeHost>(*this);
    pageBridge_ = std::make_unique<PageBridge>(*bridgeHost_);
}

ClientProgram::~ClientProgram() {
    finish();
    // Page windows still open go before the web engine's profile does.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* pageWindow = qobject_cast<PageWindow*>(widget)) {
            delete pageWindow;
        }
    }
    // The document (and its window) goes with the controller, before the event loop.
    supportFolderWatcher_.reset();
    recordFiles_.reset();
    controller_.reset();
    pageBridge_.reset();
    soundPlayer_.reset();
}

std::filesystem::path ClientProgram::bundlePath() const {
    return options_.bundlePath.value_or(platform::Bundle::main().bundlePath());
}

MyDocument* ClientProgram::document() const {
    return controller_ ? controller_->doc() : nullptr;
}

std::unique_ptr<MyDocument> ClientProgram::makeDocument() {
    DocumentServices services = DocumentServices::standard(options_.process);
    services.eventLoop = eventLoop_;
    if (options_.bundlePath) {
        const platform::Bundle bundle(*options_.bundlePath);
        services.welcomePage = bundle.pathForResource("welcome", "html");
    }
    MessageWindow::Options windowOptions;
    windowOptions.terminate = options_.terminate;
    windowOptions.workspace = workspace_;
    windowOptions.playSound = [player = soundPlayer_.get()](const std::string& name) {
        player->playSound(name);
    };
    // Every page the window loads gets the values of that moment (the current message's id).
    windowOptions.beforeLoad = [this] {
        if (window_ != nullptr) {
            pageBridge_->refresh(window_->page());
        }
    };
    services.makeWindow = [this, windowOptions](MyDocument& document) {
        auto window = std::make_unique<MessageWindow>(document, windowOptions);
        window_ = window.get();
        badger_->setWindow(window_);
        // Message pages get "external" from their next load on.
        pageBridge_->attach(window_->page());
        return std::unique_ptr<MessageWindowView>(std::move(window));
    };
    // The record files waiting in the support folder go through the open-file request.
    services.processRegRecs = [this](MyDocument& /*document*/) {
        // One batch: the store is saved once after all of them, then they go to the Trash.
        RegRecDocController::Batch batch(*recordFiles_);
        RegRecDoc::automaticallyProcessRegRecs(
            options_.folders, [this](const std::filesystem::path& file) { openFile(file); });
    };
    services.runPrefs = options_.runPrefs;
    if (!services.runPrefs) {
        services.runPrefs = [this](MyDocument& document, const std::optional<std::string>& mfgr,
                                   bool subscribeToChannel) {
            return PreferencesDialog::showModally(document, mfgr, subscribeToChannel, window_);
        };
    }
    // The controller makes itself the document's application when it finishes the opening.
    return std::make_unique<MyDocument>(std::move(services));
}

bool ClientProgram::start() {
    // Localised texts in the user's languages, English last.
    if (options_.languages) {
        platform::Bundle::setPreferredLanguages(*options_.languages);
    } else {
        platform::installUserLanguages();
    }
    AppController::initialize();
    controller_->applicationShouldOpenUntitledFile();
    if (!controller_->applicationOpenUntitledFile()) {
        return false;
    }
    const auto files = filesFromArguments(options_.process.arguments());
    if (files.size() == 1) {
        openFile(files.front());
    } else if (!files.empty()) {
        openFiles(files);
    }
    controller_->applicationDidFinishLaunching();
    // Record files dropped into the support folder later are read while the program runs,
    // once the terms are accepted (before that the acceptance itself reads them).
    if (const auto folder = store::StoreLocation::supportFolder(options_.folders)) {
        supportFolderWatcher_ = std::make_unique<SupportFolderWatcher>(*folder, [this] {
            MyDocument* doc = document();
            if (doc && doc->haveAcceptedLicensing()) {
                doc->automaticallyProcessRegRecs();
            }
        });
    }
    return true;
}

void ClientProgram::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (MyDocument* doc = document()) {
        doc->canCloseDocument();
    }
}

std::vector<std::filesystem::path>
ClientProgram::filesFromArguments(const std::vector<std::string>& arguments) {
    // The program's own flags stand alone; any other "-KEY" is a user default and takes the
    // next argument as its value ("-HV_LOG_LEVEL 1").
    static const std::set<std::string, std::less<>> kFlags = {"-s", "-a", "-wwwtest"};
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) {
            continue;
        }
        if (argument.front() != '-') {
            files.emplace_back(argument);
        } else if (!kFlags.contains(argument)) {
            ++i;
        }
    }
    return files;
}

bool ClientProgram::openFile(const std::filesystem::path& path) {
    DebugLog("Was asked to open file %@ ", path.string());
    openFileQuietly(path);
    return true;
}

bool ClientProgram::openFiles(const std::vector<std::filesystem::path>& paths) {
    DebugLog("Was asked to open files %@ ", joined(paths));
    RegRecDocController::Batch batch(*recordFiles_);
    for (const auto& path : paths) {
        openFileQuietly(path);
    }
    return true;
}

void ClientProgram::openFileQuietly(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string extension(RegRecDoc::kFileExtension);
    const bool isRecordFile =
        name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    if (!isRecordFile) {
        DebugLog("Not a registration record file, not opened: %@", path.string());
        return;
    }
    recordFiles_->openDocument(path);
}

std::size_t ClientProgram::openRecordDocuments() const {
    return recordFiles_->documentCount();
}

void ClientProgram::takeHandOff(const std::vector<std::string>& message) {
    const auto request = HandOffRequest::fromMessage(message);
    MyDocument* doc = document();
    if (!request || doc == nullptr) {
        DebugLog("Ignored a hand-off request that is not understood");
        return;
    }
    // Someone asked for the window: the "-s" rule of this run no longer ends the program.
    doc->keepRunning();
    if (request->kind == HandOffRequest::Kind::Check) {
        DebugLog("Asked by the launcher to check for new messages");
        if (doc->haveAcceptedLicensing()) {
            doc->checkForNewMessages();
        }
    } else {
        DebugLog("Handed over by a later start: %@", joined(request->files));
        if (request->files.size() == 1) {
            openFile(request->files.front());
        } else if (!request->files.empty()) {
            openFiles(request->files);
        }
    }
    if (window_ == nullptr) {
        return;
    }
    if (doc->haveAcceptedLicensing()) {
        window_->showWindow();
    } else if (QWidget* panel = window_->welcomePanel()) {
        panel->show();
        panel->raise();
        panel->activateWindow();
    }
}

bool ClientProgram::commitData() {
    MyDocument* doc = document();
    return doc != nullptr && doc->saveStore();
}

void ClientProgram::setIconCount(std::int32_t count) {
    badger_->setCount(count);
}

std::int32_t ClientProgram::iconCount() const {
    return badger_->count();
}

void ClientProgram::updaterWillInstallUpdate() {
    MyDocument* doc = document();
    if (doc == nullptr || doc->currentMessage() == nullptr) {
        return;
    }
    store::Message* message = doc->currentMessage();
    message->markAsUnviewed();
    DebugLog("Marked current message %@ unread prior to automatic update",
             doc->currentMessageID().value_or(""));
}

namespace {

// Shows why this start does not open the store, until the user or a termination signal
// dismisses it.
void showRefusal(const std::string& text, platform::TerminationSignals& terminationSignals) {
    platform::Log::write(text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vantle"), QString::fromStdString(text),
                    QMessageBox::Ok);
    QObject::connect(&terminationSignals, &platform::TerminationSignals::terminationRequested, &box,
                     &QMessageBox::reject);
    box.exec();
}

// How long a later start waits for the store's holder to answer, or to be gone.
constexpr auto kHandOffTimeout = std::chrono::seconds(3);
constexpr int kOwnerWaitMilliseconds = 5000;

// The process's arguments (what QApplication left of them), the client's defaults domain and
// the preferences' registered defaults.
void configureProcess(int argc, char** argv) {
    // QApplication has taken its own options out of the arguments.
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    // The client's defaults domain ("HV_LOG_LEVEL", "VantleRPCTimeout", the preferences'
    // registered defaults), with "-KEY VALUE" arguments on top.
    platform::UserDefaults::configureStandardForMainBundle(
        "com.halvane.Vantle", platform::ProcessInfo::current().arguments());
    PrefsController::initialize();
}

// The record files named in the arguments, as absolute paths, for the running client.
HandOffRequest handOffOfArguments() {
    HandOffRequest request;
    for (const auto& file :
         ClientProgram::filesFromArguments(platform::ProcessInfo::current().arguments())) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        request.files.push_back(ec ? file : absolute);
    }
    return request;
}

// What came of claiming the store: the lock (none when it could not be taken; the opening
// reports that), or the exit status of a start that ends here.
struct StoreClaim {
    std::optional<store::StoreLock> lock;
    std::optional<int> exitStatus;
};

// Hands the request to the client that holds the store, or locks the store. While another
// start holds it without answering, tries again for a while, then shows why and ends.
StoreClaim claimStoreOrHandOff(const std::optional<std::filesystem::path>& storePath,
                               const std::optional<std::filesystem::path>& socket,
                               const HandOffRequest& request,
                               platform::TerminationSignals& terminationSignals) {
    StoreClaim claim;
    QElapsedTimer waited;
    waited.start();
    while (storePath) {
        if (socket && platform::instance::send(*socket, request.toMessage(), kHandOffTimeout) ==
                          platform::instance::Delivery::Delivered) {
            DebugLog("Handed the request over to the running Vantle");
            claim.exitStatus = 0;
            return claim;
        }
        auto taken = store::StoreLock::acquire(*storePath);
        if (taken.state == store::StoreLock::State::Acquired) {
            claim.lock = std::move(taken.lock);
            return claim;
        }
        if (taken.state == store::StoreLock::State::Failed) {
            // The opening reports it.
            return claim;
        }
        // Another start has just taken the store and is about to listen, or its holder does
        // not answer: try again for a while.
        if (waited.elapsed() > kOwnerWaitMilliseconds) {
            showRefusal(AppController::storeInUseText(*storePath, taken.holder),
                        terminationSignals);
            claim.exitStatus = 1;
            return claim;
        }
        QThread::msleep(100);
    }
    return claim;
}

// Termination signals close the program normally; the session manager's commit saves the
// store, and the program finishes (and stops listening) when the application is about to quit.
void connectProgramToApplication(VantleApp& app, ClientProgram& program,
                                 platform::InstanceServer& server,
                                 platform::TerminationSignals& terminationSignals) {
    QObject::connect(&terminationSignals, &platform::TerminationSignals::terminationRequested, &app,
                     [&app](const QString& name) {
                         DebugLog("Received %@: closing", name.toStdString());
                         app.terminate(name);
                     });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&program](QSessionManager&) { program.commitData(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&server, &program] {
        server.close();
        program.finish();
    });
}

} // namespace

int VantleMain(int argc, char** argv) {
    VantleApp app(argc, argv);
    // From here on SIGTERM, SIGINT and SIGHUP close the program normally.
    platform::TerminationSignals terminationSignals;
    // The program ends through the document (closing the message window, refusing the terms,
    // the "-s" rule), not when its last window closes: the welcome panel closes before the
    // message window shows.
    QApplication::setQuitOnLastWindowClosed(false);
    configureProcess(argc, argv);

    // One client per store: a later start hands its record files to the running one and
    // ends; the first one locks the store and listens for later starts.
    const platform::UserFolders folders;
    folders.ensureApplicationSupportFolder(store::StoreLocation::kSupportFolderName);
    const auto storePath = store::StoreLocation::storePath(folders);
    const auto socket =
        storePath ? platform::instance::socketPath(HandOffRequest::kInstanceName, *storePath)
                  : std::nullopt;
    StoreClaim claim =
        claimStoreOrHandOff(storePath, socket, handOffOfArguments(), terminationSignals);
    if (claim.exitStatus) {
        return *claim.exitStatus;
    }

    ClientProgram::Options options;
    options.process = platform::ProcessInfo::current();
    options.storeLock = std::move(claim.lock);
    ClientProgram program(std::move(options));
    platform::InstanceServer server(
        [&program](const std::vector<std::string>& message) { program.takeHandOff(message); });
    if (socket) {
        server.listen(*socket);
    }
    connectProgramToApplication(app, program, server, terminationSignals);
    if (!program.start()) {
        server.close();
        showRefusal("Vantle cannot open or create its message store in the support folder. " +
                        program.startFailure(),
                    terminationSignals);
        return 1;
    }
    if (!app.terminationInProgress()) {
        app.exec();
    }
    server.close();
    program.finish();
    return 0;
}

} // namespace client
