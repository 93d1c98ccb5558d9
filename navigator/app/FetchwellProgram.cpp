#include "navigator/app/FetchwellProgram.h"

#include "navigator/app/FetchwellListing.h"
#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtMainWindow.h"
#include "navigator/devices/FwlPrinterInfoManager.h"
#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlInstallFileManager.h"
#include "navigator/workflow/FwlLocalizer.h"
#include "navigator/workflow/FwlMainWindowController.h"
#include "navigator/workflow/FwlMainWindowServices.h"
#include "navigator/workflow/FwlSecurityManager.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlSystemVersionGate.h"
#include "navigator/workflow/requests/FwlInstallServices.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "platform/Bundle.h"
#include "platform/LinuxWorkspace.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtUserLanguages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

namespace navigator {

namespace {

// How long the program waits at its end for a cancelled request to finish.
constexpr qint64 kWorkerDrainMilliseconds = 2000;

// The worker may still wait for the main thread while the process ends, so the loop it hands
// work to lives to the end of the process, like the shared agent.
platform::QtEventLoop& sharedEventLoop() {
    static platform::QtEventLoop* const loop = new platform::QtEventLoop();
    return *loop;
}

// The workspace of the install requests; the watchers of the installers it opened may still
// post when the process ends, so it lives to the end of the process as well.
platform::LinuxWorkspace& sharedWorkspace() {
    static platform::LinuxWorkspace* const workspace = new platform::LinuxWorkspace();
    return *workspace;
}

// Hands a task of the worker thread to the main thread and waits; gives up when the worker
// stops first.
bool runOnMainAndWait(const std::function<void()>& task) {
    if (FwlServerAccessWorker* worker = FwlServerAccessAgent::sharedAgent().serverAccessWorker()) {
        return worker->runOnMainAndWait(task);
    }
    sharedEventLoop().invokeOnMainAndWait(task);
    return true;
}

// Gives the install requests their workspace, notification centre and system root, and the
// install-file manager and the administrator rights their helper programs, which lie beside
// the navigator's own program in its application folder.
void configureInstalling(const platform::Bundle& bundle, platform::NotificationCenter& center,
                         const platform::SystemLayout& layout) {
    const std::filesystem::path programs = bundle.bundlePath() / "Contents" / "MacOS";
    platform::LinuxWorkspace& workspace = sharedWorkspace();
    workspace.setProcessNotices(&sharedEventLoop(), &center);
    FwlSecurityManager& security = FwlSecurityManager::sharedManager();
    security.setLayout(layout);
    security.setHelperPath(programs / FwlSecurityManager::kHelperName);
    FwlInstallFileManager::Services files;
    files.workspace = &workspace;
    files.runOnMainAndWait = runOnMainAndWait;
    files.hdiutilProgram = programs / "fetchwell-hdiutil";
    files.privilegedTarExtraction = [](const std::string& archivePath) {
        return FwlServerAccessRequestInstallSoftware::expansionTarFile(
            archivePath, FwlInstallServices::shared());
    };
    FwlInstallFileManager::sharedManager().setServices(std::move(files));
    static FwlManagerInstallFiles* const installFiles =
        new FwlManagerInstallFiles(FwlInstallFileManager::sharedManager());
    FwlInstallServices services;
    services.workspace = &workspace;
    services.notificationCenter = &center;
    services.layout = layout;
    services.installFiles = installFiles;
    FwlInstallServices::configureShared(services);
}

} // namespace

bool FetchwellProgram::systemVersionAllowsStart(const platform::SystemLayout& layout) {
    return FwlSystemVersionGate::isSupported(FwlSystemVersionGate::systemVersionParts(layout));
}

FetchwellProgram::FetchwellProgram(Options options) : options_(std::move(options)) {}

FetchwellProgram::~FetchwellProgram() {
    finish();
    if (window_) {
        window_->setController(nullptr);
    }
    controller_.reset();
}

bool FetchwellProgram::start() {
    if (options_.bundlePath) {
        platform::Bundle::setMainBundlePath(*options_.bundlePath);
    }
    const platform::Bundle& bundle = platform::Bundle::main();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    const std::optional<std::string> bundleName =
        FwlServerAccessAgent::ownBundleNameOfBundle(bundle);
    FwlServerAccessAgent::configureSharedAgent(sharedEventLoop(), center, bundleName);
    FwlSoftwareInfoManager::sharedManager().setConnectedDevices(
        &FwlPrinterInfoManager::sharedManager());
    configureInstalling(bundle, center, options_.layout);

    localizer_ = std::make_unique<FwlBundleLocalizer>(bundle);
    const std::string displayName = localizer_->applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromStdString(displayName));
    QApplication::setApplicationVersion(
        QString::fromStdString(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString")
                                   .value_or(platform::Value(std::string()))
                                   .stringValue()));
    platform::UserDefaults* defaults =
        options_.defaults ? options_.defaults : &platform::UserDefaults::standard();
    window_ = std::make_unique<FwlQtMainWindow>(defaults);
    presenter_ = std::make_unique<FwlQtAlertPresenter>(window_.get());
    alerts_ = std::make_unique<FwlAlertPanelManager>(*localizer_, *presenter_, displayName);
    agent_ = std::make_unique<FwlSharedAgent>(FwlServerAccessAgent::sharedAgent());
    catalogue_ = std::make_unique<FwlSharedCatalogue>(FwlSoftwareInfoManager::sharedManager());
    managers_ = std::make_unique<FwlSharedManagers>(FwlPrinterInfoManager::sharedManager(),
                                                    options_.layout);

