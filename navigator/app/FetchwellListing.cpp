/*
 * Runs the update listing without a window: it configures the shared agent, wires the shared
 * managers into an FwlUpdateListCommand, and turns the Qt event loop until the command reports its
 * end. The agent has to be configured before it is fetched, and the adapters and the command refer
 * to objects that live in this one function. After the listing, outstanding requests are cancelled
 * and given a bounded time to drain before the exit status is returned.
 */
#include "navigator/app/FetchwellListing.h"

#include "navigator/devices/FwlPrinterInfoManager.h"
#include "navigator/workflow/FwlLocalizer.h"
#include "navigator/workflow/FwlMainWindowServices.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemLayout.h"
#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <iostream>

namespace navigator {

namespace {

// Upper limit for the wait at the end, so a request that does not finish cannot hold the process
// open.
constexpr qint64 kWorkerDrainMilliseconds = 2000;

// As in the window's program: the worker may still wait for the main thread while the process
// ends, so its loop lives to the end of the process.
platform::QtEventLoop& listingEventLoop() {
    // Allocated once and deliberately not deleted, so no static destructor takes the loop away
    // from a worker still using it. Each call returns the same loop, which the agent and the
    // command therefore share.
    static platform::QtEventLoop* const loop = new platform::QtEventLoop();
    return *loop;
}

} // namespace

int FetchwellListingMain(int argc, char** argv, FwlUpdateListCommand::Format format) {
    QCoreApplication app(argc, argv);
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    const platform::SystemLayout layout;

    const platform::Bundle& bundle = platform::Bundle::main();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    const std::optional<std::string> bundleName =
        FwlServerAccessAgent::ownBundleNameOfBundle(bundle);
    FwlServerAccessAgent::configureSharedAgent(listingEventLoop(), center, bundleName);
    FwlSoftwareInfoManager::sharedManager().setConnectedDevices(
        &FwlPrinterInfoManager::sharedManager());

    FwlBundleLocalizer localizer(bundle);
    FwlServerAccessAgent& sharedAgent = FwlServerAccessAgent::sharedAgent();
    FwlSharedAgent agent(sharedAgent);
    FwlSharedCatalogue catalogue(FwlSoftwareInfoManager::sharedManager());
    FwlSharedManagers managers(FwlPrinterInfoManager::sharedManager(), layout);
    // Stays absent when the bundle name is unknown; otherwise the extension is cut, so
    // "Fetchwell.app" becomes "Fetchwell".
    std::optional<std::string> ownName;
    if (bundleName) {
        ownName = std::filesystem::path(*bundleName).replace_extension().string();
    }

    // Declared before the command because the finish callback writes to it by reference. It starts
    // as failure, so a loop that ends without the command finishing is not reported as success.
    int status = FwlUpdateListCommand::kExitFailed;
    FwlUpdateListCommand command(FwlUpdateListCommand::Services{
                                     localizer,
                                     FwlSettingModeManager::sharedManager(),
                                     agent,
                                     catalogue,
                                     managers,
                                     center,
                                     listingEventLoop(),
                                     [&sharedAgent] {
                                         const FwlServerAccessWorker* worker =
                                             sharedAgent.serverAccessWorker();
                                         // No worker yet means no request can be pending, which
                                         // counts as idle.
                                         return !worker || worker->numOfRequests() == 0;
                                     },
                                     bundle.pathForResource("License", "html"),
                                     FwlServerAccessAgent::downloadFolderPath(layout),
                                     localizer.applicationDisplayName(),
                                     ownName,
                                     std::cout,
                                     std::cerr,
                                     [&status](int finished) {
                                         status = finished;
                                         // The 0 only ends the event loop; the listing's own
                                         // result travels through status and exitStatus().
                                         QCoreApplication::exit(0);
                                     },
                                 },
                                 format);
    command.start();
    // The command can finish inside start(). An exit request made before exec() has no effect, so
    // entering the loop then would leave nothing to end it.
    if (!command.exitStatus()) {
        app.exec();
    }

    // The controller's quitting work, with a moment for a cancelled request to finish.
    sharedAgent.cancelAllRequest();
    command.controller().applicationWillTerminate();
    if (const FwlServerAccessWorker* worker = sharedAgent.serverAccessWorker()) {
        QElapsedTimer waited;
        waited.start();
        // Events are processed while waiting because a worker may need the main thread to finish;
        // a plain sleep would block it. The loop ends at zero requests or after 2000 ms, whichever
        // comes first.
        while (worker->numOfRequests() > 0 && waited.elapsed() < kWorkerDrainMilliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    return command.exitStatus().value_or(status);
}

} // namespace navigator
