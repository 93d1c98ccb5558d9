#pragma once

#include "navigator/devices/VIOPInterface.h"
#include "navigator/devices/XPlugin.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// One channel to a printer through the VIOP plug-in: made with the printer's address, opened,
// used for status reads and control commands, closed, released. Lives for one read.
class VIOHandler {
public:
    static constexpr std::string_view kPlugInPath =
        "/Library/Printers/KAVRO/RIOSupport/VIOP.plugin";
    static constexpr std::uint32_t kLowestPlugInVersion = 0x314;

    using StatusBuffer = std::array<char, VIOP_STATUS_BUFFER_SIZE>;

    // Loads the newer usable one of the installed plug-in (kPlugInPath under the layout's
    // root) and the plug-in at plugInPath, and hands it the open parameters. Without an
    // address or a plug-in path nothing is loaded.
    VIOHandler(std::optional<platform::Data> printerAddress,
               std::optional<std::filesystem::path> plugInPath,
               std::optional<std::string> printerAttribute, const platform::SystemLayout& layout);
    // Closes the channel when open, disposes of what the plug-in accepted, releases the
    // interface and unloads the plug-in.
    ~VIOHandler();
    VIOHandler(const VIOHandler&) = delete;
    VIOHandler& operator=(const VIOHandler&) = delete;

    // 0 when the channel opened; -1 unless the plug-in accepted the open parameters.
    std::int32_t Open();
    // Always 0.
    std::int32_t Close();
    // -1 unless the channel is open; else the plug-in's status, 0 when the buffer was filled.
    std::int32_t Status(StatusBuffer& buffer);
    std::int32_t Control(ControlElement& element);

    bool isCreated() const { return bool_IsCreated; }
    bool isOpen() const { return bool_IsOpen; }

    // The plug-in version of a plug-in folder: the "CFBundleVersion" of its
    // Contents/Info.plist read by bundleVersionNumber; 0 without one.
    static std::uint32_t plugInVersion(const std::filesystem::path& plugInPath);
    // 'D.DD' or 'DD.DD' with the dot dropped and the digits read as hexadecimal nibbles
    // ('3.14' is 0x314, '10.02' is 0x1002); 0 for any other form.
    static std::uint32_t bundleVersionNumber(std::string_view version);

    // Handed to the plug-in for its errors: answers the code unchanged.
    static std::int32_t VIOXErrorCallBack(void* context, std::int32_t errorCode);

private:
    const VIOPInterfaceTable& table() const { return **static_cast<VIOPInterfaceTable**>(io_); }

    std::unique_ptr<XPlugin> xPlugin_;
    void* io_ = nullptr;
    bool bool_IsCreated = false;
    bool bool_IsOpen = false;
    // The open parameters and what they point at stay put for the plug-in's use until
    // disposal.
    platform::Data address_;
    VIOPData addressData_{};
    std::optional<std::string> attribute_;
    VIOPOpenParameters parameters_{};
};

} // namespace navigator
