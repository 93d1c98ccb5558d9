/*
 * Checks how the manager discovers printers and scanners and what it remembers. The printers come
 * from a CUPS server started for each suite, the scanners from a fake USB product list whose call
 * counter shows how often discovery ran. Asking for the registration model list starts discovery,
 * and the other getters just read what it found, so their order in a test matters. Further tests
 * cover resetting, two threads at once, the log-mode dumps and the clean-up of PPD copies.
 */
#include "navigator/devices/FwlPrinterInfoManager.h"

#include "navigator/devices/FwlCUPSAccessUtility.h"
#include "navigator/devices/FwlScannerInfoManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "platform/PropertyList.h"
#include "tests/navigator/devices/DeviceTestSupport.h"
#include "tests/navigator/devices/PrinterQueueFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using device_test::FakeProducts;
using device_test::product;
using platform::Dictionary;
using platform::Value;
using Strings = std::vector<std::string>;

// A manager over a fixture root: its own scanner list, fake USB products and, when asked for,
// the settings file that turns log mode on.
class DiscoveryRig {
public:
    // The settings file and the bundle are written first and the objects are built from them
    // afterwards, which is why the members are optionals filled in the body.
    explicit DiscoveryRig(bool logMode = false) {
        if (logMode)
            device_test::writePlist(
                layout().resolve(FwlSettingModeManager::kSettingsFile),
                Dictionary{{std::string(FwlSettingModeManager::kLogModeKey), true}});
        // Gives a name to product 0x0101 alone, so a test can use another number for a scanner
        // that cannot be named.
        const fs::path bundle = device_test::writeOwnBundle(
            root_.path(), Dictionary{{"0x0101", "KAVRO Flatline F21/F210"}});
        settings_.emplace(layout());
        scanners_.emplace(layout(), bundle, usb.source());
        // Built last, since it takes the scanner list and the settings made just above.
        manager_.emplace(*scanners_, *settings_, layout());
    }

    // The system root is a subfolder of the temporary folder, while the bundle is written from the
    // temporary folder itself.
    platform::SystemLayout layout() const { return platform::SystemLayout(root_.path() / "root"); }
    FwlPrinterInfoManager& manager() { return *manager_; }
    const fs::path& folder() const { return root_.path(); }
    fs::path logFile(std::string_view name) const {
        return layout().resolve(FwlSettingModeManager::kLogFolder) / std::string(name);
    }

    // Public so that a test can change the products after the rig is built and read the number of
    // calls. It is declared before the scanner list that uses its source, and so outlives it.
    FakeProducts usb;

private:
    // Declared before the objects built on it: members are destroyed in reverse order, so the
    // folder goes after them.
    platform::testing::TempDir root_;
    std::optional<FwlSettingModeManager> settings_;
    std::optional<FwlScannerInfoManager> scanners_;
    std::optional<FwlPrinterInfoManager> manager_;
};

// The server and its queues are shared by the whole suite, while each test makes its own rig and
// so starts with nothing discovered.
class FwlPrinterInfoManagerTest : public PrivateCupsTest {
protected:
    static void SetUpTestSuite() { startServer(PrinterQueueEnvironment::queues()); }
    static void TearDownTestSuite() { stopServer(); }
};

const Strings kPrinterModels{"Inkline Bar", "Inkline D100", "Inkline Foo"};

