// The firmware chain of the navigator against the demo update server and the demo printer I/O
// components: the RCX file list and firmware information from the demo lists, the demo
// printer's firmware version read over the demo plug-in, its RCX archive downloaded and its
// signature checked, and the demo printer's firmware updater offered in the catalogue.

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlIOAccessManager.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "platform/AtomicFile.h"
#include "tests/support/DemoUpdateServerProcess.h"
#include "tests/support/navigator/FirmwarePlanFixture.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tests/support/navigator/PrinterIOFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace navigator;

// The worker behaviour suite of the shared support header is instantiated elsewhere.
namespace fwltest {
// gtest otherwise reports a failure for a parameterized suite that is compiled in but not
// instantiated. The macro must stand in the suite's own namespace.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ServerAccessWorkerBehaviour);
} // namespace fwltest

namespace {

namespace fs = std::filesystem;

TEST(DemoFirmwareChainTest, TheDemoPrinterGetsItsFirmwareUpdaterOffered) {
    // The served tree that the build has signed, checked with the demo root's key.
    demoupdate::testing::DemoUpdateServerOptions options;
    options.root = DEMO_UPDATES;
    demoupdate::testing::DemoUpdateServerProcess server(options);
    const auto verifier = std::make_shared<const FwlSignatureVerifier>(
        fs::path(DEMO_ROOT) / "Library/Application Support/Fetchwell/TrustedKeys");
    // Shows up a missing key here rather than later as a failed signature check.
    ASSERT_EQ(verifier->trustedKeyCount(), 1u);

    // A root with the demo I/O components answering for the demo printer.
    printeriotest::PrinterIORoot root;
    root.installSupportLibrary();
    root.installPlugIn("3.14");
    const platform::Result<std::string> printers =
        platform::readWholeFile(fs::path(SUITE_FIXTURES_DIR) / ".." / ".." / "tools" /
                                "demo-printer-io" / "DemoPrinters.txt");
    ASSERT_TRUE(printers);
    // The demo's own printer table is copied into the test root, so the version expected below
    // comes from that file.
    root.writePrinters(*printers);
    root.writeSupportPrinter("Inkline D100", {{"KVVIOAttribute", "KVIJ-USB-1284"}});
    // Both list addresses lead to the server started above. They are written before the settings
    // and managers are built, so it does not matter when those read the file.
    root.writePlist(
        "/Users/Shared/com.kavro.Fetchwell.plist",
        {{"RCXFileURLPathKey", server.listUrl("PR=INK&PR=AIO&CTI=64&LG2=")},
         {"FirmwareInformationURLPathKey", server.listUrl("PR=INK&PR=AIO&CTI=63&LG2=")}});

    const FwlSettingModeManager settings(root.layout());
    FwlIOAccessManager io(root.layout());
    FwlSoftwareInfoManager catalogue;
    firmwaretest::FakeConnectedDevices devices;
    // Maps the queue name, with its underscore, to the model name; the version requests below get
    // their model through this map.
    devices.queues = {{"Inkline_D100", "Inkline D100"}};
    // The planner is handed the addresses of the catalogue, devices and settings, so these are
    // declared before it and outlive it.
    FwlFirmwareUpdateInfoManager planner(root.layout(), {&catalogue, &devices, &settings});

    FwlListRequestContext context;
    context.settings = &settings;
    // Fixed answers replace the machine's network state and language, so the run does not depend
    // on them.
    context.isNetworkConnecting = [] { return true; };
    context.languageCode = [] { return std::optional<std::string>("EN"); };
    // Captures the shared pointer by value, so the verifier lives at least as long as the
    // callback.
    context.signatureVerifier = [verifier] { return verifier; };

    platform::ManualEventLoop loop;
    platform::NotificationCenter center;
    FwlServerAccessWorker worker(loop, center);
    ASSERT_TRUE(worker.startThread());
    std::vector<std::string> errors;
    // Runs one request to its end: queues it, turns the loop until the worker holds none, and then
    // collects its error. Each request can therefore build on what the one before left in the
    // planner. A failed wait is recorded but does not stop the test.
    const auto run = [&](std::shared_ptr<FwlServerAccessRequest> request) {
        worker.putRequest(request);
        EXPECT_TRUE(fwltest::runManualLoopUntil(loop, [&] { return worker.numOfRequests() == 0; }));
        if (const auto error = request->requestError())
            errors.push_back(error->domain + " " + std::to_string(error->code));
    };

    // The order matters from here on: the two lists come first, then the firmware version for each
    // queue, then the download for each model, then the comparisons. The planner is asked for the
    // queues and the models only when the stage before is done.
    run(std::make_shared<FwlServerAccessRequestRCXFileList>(&worker, context, &planner));
    run(std::make_shared<FwlServerAccessRequestFirmwareInformation>(&worker, context, &planner));
    const std::vector<std::string> queues = planner.checkAddedPrinter();
    EXPECT_EQ(queues, std::vector<std::string>{"Inkline_D100"});
    for (const std::string& queue : queues) {
        auto request = std::make_shared<FwlServerAccessRequestFirmwareVersion>(&worker);
        request->setQueueName(queue);
        request->setMDL(devices.queues.at(queue));
        request->setIOAccessManager(&io);
        request->setFirmwareUpdateInfoManager(&planner);
        request->setSettingModeManager(&settings);
        run(request);
    }
    // The work goes over from queues to models here: the queue "Inkline_D100" was asked for its
    // version, and the model "Inkline D100" gets the download.
    const std::vector<std::string> models = planner.checkFirmwareVersionPrinter();
    EXPECT_EQ(models, std::vector<std::string>{"Inkline D100"});
    for (const std::string& model : models) {
        auto request = std::make_shared<FwlServerAccessRequestDownloadRCXFile>(
            &worker, context, &planner, root.layout());
        request->setModelName(model);
        run(request);
    }
    planner.compareInstalledRCXFileVersion();
    planner.compareRCXVersionWithPrinterFirmwareVersion();

    // The message is built only when the check fails, and errors then has a first element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(planner.firmwareVersionInfo().at("Inkline_D100"), "KD100FW0110240101");
    const auto offered = catalogue.uniqueSoftwareNameList();
    ASSERT_TRUE(offered);
    EXPECT_NE(std::find(offered->begin(), offered->end(), "Inkline D100- FW"), offered->end());
    EXPECT_EQ(catalogue.mdlWithUniqueSoftwareName("Inkline D100- FW"), "Inkline D100");
    EXPECT_TRUE(catalogue.isFirmwareupdater("Inkline D100- FW"));
    // The server's log gives method, path and status; both the archive and its signature must have
    // been fetched from it with 200.
    const std::vector<std::string> requests = server.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /firmware/InklineD100/InklineD100.zip 200"),
              requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /firmware/InklineD100/InklineD100.zip.sig 200"),
              requests.end());
}

} // namespace
