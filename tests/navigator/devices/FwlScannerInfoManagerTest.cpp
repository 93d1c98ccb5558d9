/*
 * Builds a temporary system root with TWAIN data sources and a model information list, plus a
 * navigator bundle with its own list, and checks which names connected products get. A product is
 * looked up in the data sources first, then in the bundle's list, then in the model information.
 * The fake USB source supplies the products, and names appear only after reloadScannerList, so
 * nameOf sets the products, creates a manager and reloads before it reads. The last test checks
 * the keys of the shipped list against productIDKey.
 */
#include "navigator/devices/FwlScannerInfoManager.h"

#include "platform/PropertyList.h"
#include "tests/navigator/devices/DeviceTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using device_test::FakeProducts;
using device_test::product;
using device_test::writePlist;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Strings = std::vector<std::string>;

// A system root with the maker's scanner drivers and a navigator folder with its own list.
class FwlScannerInfoManagerTest : public ::testing::Test {
protected:
    FwlScannerInfoManagerTest() {
        // The bundle's list below also has 0x0101, under the name "Own F21", so the name that
        // comes back shows which source was used.
        addDataSource("KAVRO Flatline F21.ds", Array{Dictionary{{"product", 0x0101}}},
                      "KAVRO Flatline F21 TWAIN");
        // Hexadecimal text, after an entry without a product.
        addDataSource("KAVRO Hex.ds",
                      Array{Dictionary{{"vendor", 1}}, Dictionary{{"product", "12a"}}},
                      "KAVRO Hex Scanner");
        // A match without a name goes on to the next data source.
        addDataSource("KAVRO Nameless.ds", Array{Dictionary{{"product", 0x0150}}}, std::nullopt);
        // Shares 0x0150 with the nameless source and is listed after it, so this name is found
        // only if the search goes on past the first match.
        addDataSource("KAVRO Zed.ds", Array{Dictionary{{"product", 0x0150}}}, "KAVRO Zed");
        // Not the maker's, or not a data source.
        addDataSource("Other Maker.ds", Array{Dictionary{{"product", 0x0160}}}, "Other 160");
        // Has the maker's prefix but not the .ds extension. Together with "Other Maker.ds" it is
        // the sole source for 0x0160, which must therefore stay without a name.
        addDataSource("KAVRO Notes.txt", Array{Dictionary{{"product", 0x0160}}}, "Notes 160");

        // The overlaps are deliberate: 0x0101 and 0x012A also belong to data sources, which must
        // win, while 0x0102 also stands in the model information, which must lose.
        bundle_ = device_test::writeOwnBundle(root_.path(), Dictionary{
                                                                {"0x0101", "Own F21"},
                                                                {"0x0102", "KAVRO Flatline F31"},
                                                                {"0x012A", "Own 12A"},
                                                            });
        writePlist(
            modelInfoPath(),
            Dictionary{
                {"0x0201", Dictionary{{"Region Name", Dictionary{{"WW", "KAVRO WW Name"},
                                                                 {"Generic", "Generic 201"}}}}},
                {"0x0202", Dictionary{{"Region Name", Dictionary{{"Generic", "KAVRO Generic"}}}}},
                {"0x0203", Dictionary{{"Region Name", Dictionary{{"JP", "Japan only"}}}}},
                {"0x0204", Dictionary{{"Model", "no region names"}}},
                {"0x0102", Dictionary{{"Region Name", Dictionary{{"WW", "ModelInfo F31"}}}}},
            });
    }

    platform::SystemLayout layout() const { return platform::SystemLayout(root_.path() / "root"); }
    fs::path twainFolder() const {
        return layout().resolve(FwlScannerInfoManager::kTwainDataSourcesFolder);
    }
    fs::path modelInfoPath() const {
        return layout().resolve(FwlScannerInfoManager::kScannerApplication) / "Contents" /
               "Resources" / "ModelInfo.plist";
    }

    // Writes the two property lists of a data source: the USB products it serves and, separately,
    // its display name. Without a twainName the key is left out altogether rather than set to
    // empty text.
    void addDataSource(const std::string& name, const Array& devices,
                       const std::optional<std::string>& twainName) {
        const fs::path contents = twainFolder() / name / "Contents";
        writePlist(contents / "Info.plist",
                   Dictionary{{"usb", Dictionary{{"IOUSBDevice", devices}}}});
        // The vendor is the same for each data source, "Other Maker.ds" included, so this field
        // cannot be what keeps that one out of the results.
        Dictionary info{{"Vendor", "KAVRO"}};
        if (twainName)
            info["TwainName"] = *twainName;
        writePlist(contents / "Resources" / "DeviceInfo.plist", info);
    }

    // The manager reads usb_ at each reload, so a test may change usb_.products after creating it.
    FwlScannerInfoManager manager() {
        return FwlScannerInfoManager(layout(), bundle_, usb_.source());
    }

    // Looks up a single product with a new manager, so nothing carries over between calls. A
    // product without a name leaves the whole list absent, not empty, and that is returned as
    // nullopt.
    std::optional<std::string> nameOf(std::uint16_t productID) {
        usb_.products = {{product(productID)}};
        FwlScannerInfoManager m = manager();
        m.reloadScannerList();
        if (!m.scannerNameList())
            return std::nullopt;
        EXPECT_EQ(m.scannerNameList()->size(), 1u);
        return m.scannerNameList()->front();
    }

    platform::testing::TempDir root_;
    fs::path bundle_;
    FakeProducts usb_;
};