TEST_F(FwlPrinterInfoManagerTest, FindsTheMakersQueuesWithModelsAndRIDs) {
    DiscoveryRig rig;
    FwlPrinterInfoManager& manager = rig.manager();

    // CUPS order; the two D100 queues give the model once; another maker, a queue without a
    // product and a queue without a PPD are left out.
    EXPECT_EQ(manager.registrationModelList(), kPrinterModels);
    EXPECT_EQ(manager.printerModelList(), kPrinterModels);
    // Keyed by queue, so both D100 queues appear here although their model stands once in the
    // list.
    const std::map<std::string, std::string> queues{{"Inkline_Bar", "Inkline Bar"},
                                                    {"Inkline_D100", "Inkline D100"},
                                                    {"Inkline_Foo", "Inkline Foo"},
                                                    {"Office_D100", "Inkline D100"}};
    EXPECT_EQ(manager.registrationPrinterInfo(), queues);

    struct Case {
        std::optional<std::string> model;
        std::optional<std::string> rid;
    };
    const Case cases[] = {
        {"Inkline D100", "D100-01"},
        {"Inkline Foo", "3A"},          // upper-cased, after the three-part piece was passed over
        {"Inkline Bar", std::nullopt},  // " RID:77" does not count
        {"Inkline Baz", std::nullopt},  // no product, so no queue
        {"Inkline Fake", std::nullopt}, // another maker's queue
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.ridWithModelName(c.model), c.rid) << c.model.value_or("(absent)");
}

TEST_F(FwlPrinterInfoManagerTest, ScannerNamesFollowThePrinters) {
    DiscoveryRig rig;
    // Two identical scanners and one product no source knows.
    rig.usb.products = {{product(0x0101), product(0x7777), product(0x0101)}};

    Strings all = kPrinterModels;
    // Both identical scanners are listed, whereas repeated printer models are merged into one. The
    // unknown product 0x7777 adds nothing.
    all.insert(all.end(), {"KAVRO Flatline F21/F210", "KAVRO Flatline F21/F210"});
    EXPECT_EQ(rig.manager().registrationModelList(), all);
    EXPECT_EQ(rig.manager().printerModelList(), kPrinterModels);
}

TEST_F(FwlPrinterInfoManagerTest, OnlyTheModelListDiscoversAndOnlyOnceSomethingWasFound) {
    DiscoveryRig rig;
    FwlPrinterInfoManager& manager = rig.manager();

    // Before any discovery the model list is absent, not empty, and the queue map is empty.
    EXPECT_EQ(manager.printerModelList(), std::nullopt);
    EXPECT_TRUE(manager.registrationPrinterInfo().empty());
    EXPECT_EQ(manager.ridWithModelName("Inkline D100"), std::nullopt);
    // The counter proves that none of the three getters above started a discovery.
    EXPECT_EQ(rig.usb.calls, 0);

    ASSERT_TRUE(manager.registrationModelList());
    ASSERT_TRUE(manager.registrationModelList());
    // The second request was answered from what the first one found.
    EXPECT_EQ(rig.usb.calls, 1);

    // Forgets the models and the RIDs together, and the next request for the registration list
    // goes back to the devices, bringing the counter to 2.
    manager.resetInfo();
    EXPECT_EQ(manager.printerModelList(), std::nullopt);
    EXPECT_EQ(manager.ridWithModelName("Inkline D100"), std::nullopt);
    EXPECT_EQ(manager.registrationModelList(), kPrinterModels);
    EXPECT_EQ(rig.usb.calls, 2);
}

TEST_F(FwlPrinterInfoManagerTest, TwoCallersAtOnceDiscoverOnce) {
    DiscoveryRig rig;
    std::optional<Strings> first;
    std::optional<Strings> second;
    // Each thread writes to a variable of its own, and both are read after the join, so the test
    // itself adds no data race.
    std::thread other([&] { second = rig.manager().registrationModelList(); });
    first = rig.manager().registrationModelList();
    other.join();
    EXPECT_EQ(first, kPrinterModels);
    EXPECT_EQ(second, kPrinterModels);
    // Whichever caller comes second has to get the first one's result: both lists are complete,
    // yet the devices were asked once.
    EXPECT_EQ(rig.usb.calls, 1);
}