    std::optional<std::string> ownName;
    if (bundleName) {
        ownName = std::filesystem::path(*bundleName).replace_extension().string();
    }
    std::function<void()> terminate = options_.terminate;
    if (!terminate) {
        terminate = [] { QCoreApplication::quit(); };
    }
    controller_ = std::make_unique<FwlMainWindowController>(FwlMainWindowController::Services{
        *window_,
        *localizer_,
        *alerts_,
        FwlSettingModeManager::sharedManager(),
        *agent_,
        *catalogue_,
        *managers_,
        center,
        defaults,
        std::move(terminate),
        bundle.pathForResource("License", "html"),
        FwlServerAccessAgent::downloadFolderPath(options_.layout),
        displayName,
        ownName,
    });
    window_->setController(controller_.get());
    controller_->awakeFromNib();
    if (controller_->isTerminating()) {
        return false;
    }
    // The launch has finished once the loop runs, so alerts and sheets run inside it.
    QTimer::singleShot(0, window_.get(), [this] { controller_->applicationDidFinishLaunching(); });
    return true;
}

bool FetchwellProgram::isTerminating() const {
    return controller_ && controller_->isTerminating();
}

void FetchwellProgram::finish() {
    if (finished_ || !controller_) {
        return;
    }
    finished_ = true;
    // A request still running is told to stop, and the controller no longer listens; the
    // worker is given a moment to deliver what it has, so that it is idle when the process
    // ends.
    FwlServerAccessAgent& sharedAgent = FwlServerAccessAgent::sharedAgent();
    sharedAgent.cancelAllRequest();
    controller_->applicationWillTerminate();
    if (const FwlServerAccessWorker* worker = sharedAgent.serverAccessWorker()) {
        QElapsedTimer waited;
        waited.start();
        while (worker->numOfRequests() > 0 && waited.elapsed() < kWorkerDrainMilliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    window_->saveFrame();
}

int FetchwellMain(int argc, char** argv) {
    FetchwellProgram::Options options;
    // The headless listing: no window, no display needed.
    const std::optional<FwlUpdateListCommand::ParsedArguments> listing =
        FwlUpdateListCommand::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (listing) {
        if (listing->error) {
            std::cerr << "fetchwell: " << *listing->error << "\n"
                      << FwlUpdateListCommand::usage() << "\n";
            return FwlUpdateListCommand::kExitUsage;
        }
        if (!FetchwellProgram::systemVersionAllowsStart(options.layout)) {
            std::cerr << "fetchwell: this system version is not supported\n";
            return FwlUpdateListCommand::kExitFailed;
        }
        return FetchwellListingMain(argc, argv, listing->format);
    }
    // Too old a system: end at once, without a window or a message.
    if (!FetchwellProgram::systemVersionAllowsStart(options.layout)) {
        return 0;
    }
    // The terms sheet's web view shares the application's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The program ends through the controller (Close, Quit, the window's close box, alerts).
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    // Localised texts in the user's languages, English last.
    platform::installUserLanguages();
    platform::UserDefaults::configureStandardForMainBundle(
        "com.kavro.Fetchwell", platform::ProcessInfo::current().arguments());

    FetchwellProgram program(std::move(options));
    if (program.start()) {
        app.exec();
    }
    program.finish();
    return 0;
}

} // namespace navigator
