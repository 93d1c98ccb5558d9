#pragma once

#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

class FwlQueuePPD;

// Stateless operations on the print system: CUPS destinations and jobs, and the PPD files that
// CUPS hands out for its queues. The server is the one CUPS itself chooses (the CUPS_SERVER
// environment variable, else the client configuration, else the local scheduler).
class FwlCUPSAccessUtility {
public:
    // Keys of the dictionaries of registrationPrinterList.
    static constexpr std::string_view kQueueNameKey = "queue_name";
    static constexpr std::string_view kPrinterTypeKey = "printer_type";
    static constexpr std::string_view kDisplayNameKey = "display_name";
    static constexpr std::string_view kDeviceIDKey = "device_ID";
    static constexpr std::string_view kMarketKey = "kvij_market";

    // PPD main keywords of the maker's driver.
    static constexpr const char* kModelNameAttribute = "ModelName";
    static constexpr const char* kProductAttribute = "Product";
    static constexpr const char* kDeviceIDAttribute = "KVIJ1284DeviceID";
    static constexpr const char* kMarketAttribute = "KVIJMarket";

    // The network address of a queue's printer. CUPS keeps no print job templates, so the
    // address is the host of the queue's device URI when that names a host on the network
    // (ipp, ipps, http, https, socket, lpd); absent for local devices (usb, file, ...), for
    // service names (dnssd) and for unknown queues.
    static std::optional<std::string> printerAddressFromTemplate(const std::string& queueName);

    // One dictionary per local queue of the maker whose PPD gives both a model name and a
    // market (keys above); remote queues are never listed. Empty when there is none.
    static std::vector<platform::Dictionary> registrationPrinterList();

    // Completion time of the latest of the user's own finished jobs on the queue; absent when
    // the server cannot be reached or no job has finished.
    static std::optional<platform::Date> lastPrintDateWithQueueName(const std::string& queueName);

    // The names of the CUPS destinations in the order CUPS gives them (instances left out:
    // they are the same queue).
    static std::vector<std::string> destinationNames();

private:
    // {"device_ID", "kvij_market"} of the queue's PPD when both are present.
    static std::optional<platform::Dictionary>
    CAU_PPDInfoWithQueueName(const std::string& queueName);
    // The queue's PPD as CUPS hands it out; the copy goes with the object.
    static std::unique_ptr<FwlQueuePPD>
    CAU_CreatePPDFileNameWithQueueName(const std::string& queueName);
};

} // namespace navigator
