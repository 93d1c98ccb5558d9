#pragma once

#include "navigator/devices/FwlUSBConnectedProductManager.h"
#include "platform/SystemLayout.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The maker's scanners among the connected USB devices, named through the installed scanner
// drivers (TWAIN data sources), the navigator's own scanner list and the image-capture support
// application. Used by printer discovery, from its one thread, under its lock.
class FwlScannerInfoManager {
public:
    using ProductSource = std::function<std::optional<std::vector<FwlConnectedProduct>>()>;

    static constexpr std::string_view kTwainDataSourcesFolder =
        "/Library/Image Capture/TWAIN Data Sources";
    static constexpr std::string_view kScannerApplication =
        "/Library/Image Capture/Devices/KAVRO Scanner.app";
    static constexpr std::string_view kScannerListResource =
        "com.kavro.Fetchwell.SupportScannerList";

    // Reads the TWAIN data source list under the layout's root. ownBundle is the navigator's
    // application folder (its Resources hold the scanner list); products lists the connected
    // devices (USB through libusb unless a test gives its own).
    FwlScannerInfoManager(
        platform::SystemLayout layout, std::filesystem::path ownBundle,
        ProductSource products = &FwlUSBConnectedProductManager::connectedProductList);

    // The process-wide manager: the default layout, the running program's application folder
    // and USB. Created on first use, never destroyed.
    static FwlScannerInfoManager& sharedManager();

    // Enumerates the connected products again and names them; absent when no name was found.
    void reloadScannerList();
    const std::optional<std::vector<std::string>>& scannerNameList() const {
        return array_scannerName;
    }
    const std::optional<std::vector<std::string>>& twainDriverList() const {
        return array_twainDriverList;
    }

    // "0x%04X" of a product ID: the key of the scanner list and of the model information.
    static std::string productIDKey(std::uint16_t productID);

private:
    std::optional<std::string> SIM_ScannerName(std::uint16_t productID) const;
    std::optional<std::string> SIM_TwainScannerName(std::uint16_t productID) const;
    std::optional<std::string> SIM_OwnListScannerName(const std::string& key) const;
    std::optional<std::string> SIM_ModelInfoScannerName(const std::string& key) const;

    platform::SystemLayout layout_;
    std::filesystem::path ownBundle_;
    ProductSource products_;
    std::optional<std::vector<std::string>> array_scannerName;
    std::optional<std::vector<std::string>> array_twainDriverList;
};

} // namespace navigator
