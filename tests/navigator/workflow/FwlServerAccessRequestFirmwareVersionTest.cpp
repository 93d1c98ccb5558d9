/*
 * Runs firmware-version requests through a worker thread and checks both what the planner stores
 * for a queue and which error the end notification carries. A test writes a printer description
 * into its root, queues a request and spins the manual loop until the start and end events are in
 * and the worker holds no request. The two observers fill events_ and endInfo_, which have to be
 * cleared before each request, as the wait counts the events. A failed request for a named queue
 * still stores an empty version, so the tests look at the stored version and the error together.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/devices/FwlIOAccessManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tests/support/navigator/PrinterIOFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using namespace printeriotest;
using Request = FwlServerAccessRequestFirmwareVersion;
using Calls = std::vector<std::string>;

// The single error expected for every kind of failure here, from a busy printer to missing
// components. Tests compare domain and code as a whole.
const FwlError kFailed(std::string(Request::kErrorDomain), 18);

// Firmware-version requests run by a real worker thread against the demo components in a
// root of the test's own, with a planner and settings of the test's own.
class FirmwareVersionRequestTest : public ::testing::Test {
protected:
    // The components are installed and both observers registered before the thread starts, so no
    // request can run without them or post an event that goes unseen.
    FirmwareVersionRequestTest()
        : io_(root_.layout()), settings_(root_.layout()), worker_(loop_, center_) {
        root_.installSupportLibrary();
        root_.installPlugIn("3.14");
        center_.addObserver(std::string(Request::kStartNotificationName),
                            [this](const platform::Notification&) { events_.push_back("start"); });
        center_.addObserver(std::string(Request::kEndNotificationName),
                            [this](const platform::Notification& notification) {
                                events_.push_back("end");
                                // An end notification without user info becomes an empty
                                // dictionary, which run() then reads as success.
                                endInfo_ = notification.userInfo.value_or(platform::Dictionary{});
                            });
        EXPECT_TRUE(worker_.startThread());
    }

    // Runs one request for the queue and model; its error, absent on success.
    std::optional<FwlError> run(const std::string& queue,
                                const std::string& model = "Inkline D100") {
        // Entries left from an earlier run would upset the exact count of 2 that the wait below
        // relies on.
        events_.clear();
        endInfo_.clear();
        auto request = std::make_shared<Request>(&worker_);
        request->setQueueName(queue);
        request->setMDL(model);
        request->setIOAccessManager(&io_);
        request->setFirmwareUpdateInfoManager(&planner_);
        request->setSettingModeManager(&settings_);
        worker_.putRequest(request);
        // Waiting for the empty queue as well as for both events means the next run starts with an
        // idle worker.
        EXPECT_TRUE(fwltest::runManualLoopUntil(
            loop_, [&] { return events_.size() == 2 && worker_.numOfRequests() == 0; }));
        EXPECT_EQ(events_, (std::vector<std::string>{"start", "end"}));
        const auto error = endInfo_.find(FwlServerAccessRequest::kErrorKey);
        return error == endInfo_.end() ? std::nullopt : FwlError::fromValue(error->second);
    }

    // Keeps two outcomes apart: no value when nothing was stored for the queue, and an empty
    // string when a request stored a failure.
    std::optional<std::string> versionOf(const std::string& queue) const {
        const auto versions = planner_.firmwareVersionInfo();
        const auto found = versions.find(queue);
        return found == versions.end() ? std::nullopt : std::optional(found->second);
    }

    // Members are built in this order, and io_ and settings_ take their layout from root_, so
    // root_ has to come before them.
    PrinterIORoot root_;
    FwlIOAccessManager io_;
    FwlFirmwareUpdateInfoManager planner_;
    FwlSettingModeManager settings_;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    std::vector<std::string> events_;
    platform::Dictionary endInfo_;
    // Last, so its thread ends before what it uses goes.
    FwlServerAccessWorker worker_;
};

TEST_F(FirmwareVersionRequestTest, RecordsThePrintersVersionOrAnEmptyOneWithError18) {
    struct Case {
        const char* what;
        std::string printers;
        std::string version; // recorded for the queue
    };
    // In the raw replies the version is what follows the second "vi:00:", up to a semicolon, two
    // spaces or a zero byte. The last case leaves out printerLines() so that the printer exists
    // but no queue line leads to it.
    const Case cases[] = {
        {"version of the long form", printerLines("firmware-04 2.00.X\nfirmware 1.00\n"), "2.00.X"},
        {"long form not given", printerLines("firmware 1.02.AB\n"), "1.02.AB"},
        {"two spaces end the version", printerLines("reply vi:00 vi:00:XY12  tail\n"), "XY12"},
        {"one space does not", printerLines("reply vi:00 vi:00:XY 12;\n"), "XY 12"},
        {"the buffer's zeros end a reply without ';'", printerLines("reply vi:00 vi:00:1.05\n"),
         "1.05"},
        {"UTF-8 text", printerLines("reply vi:00 vi:00:1.0\\xc3\\xa9;\n"), "1.0\xc3\xa9"},
        {"empty version", printerLines("reply vi:00 vi:00:;\n"), ""},
        {"not UTF-8", printerLines("reply vi:00 vi:00:\\xff\\xfe;\n"), ""},
        {"not given", printerLines(""), ""},
        {"busy", printerLines("busy\n"), ""},
        {"channel not opened", printerLines("firmware 1.00\nrefuse open\n"), ""},
        {"open parameters refused", printerLines("firmware 1.00\nrefuse create\n"), ""},
        {"status is not asked", printerLines("firmware 1.00\nrefuse status\n"), "1.00"},
        {"no address for the queue", "printer " + kAddress + "\nfirmware 1.00\n", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A queue of its own each time, so no address is cached from before.
        const std::string queue = "Q" + std::to_string(index++);
        // "queue Q" is 7 characters, while the prefix tested has the space after it too. Replacing
        // 7 keeps that space, so "queue Q " becomes "queue Q3 " in the fourth round. The case
        // without a queue line starts with "printer" and stays as it is.
        std::string printers = c.printers;
        if (printers.starts_with("queue Q "))
            printers.replace(0, 7, "queue " + queue);
        root_.writePrinters(printers);
        const auto error = run(queue);
        EXPECT_EQ(versionOf(queue), c.version) << c.what;
        // An empty expected version doubles as the mark of a failing case, so the table needs no
        // column for the error.
        EXPECT_EQ(error, c.version.empty() ? std::optional(kFailed) : std::nullopt) << c.what;
    }
}

TEST_F(FirmwareVersionRequestTest, TheAddressIsAskedOncePerQueueAndTheAttributeHandedOn) {
    // Only this model gets an attribute. The second run below names a model without an entry, and
    // its call is expected to show attribute=none.
    root_.writeSupportPrinter("Inkline D100", {{"KVVIOAttribute", "KVIJ-USB"}});
    root_.writePrinters(printerLines("firmware 1.00\n"));
    EXPECT_EQ(run("Q"), std::nullopt);
    root_.writePrinters(printerLines("firmware 1.01\n"));
    EXPECT_EQ(run("Q", "Inkline D999"), std::nullopt);
    EXPECT_EQ(versionOf("Q"), "1.01");
    Calls calls;
    // Keeps the address lookup and the slot 2 calls, since only their number and order matter
    // here.
    for (const std::string& call : root_.calls()) {
        if (call.starts_with("rio ") || call.starts_with("slot 2 "))
            calls.push_back(call);
    }
    EXPECT_EQ(calls,
              (Calls{"rio Q -> " + kAddress,
                     "slot 2 kind=4 address=" + kAddress + " attribute=KVIJ-USB reserved=zero",
                     "slot 2 kind=4 address=" + kAddress + " attribute=none reserved=zero"}));
}

TEST_F(FirmwareVersionRequestTest, ARequestWithoutAQueueFailsAndRecordsNothing) {
    // The two spaces after "queue" give an address to the empty queue name, so a lookup would have
    // something to find. The empty call list below shows that the request fails before it asks.
    root_.writePrinters("queue  " + kAddress + "\nprinter " + kAddress + "\nfirmware 1.00\n");
    EXPECT_EQ(run(""), kFailed);
    EXPECT_TRUE(planner_.firmwareVersionInfo().empty());
    EXPECT_EQ(root_.calls(), Calls{});
}

TEST_F(FirmwareVersionRequestTest, WithoutTheComponentsEveryQueueFails) {
    // A manager of its own against a root with neither component.
    PrinterIORoot bare;
    FwlIOAccessManager io(bare.layout());
    // Built by hand because run() would hand over io_, whose root has the components.
    auto request = std::make_shared<Request>(&worker_);
    request->setQueueName("Q");
    request->setMDL("Inkline D100");
    request->setIOAccessManager(&io);
    request->setFirmwareUpdateInfoManager(&planner_);
    request->setSettingModeManager(&settings_);
    events_.clear();
    worker_.putRequest(request);
    ASSERT_TRUE(fwltest::runManualLoopUntil(
        loop_, [&] { return events_.size() == 2 && worker_.numOfRequests() == 0; }));
    // Here at() makes a missing error fail the test, where run() would report it as success.
    EXPECT_EQ(FwlError::fromValue(endInfo_.at(std::string(FwlServerAccessRequest::kErrorKey))),
              kFailed);
    EXPECT_EQ(versionOf("Q"), "");
}

} // namespace
