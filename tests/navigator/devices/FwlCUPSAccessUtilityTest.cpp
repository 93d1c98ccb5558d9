/*
 * Checks the CUPS queries against a private server that is started once with a fixed set of queues
 * and shared by the whole suite. The tests read destinations, the registration list, device
 * addresses and print dates through static calls. Only the print date test adds a job, and that
 * job stays on the shared server for whatever runs after it.
 */
#include "navigator/devices/FwlCUPSAccessUtility.h"

#include "tests/navigator/devices/PrinterQueueFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using platform::Dictionary;
using Strings = std::vector<std::string>;

class FwlCUPSAccessUtilityTest : public PrivateCupsTest {
protected:
    static void SetUpTestSuite() { startServer(PrinterQueueEnvironment::queues()); }
    static void TearDownTestSuite() { stopServer(); }
};

// The queue name fills both "queue_name" and "display_name", so this fits only queues whose
// display name equals their queue name.
Dictionary printer(const std::string& queue, const std::string& type, const std::string& model,
                   const std::string& market) {
    return Dictionary{{"queue_name", queue},
                      {"printer_type", type},
                      {"display_name", queue},
                      {"device_ID", model},
                      {"kvij_market", market}};
}

TEST_F(FwlCUPSAccessUtilityTest, DestinationsInCupsOrder) {
    // Nothing is filtered here: queues without a PPD, a product or a market are listed too.
    EXPECT_EQ(FwlCUPSAccessUtility::destinationNames(),
              (Strings{"Halvane_Laser", "Inkline_Bar", "Inkline_D100", "Inkline_Foo",
                       "Kavro_NoProduct", "Office_D100", "Plain_Raw"}));
}

TEST_F(FwlCUPSAccessUtilityTest, PrinterListHoldsTheMakersQueuesWithModelAndMarket) {
    // Inkline_Bar has no market, Kavro_NoProduct no product, Halvane_Laser is another maker's
    // and Plain_Raw has no PPD.
    const std::vector<Dictionary> expected{
        printer("Inkline_D100", "KAVRO Inkline D100", "Inkline D100", "US"),
        printer("Inkline_Foo", "kavro inkline foo", "Inkline Foo", "EU"),
        printer("Office_D100", "KAVRO Inkline D100", "Inkline D100", "US"),
    };
    // Office_D100 and Inkline_D100 are both listed although they share a model. The maker is
    // matched in either case, and "printer_type" keeps the spelling it came with.
    EXPECT_EQ(FwlCUPSAccessUtility::registrationPrinterList(), expected);
    // No file may be left in the copies folder once the list has been built.
    EXPECT_EQ(platform::testing::TempDir::entriesOf(copies()), Strings{});
}

TEST_F(FwlCUPSAccessUtilityTest, PrinterAddressIsTheNetworkHostOfTheDeviceURI) {
    struct Case {
        std::string queue;
        std::optional<std::string> address;
    };
    // Only the host is returned: for Office_D100 the scheme, port 9 and the path are dropped.
    const Case cases[] = {
        {"Office_D100", "127.0.0.1"},   // ipp://127.0.0.1:9/ipp/print
        {"Inkline_D100", std::nullopt}, // file:///dev/null
        {"No_Such_Queue", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FwlCUPSAccessUtility::printerAddressFromTemplate(c.queue), c.address) << c.queue;
}

TEST_F(FwlCUPSAccessUtilityTest, LastPrintDateIsTheLatestFinishedJob) {
    // This holds as long as no other test prints to Inkline_Bar, because the server is shared.
    EXPECT_EQ(FwlCUPSAccessUtility::lastPrintDateWithQueueName("Inkline_Bar"), std::nullopt);
    EXPECT_EQ(FwlCUPSAccessUtility::lastPrintDateWithQueueName("No_Such_Queue"), std::nullopt);

    // CUPS records completion times in whole seconds.
    const double before = std::floor(platform::Date::now().secondsSince1970);
    // nullopt means the print succeeded; waiting ensures that a finished job exists before the
    // query.
    ASSERT_EQ(cups().printAndWait("Inkline_Foo"), std::nullopt);
    const double after = platform::Date::now().secondsSince1970;

    const auto date = FwlCUPSAccessUtility::lastPrintDateWithQueueName("Inkline_Foo");
    ASSERT_TRUE(date);
    EXPECT_GE(date->secondsSince1970, before);
    EXPECT_LE(date->secondsSince1970, after);
    // The job on Inkline_Foo must not give another queue a date.
    EXPECT_EQ(FwlCUPSAccessUtility::lastPrintDateWithQueueName("Inkline_Bar"), std::nullopt);
}

} // namespace
