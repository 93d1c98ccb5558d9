#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

// One USB device of the maker that is connected now. Either field is absent when it cannot be
// read.
struct FwlConnectedProduct {
    // The device's name as the system knows it ("DeviceName"): the product string that the
    // kernel read from the device.
    std::optional<std::string> DeviceName;
    // The device's 16-bit USB product ID ("ProductID").
    std::optional<std::uint16_t> ProductID;

    bool operator==(const FwlConnectedProduct&) const = default;
};

// The maker's USB devices, enumerated through libusb.
class FwlUSBConnectedProductManager {
public:
    // The maker's USB vendor ID (a setting of the build).
    static std::uint16_t vendorID();

    // The connected devices of the maker's vendor ID, by their place on the bus (bus number,
    // then ports); absent when there is none or USB cannot be asked.
    static std::optional<std::vector<FwlConnectedProduct>> connectedProductList();
};

} // namespace navigator