TEST_F(FwlScannerInfoManagerTest, ProductIDKeys) {
    // Keys have four upper-case digits padded with zeros. The lists are keyed by this exact text,
    // so a change of format would make their entries unreachable.
    EXPECT_EQ(FwlScannerInfoManager::productIDKey(0x12A), "0x012A");
    EXPECT_EQ(FwlScannerInfoManager::productIDKey(0), "0x0000");
    EXPECT_EQ(FwlScannerInfoManager::productIDKey(0xBEEF), "0xBEEF");
}

TEST_F(FwlScannerInfoManagerTest, TheMakersDataSourcesInListingOrder) {
    // The nameless source belongs here too, because this list goes by the file name and does not
    // depend on a TwainName.
    const Strings expected{(twainFolder() / "KAVRO Flatline F21.ds").string(),
                           (twainFolder() / "KAVRO Hex.ds").string(),
                           (twainFolder() / "KAVRO Nameless.ds").string(),
                           (twainFolder() / "KAVRO Zed.ds").string()};
    EXPECT_EQ(manager().twainDriverList(), expected);
}

TEST_F(FwlScannerInfoManagerTest, NameSourcesInTheirOrder) {
    struct Case {
        std::uint16_t productID;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {0x0101, "KAVRO Flatline F21 TWAIN"}, // data source before the own list
        {0x012A, "KAVRO Hex Scanner"},        // "12a" read as hexadecimal
        {0x0150, "KAVRO Zed"},                // the nameless match went on
        {0x0102, "KAVRO Flatline F31"},       // own list before the model information
        {0x0201, "KAVRO WW Name"},
        {0x0202, "KAVRO Generic"}, // no "WW": "Generic"
        {0x0203, std::nullopt},    // neither
        {0x0204, std::nullopt},    // no region names
        {0x0160, std::nullopt},    // only in another maker's and a non-data-source entry
        {0x7777, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(c.productID), c.name) << FwlScannerInfoManager::productIDKey(c.productID);
}

TEST_F(FwlScannerInfoManagerTest, ReloadKeepsOrderAndDuplicatesAndForgetsOldDevices) {
    // Five products go in and three names come out: the one without an ID and the unknown 0x7777
    // are dropped, while the repeated 0x0102 keeps both its places.
    usb_.products = {{product(0x0102), FwlConnectedProduct{"no product ID", std::nullopt},
                      product(0x7777), product(0x0201), product(0x0102)}};
    FwlScannerInfoManager m = manager();
    EXPECT_EQ(m.scannerNameList(), std::nullopt);
    m.reloadScannerList();
    EXPECT_EQ(m.scannerNameList(),
              (Strings{"KAVRO Flatline F31", "KAVRO WW Name", "KAVRO Flatline F31"}));

    // An absent product list must clear the names of the previous reload instead of leaving them
    // in place.
    usb_.products = std::nullopt;
    m.reloadScannerList();
    EXPECT_EQ(m.scannerNameList(), std::nullopt);
    // Products are connected this time, but none has a name, and the result is again absent rather
    // than an empty list.
    usb_.products = {{product(0x7777)}};
    m.reloadScannerList();
    EXPECT_EQ(m.scannerNameList(), std::nullopt);
}

TEST_F(FwlScannerInfoManagerTest, MissingOrBrokenSourcesGiveNoName) {
    fs::remove_all(twainFolder());
    // The text breaks off right after the key 0x0201, so the lookup of that product below must not
    // profit from a half-read list.
    platform::testing::writeText(modelInfoPath(), "<plist><dict><key>0x0201");
    platform::testing::writeText(
        bundle_ / "Contents" / "Resources" /
            (std::string(FwlScannerInfoManager::kScannerListResource) + ".plist"),
        "not a property list");
    EXPECT_EQ(manager().twainDriverList(), std::nullopt);
    // 0x0101 had a name in two places, the data source now removed and the bundle's list now
    // unreadable.
    EXPECT_EQ(nameOf(0x0101), std::nullopt);
    EXPECT_EQ(nameOf(0x0201), std::nullopt);

    // A broken data source is passed over for the next source.
    addDataSource("KAVRO Broken.ds", Array{Dictionary{{"product", 0x0102}}}, "unused");
    // Replaces the valid Info.plist just written. The bundle's list is still unreadable, so 0x0102
    // can get its name only from the model information.
    platform::testing::writeText(twainFolder() / "KAVRO Broken.ds" / "Contents" / "Info.plist",
                                 "{");
    writePlist(modelInfoPath(),
               Dictionary{{"0x0102", Dictionary{{"Region Name", Dictionary{{"WW", "F31"}}}}}});
    EXPECT_EQ(nameOf(0x0102), "F31");
}

TEST(FwlScannerListResourceTest, ShippedListMapsProductIDKeysToNames) {
    const auto list = platform::PropertyList::readFile(
        fs::path(FETCHWELL_BUNDLE_DIR) / "Contents" / "Resources" /
        (std::string(FwlScannerInfoManager::kScannerListResource) + ".plist"));
    ASSERT_TRUE(list && list->isDictionary());
    ASSERT_FALSE(list->asDictionary()->empty());
    for (const auto& [key, name] : *list->asDictionary()) {
        // Asserted before the key is taken apart, since substr and stoul throw on text that is too
        // short or has no digits.
        ASSERT_EQ(key.size(), 6u) << key;
        const auto id = static_cast<std::uint16_t>(std::stoul(key.substr(2), nullptr, 16));
        // The round trip also finds keys in the wrong case: "0x012a" would parse to 0x12A but be
        // written back as "0x012A", and so fail.
        EXPECT_EQ(FwlScannerInfoManager::productIDKey(id), key);
        EXPECT_TRUE(name.isString() && !name.asString()->empty()) << key;
    }
}

} // namespace
