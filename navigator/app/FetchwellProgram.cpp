#include "navigator/app/FetchwellProgram.h"

#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtMainWindow.h"
#include "navigator/devices/FwlPrinterInfoManager.h"
#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlLocalizer.h"
#include "navigator/workflow/FwlMainWindowController.h"
#include "navigator/workflow/FwlMainWindowServices.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlSystemVersionGate.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemLayout.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtEventLoop.h"

#include <QApplication>
#include <QTimer>
#include <filesystem>

int FetchwellMain(int argc, char** argv) {
    const platform::SystemLayout layout;
    // Too old a system: end at once, without a window or a message.
    if (!FwlSystemVersionGate::isSupported(FwlSystemVersionGate::systemVersionParts(layout))) {
        return 0;
    }

    // The terms sheet's web view shares the application's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The program ends through the controller (Close, Quit, the window's close box, alerts).
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    platform::UserDefaults::configureStandardForMainBundle(
        "com.kavro.Fetchwell", platform::ProcessInfo::current().arguments());

    const platform::Bundle& bundle = platform::Bundle::main();
    QApplication::setApplicationVersion(
        QString::fromStdString(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString")
                                   .value_or(platform::Value(std::string()))
                                   .stringValue()));

    // The worker may still wait for the main thread while the process ends, so the loop it
    // hands work to lives to the end of the process, like the shared agent.
    auto* eventLoop = new platform::QtEventLoop();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    const std::optional<std::string> bundleName =
        FwlServerAccessAgent::ownBundleNameOfBundle(bundle);
    FwlServerAccessAgent::configureSharedAgent(*eventLoop, center, bundleName);
    FwlSoftwareInfoManager::sharedManager().setConnectedDevices(
        &FwlPrinterInfoManager::sharedManager());

    const FwlBundleLocalizer localizer(bundle);
    const std::string displayName = localizer.applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromStdString(displayName));
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    FwlQtMainWindow window(&defaults);
    FwlQtAlertPresenter presenter(&window);
    const FwlAlertPanelManager alerts(localizer, presenter, displayName);
    FwlSharedAgent agent(FwlServerAccessAgent::sharedAgent());
    FwlSharedCatalogue catalogue(FwlSoftwareInfoManager::sharedManager());
    FwlSharedManagers managers(FwlPrinterInfoManager::sharedManager(), layout);

    std::optional<std::string> ownName;
    if (bundleName) {
        ownName = std::filesystem::path(*bundleName).replace_extension().string();
    }
    bool quitRequested = false;
    FwlMainWindowController controller(FwlMainWindowController::Services{
        window,
        localizer,
        alerts,
        FwlSettingModeManager::sharedManager(),
        agent,
        catalogue,
        managers,
        center,
        &defaults,
        [&quitRequested] {
            quitRequested = true;
            QCoreApplication::quit();
        },
        bundle.pathForResource("License", "html"),
        FwlServerAccessAgent::downloadFolderPath(layout),
        displayName,
        ownName,
    });
    window.setController(&controller);
    controller.awakeFromNib();
    if (!quitRequested) {
        // The launch has finished once the loop runs, so alerts and sheets run inside it.
        QTimer::singleShot(0, &window,
                           [&controller] { controller.applicationDidFinishLaunching(); });
        app.exec();
    }
    // A request still running is told to stop; its end is no longer delivered.
    FwlServerAccessAgent::sharedAgent().cancelAllRequest();
    controller.applicationWillTerminate();
    window.saveFrame();
    window.setController(nullptr);
    return 0;
}
