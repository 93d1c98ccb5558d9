// The demo RIO support library: a print queue's printer address, as the demo printers file
// names it ("queue QUEUE ADDRESS").

#include "DemoPrinterFile.h"
#include "navigator/devices/VIOPInterface.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {
// Just its address matters: it lies inside this library, so readFile can use it as the anchor from
// which the RIOSupport folder is found.
const int kAnchor = 0;
} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned char*
RIOSupportCreateRIOAddressFromQName(const char* queueName, size_t* length) {
    // Breaks the build when this signature drifts from the function type in the interface header.
    static_assert(std::is_same_v<decltype(&RIOSupportCreateRIOAddressFromQName),
                                 RIOSupportCreateRIOAddressFromQNameFunction>);
    if (queueName == nullptr || length == nullptr)
        return nullptr;
    const auto file = demoprinter::readFile(&kAnchor, 2);
    if (!file)
        return nullptr;
    const auto queue = file->queues.find(queueName);
    if (queue == file->queues.end() || queue->second.empty()) {
        // A queue listed with an empty address counts as unknown, and *length stays as it was.
        file->log(std::string("rio ") + queueName + " -> none");
        return nullptr;
    }
    file->log(std::string("rio ") + queueName + " -> " + queue->second);
    // The bytes carry no terminating NUL, so *length is their one measure; nothing here keeps the
    // pointer.
    auto* bytes = static_cast<unsigned char*>(std::malloc(queue->second.size()));
    if (bytes == nullptr)
        return nullptr;
    std::memcpy(bytes, queue->second.data(), queue->second.size());
    *length = queue->second.size();
    return bytes;
}
}
