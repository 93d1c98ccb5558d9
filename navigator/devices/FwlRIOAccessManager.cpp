/*
 * Asks a library loaded at run time for a queue's printer address and returns the bytes as owned
 * data. printerAddressFromQueueName gets the function through RAM_AddressFunction, which caches
 * the outcome.
 */
#include "navigator/devices/FwlRIOAccessManager.h"

#include <cstdlib>

namespace navigator {

RIOSupportCreateRIOAddressFromQNameFunction FwlRIOAccessManager::RAM_AddressFunction() {
    if (!bool_IsLoaded) {
        // Set before the attempt, so a failed load is remembered too and later calls return null
        // without trying again.
        bool_IsLoaded = true;
        bundleRef_RIOSupport = platform::DynamicLibrary::open(layout_.resolve(kFrameworkPath) /
                                                              std::string(kLibraryName));
        if (bundleRef_RIOSupport)
            function_CreateAddress =
                bundleRef_RIOSupport->function<RIOSupportCreateRIOAddressFromQNameFunction>(
                    RIO_SUPPORT_ADDRESS_FUNCTION_NAME);
    }
    return function_CreateAddress;
}

std::optional<platform::Data>
FwlRIOAccessManager::printerAddressFromQueueName(const std::string& queueName) {
    const auto createAddress = RAM_AddressFunction();
    if (!createAddress)
        return std::nullopt;
    std::size_t length = 0;
    unsigned char* bytes = createAddress(queueName.c_str(), &length);
    if (!bytes)
        return std::nullopt;
    // The bytes are copied first because the buffer belongs to this caller and is released with
    // free.
    platform::Data address(bytes, bytes + length);
    std::free(bytes);
    return address;
}

} // namespace navigator