TEST_F(FwlPrinterInfoManagerTest, LogModeDumpsModelsAndRIDs) {
    DiscoveryRig rig(true);
    rig.usb.products = {{product(0x0101)}};
    ASSERT_TRUE(rig.manager().registrationModelList());

    // The model dump holds the whole registration list, scanners included.
    Value models =
        platform::Array{"Inkline Bar", "Inkline D100", "Inkline Foo", "KAVRO Flatline F21/F210"};
    EXPECT_EQ(
        platform::PropertyList::readFile(rig.logFile(FwlPrinterInfoManager::kModelInfoDumpName)),
        models);
    // Keyed by model, so the two D100 queues share one entry. Inkline Bar has no RID and is left
    // out instead of getting an empty value.
    Value rids = Dictionary{{"Inkline D100", "D100-01"}, {"Inkline Foo", "3A"}};
    EXPECT_EQ(
        platform::PropertyList::readFile(rig.logFile(FwlPrinterInfoManager::kRIDInfoDumpName)),
        rids);
}

TEST_F(FwlPrinterInfoManagerTest, NoDumpsOutsideLogMode) {
    DiscoveryRig rig;
    ASSERT_TRUE(rig.manager().registrationModelList());
    // Looks at the folder and not just the file: outside log mode not even the log folder may be
    // created.
    EXPECT_FALSE(fs::exists(rig.logFile(FwlPrinterInfoManager::kModelInfoDumpName).parent_path()));
}

TEST_F(FwlPrinterInfoManagerTest, PPDCopiesAreDeletedOnEveryPath) {
    DiscoveryRig rig;
    ASSERT_TRUE(rig.manager().registrationModelList());
    // Lists the printers once more through the CUPS utility itself, so copies made on that route
    // are covered by the check below too.
    ASSERT_TRUE(FwlCUPSAccessUtility::registrationPrinterList().size() > 0);
    // Queues of another maker, without a product and without a RID went through other paths.
    // (The rig's own folder lies there too.)
    EXPECT_EQ(platform::testing::TempDir::entriesOf(copies()),
              Strings{rig.folder().filename().string()});
}

// A server without queues, and one that has gone away.
class FwlPrinterInfoManagerWithoutPrintersTest : public PrivateCupsTest {
protected:
    static void SetUpTestSuite() { startServer({}); }
    static void TearDownTestSuite() { stopServer(); }
};

// A discovery that finds nothing is not remembered, which lets a device connected later appear
// without a call to resetInfo.
TEST_F(FwlPrinterInfoManagerWithoutPrintersTest, NoDeviceAtAllRepeatsDiscovery) {
    DiscoveryRig rig;
    EXPECT_EQ(rig.manager().registrationModelList(), std::nullopt);
    EXPECT_EQ(rig.manager().registrationModelList(), std::nullopt);
    // Two calls, two searches: compare the single search when the first one found something.
    EXPECT_EQ(rig.usb.calls, 2);
    EXPECT_EQ(rig.manager().printerModelList(), std::nullopt);

    // A scanner connected since: found on the next call.
    rig.usb.products = {{product(0x0101)}};
    EXPECT_EQ(rig.manager().registrationModelList(), Strings{"KAVRO Flatline F21/F210"});
    // With a scanner but no printer this list stays absent instead of becoming empty.
    EXPECT_EQ(rig.manager().printerModelList(), std::nullopt);
    EXPECT_TRUE(rig.manager().registrationPrinterInfo().empty());
}

TEST_F(FwlPrinterInfoManagerWithoutPrintersTest, AServerThatIsGoneGivesNoPrinters) {
    // Stopped before the rig is made, so the whole discovery runs without a server. The scanner
    // must be found all the same.
    cups().stop();
    DiscoveryRig rig;
    rig.usb.products = {{product(0x0101)}};
    EXPECT_EQ(rig.manager().registrationModelList(), Strings{"KAVRO Flatline F21/F210"});
    EXPECT_EQ(rig.manager().printerModelList(), std::nullopt);
    // Restart so that later tests of this program find a server again.
    ASSERT_EQ(cups().start(copies().parent_path() / "cups-again"), std::nullopt);
}

} // namespace
