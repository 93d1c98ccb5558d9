#pragma once

#include "navigator/devices/VIOPInterface.h"
#include "platform/DynamicLibrary.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The printer driver's RIO support library, which knows each print queue's printer address.
// Loaded on first need and kept until the manager goes; used from one thread at a time.
class FwlRIOAccessManager {
public:
    static constexpr std::string_view kFrameworkPath =
        "/Library/Printers/KAVRO/RIOSupport/RIOSupport.framework";
    // The library's code inside its folder.
    static constexpr std::string_view kLibraryName = "RIOSupport.so";

    explicit FwlRIOAccessManager(platform::SystemLayout layout) : layout_(std::move(layout)) {}
    FwlRIOAccessManager(const FwlRIOAccessManager&) = delete;
    FwlRIOAccessManager& operator=(const FwlRIOAccessManager&) = delete;

    // The queue's printer address; absent without the library, its function or an answer.
    std::optional<platform::Data> printerAddressFromQueueName(const std::string& queueName);

private:
    // Loads the library and looks its function up, once.
    RIOSupportCreateRIOAddressFromQNameFunction RAM_AddressFunction();

    platform::SystemLayout layout_;
    bool bool_IsLoaded = false;
    std::unique_ptr<platform::DynamicLibrary> bundleRef_RIOSupport;
    RIOSupportCreateRIOAddressFromQNameFunction function_CreateAddress = nullptr;
};

} // namespace navigator
