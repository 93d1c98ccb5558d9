#include "navigator/devices/FwlUSBConnectedProductManager.h"

#include <libusb.h>

#include <array>
#include <fstream>
#include <string_view>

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
    std::vector<FwlConnectedProduct> products;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS)
            continue;
        if (descriptor.idVendor != vendorID())
            continue;
        products.push_back({deviceName(devices[i]), descriptor.idProduct});
    }
    if (count >= 0)
        libusb_free_device_list(devices, 1);
    libusb_exit(context);
    if (products.empty())
        return std::nullopt;
    return products;
}
