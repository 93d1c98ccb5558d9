/*
 * Runs the product listing tool under umockdev-run and compares its output with the devices that
 * were described. Each test gives listOn a set of EmulatedDevice values; describe turns them into
 * umockdev text, which goes to a file that umockdev-run loads before it starts the tool. Discovery
 * thus happens in the child process, and the tests see only its standard output. SetUp must find
 * umockdev-run first, as listOn dereferences its path.
 */
#include "navigator/devices/FwlUSBConnectedProductManager.h"

#include "platform/ChildProcess.h"
#include "tests/navigator/devices/DeviceTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

// USB discovery through libusb on devices that umockdev emulates: umockdev-run gives the
// program a /sys and /dev of its own, which libusb (and the udev library under it) enumerate
// like real ones.
namespace {

namespace fs = std::filesystem;

struct EmulatedDevice {
    std::uint16_t vendor;
    std::uint16_t product;
    // When empty, describe leaves the product attribute out, which gives a device without a name.
    std::string productString;
    std::string port; // "1" for 1-1
};

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Only the low byte is used, so a 16-bit value gives its low byte as it is and its high byte after
// a shift by eight.
std::string hexByte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

// One device in umockdev's description format: udev properties, sysfs attributes and the
// binary descriptors (device, one configuration with one vendor-specific interface).
std::string describe(const EmulatedDevice& device, int number) {
    // Device numbers start at 2, because the root hub of a Linux bus has number 1. The first
    // device gets the node bus/usb/001/002.
    const std::string devnum = std::to_string(number + 2);
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03d", number + 2);
    // USB descriptors hold 16-bit values low byte first, so product 0x012A is written as 2a01
    // here, but as 012a in the idProduct attribute below.
    std::string descriptors = "1201000200000040" + hexByte(device.vendor) +
                              hexByte(device.vendor >> 8) + hexByte(device.product) +
                              hexByte(device.product >> 8) + "000101020301" +
                              "09021200010100803209040000" + "00ff000000";
    const std::string name = "1-" + device.port;
    std::string text;
    text += "P: /devices/pci0000:00/0000:00:14.0/usb1/" + name + "\n";
    text += std::string("N: ") + node + "\n";
    text += std::string("E: DEVNAME=/dev/") + node + "\n";
    text += "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n";
    // Pads to three digits, "2" becoming "002". The min keeps the unsigned subtraction from
    // wrapping round if the number is longer than that.
    text += "E: BUSNUM=001\nE: DEVNUM=" +
            std::string(3 - std::min<std::size_t>(3, devnum.size()), '0') + devnum + "\n";
    text += "A: busnum=1\nA: devnum=" + devnum + "\n";
    text += "A: idVendor=" + hex4(device.vendor) + "\nA: idProduct=" + hex4(device.product) + "\n";
    text += "A: speed=480\nA: bConfigurationValue=1\n";
    if (!device.productString.empty())
        text += "A: product=" + device.productString + "\n";
    // The empty line ends the record, so listOn can simply join the descriptions of several
    // devices.
    text += "H: descriptors=" + descriptors + "\n\n";
    return text;
}

class FwlUSBConnectedProductManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        umockdevRun_ = platform::findExecutable("umockdev-run");
        if (!umockdevRun_)
            GTEST_SKIP() << "umockdev-run is not installed (package umockdev)";
        // umockdev-run preloads its library ahead of a sanitizer build's runtime.
        std::string asan = "verify_asan_link_order=0";
        // Options already set for the test run are kept, with the new one added after a colon.
        if (const char* old = std::getenv("ASAN_OPTIONS"))
            asan = std::string(old) + ":" + asan;
        asanOptions_.emplace("ASAN_OPTIONS", asan);
    }

    // Runs the listing tool on the emulated devices; its standard output.
    std::string listOn(const std::vector<EmulatedDevice>& devices,
                       const std::vector<std::string>& toolArguments = {}) {
        const fs::path file = folder_ / "devices.umockdev";
        std::string description;
        for (std::size_t i = 0; i < devices.size(); ++i)
            description += describe(devices[i], static_cast<int>(i));
        platform::testing::writeText(file, description);

        std::vector<std::string> arguments;
        // With no devices the option is left out, and the tool runs on an emulated system that has
        // none.
        if (!devices.empty())
            arguments = {"--device", file.string()};
        // Ends umockdev-run's own options, so that --root and --bundle reach the tool.
        arguments.push_back("--");
        arguments.push_back(USB_PRODUCTS_TOOL);
        arguments.insert(arguments.end(), toolArguments.begin(), toolArguments.end());
        platform::ChildProcessLauncher launcher;
        platform::ProcessOptions options;
        options.standardOutput = platform::ChildStream::Capture;
        options.standardError = platform::ChildStream::Capture;
        const auto result = launcher.run(*umockdevRun_, arguments, options);
        EXPECT_TRUE(result.succeeded()) << result.standardError;
        return result.standardOutput;
    }

    const std::uint16_t maker = FwlUSBConnectedProductManager::vendorID();
    std::optional<fs::path> umockdevRun_;
    std::optional<platform::testing::ScopedEnv> asanOptions_;
    platform::testing::TempDir folder_;
};

TEST_F(FwlUSBConnectedProductManagerTest, ListsTheMakersDevicesWithProductIDAndName) {
    // Flips the lowest bit of both bytes, so the foreign vendor differs from the maker in each:
    // 0x1234 would give 0x1335.
    const std::uint16_t other = static_cast<std::uint16_t>(maker ^ 0x0101);
    // Listed by place on the bus, whatever the order of their description.
    const std::string listed = listOn({
        {maker, 0x0101, "", "4"}, // without a product string
        {other, 0x012A, "Someone else's camera", "2"},
        {maker, 0x012A, "Flatline F90 Film", "1"},
        {maker, 0x0102, "Flatline F31", "3"},
    });
    // Ports 1, 3 and 4 in that order; port 2 is the foreign device, and "-" stands for the missing
    // name.
    EXPECT_EQ(listed, "0x012A Flatline F90 Film\n0x0102 Flatline F31\n0x0101 -\n");
}

TEST_F(FwlUSBConnectedProductManagerTest, NoDeviceOfTheMakerIsAbsent) {
    EXPECT_EQ(listOn({}), "absent\n");
    EXPECT_EQ(listOn({{static_cast<std::uint16_t>(maker + 1), 0x0101, "Other", "1"}}), "absent\n");
}

TEST_F(FwlUSBConnectedProductManagerTest, ScannersNamedFromTheShippedList) {
    // The navigator's own application folder of the build and an empty system root.
    const fs::path root = folder_ / "root";
    // The root stays empty, so it offers neither data sources nor model information, and the names
    // can come only from the bundle's list.
    fs::create_directories(root);
    const std::string names = listOn({{maker, 0x0101, "Flatline F21", "1"},
                                      {maker, 0x7777, "Unknown", "2"},
                                      {maker, 0x0101, "Flatline F21", "4"}},
                                     {"--root", root.string(), "--bundle", FETCHWELL_BUNDLE_DIR});
    // The names are those of the list, not the devices' own "Flatline F21". The unknown product
    // gives no line, and the same model connected twice gives two.
    EXPECT_EQ(names, "KAVRO Flatline F21/F210\nKAVRO Flatline F21/F210\n");
}

} // namespace
