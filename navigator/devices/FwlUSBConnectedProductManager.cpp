#include "navigator/devices/FwlUSBConnectedProductManager.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <utility>

namespace navigator {

#ifndef FETCHWELL_USB_VENDOR_ID
#error "FETCHWELL_USB_VENDOR_ID must be defined by the build"
#endif

namespace {

// The sysfs name of a USB device: "<bus>-<port>.<port>..." ("usb<bus>" for a root hub).
std::optional<std::string> sysfsName(libusb_device* device) {
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    const std::string bus = std::to_string(libusb_get_bus_number(device));
    if (depth < 0)
        return std::nullopt;
    if (depth == 0)
        return "usb" + bus;
    std::string name = bus + "-";
    for (int i = 0; i < depth; ++i) {
        if (i > 0)
            name += '.';
        name += std::to_string(ports[static_cast<std::size_t>(i)]);
    }
    return name;
}

// The product string the kernel cached when the device was attached: read without opening
// the device, so no access right to it is needed and its driver is left undisturbed.
std::optional<std::string> deviceName(libusb_device* device) {
    const auto name = sysfsName(device);
    if (!name)
        return std::nullopt;
    std::ifstream file("/sys/bus/usb/devices/" + *name + "/product");
    std::string product;
    if (!file || !std::getline(file, product))
        return std::nullopt;
    for (const char c : product)
        if (static_cast<unsigned char>(c) > 0x7F || c == '\0')
            return std::nullopt; // the name is ASCII
    return product;
}

// Bus number followed by the port numbers from the root hub.
std::vector<int> placeOnBus(libusb_device* device) {
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    std::vector<int> place{libusb_get_bus_number(device)};
    for (int i = 0; i < depth; ++i)
        place.push_back(ports[static_cast<std::size_t>(i)]);
    return place;
}

} // namespace

std::uint16_t FwlUSBConnectedProductManager::vendorID() {
    return static_cast<std::uint16_t>(FETCHWELL_USB_VENDOR_ID);
}

std::optional<std::vector<FwlConnectedProduct>>
FwlUSBConnectedProductManager::connectedProductList() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS)
        return std::nullopt;
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    // libusb's list order is its own; devices are listed by their place on the bus instead
    // (bus number, then the ports from the root hub), so the order stays the same from one
    // enumeration to the next.
    std::vector<std::pair<std::vector<int>, FwlConnectedProduct>> found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS)
            continue;
        if (descriptor.idVendor != vendorID())
            continue;
        found.emplace_back(placeOnBus(devices[i]),
                           FwlConnectedProduct{deviceName(devices[i]), descriptor.idProduct});
    }
    if (count >= 0)
        libusb_free_device_list(devices, 1);
    libusb_exit(context);
    if (found.empty())
        return std::nullopt;
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FwlConnectedProduct> products;
    for (auto& entry : found)
        products.push_back(std::move(entry.second));
    return products;
}

} // namespace navigator
