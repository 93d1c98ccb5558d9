#pragma once

#include "navigator/devices/FwlRIOAccessManager.h"
#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace navigator {

// The printer I/O channel through the printer driver's I/O plug-in: each print queue's
// printer address, the printer attribute of a model, and reads of printer data over the
// channel. The address cache and the support library are used by the server access worker
// only, one request at a time.
class FwlIOAccessManager {
public:
    static constexpr std::string_view kPlugInPath =
        "/Library/Printers/KAVRO/RIOSupport/VIOP.plugin";
    // "%@" stands for the printer's model name.
    static constexpr std::string_view kSupportPrinterFile =
        "/Library/Printers/KAVRO/InkjetPrinter2/SupportPrinters/%@.data/Contents/Resources/"
        "SupportPrinter.xml";
    static constexpr std::string_view kAttributeKey = "KVVIOAttribute";

    // Kinds of printer data.
    static constexpr std::string_view kPrinterStatusDataKey = "printer status data";
    static constexpr std::string_view kPrinterAppletDataKey = "printer applet data";
    static constexpr std::string_view kPrinterCSICDataKey = "printer csic data";
    static constexpr std::string_view kPrinterFirmwareVersionDataKey =
        "printer firmware version data";

    // Failures of a read.
    static constexpr int kHandlerNotMade = 3; // not raised: making a handler cannot fail here
    static constexpr int kNothingRead = 4;    // no kind asked, or the status read failed
    static constexpr int kChannelNotOpened = 6;

    using PrinterData = std::map<std::string, platform::Data, std::less<>>;
    using ReadResult = std::variant<PrinterData, int>;

    // The printer address kept in a queue's print job template, for systems before 10.5.
    using TemplateAddressSource =
        std::function<std::optional<platform::Data>(const std::string& queueName)>;

    // The process-wide manager, created on first use with the default layout and kept to the
    // end of the process.
    static FwlIOAccessManager& sharedManager();

    // Every path under the layout's root; without a template source, queues on systems
    // before 10.5 have no address.
    explicit FwlIOAccessManager(platform::SystemLayout layout,
                                TemplateAddressSource templateAddress = {});
    FwlIOAccessManager(const FwlIOAccessManager&) = delete;
    FwlIOAccessManager& operator=(const FwlIOAccessManager&) = delete;

    // Replaces the job-template address source (the print-system side supplies it).
    void setTemplateAddressSource(TemplateAddressSource templateAddress);

    // True when the maker's printer I/O plug-in is installed.
    bool isExistIO() const;

    // The queue's printer address, from the cache or else from the support library (system
    // 10.5 and later) or the job template (before), cached when found.
    std::optional<platform::Data>
    printerAddressWithQueueName(const std::optional<std::string>& queueName);
    // Stores into the cache when both are present.
    void setPrinterAddress(const std::optional<platform::Data>& address,
                           const std::optional<std::string>& queueName);

    // The model's printer attribute ("KVVIOAttribute" of its support file); absent without
    // the file or the value, and for a model name that would leave the support folder.
    std::optional<std::string>
    searchInfoAttribute(const std::optional<std::string>& modelName) const;

    // Reads the kinds of data asked over a channel to the address: kind -> the whole reply
    // buffer, or a failure number (kNothingRead, kChannelNotOpened).
    ReadResult processPrinterDataWithPrinterAddress(const std::optional<platform::Data>& address,
                                                    const std::optional<std::string>& attribute,
                                                    const std::vector<std::string>& keys);

private:
    platform::SystemLayout layout_;
    FwlEnvironmentUtility environment_;
    TemplateAddressSource templateAddress_;
    std::map<std::string, platform::Data> mutableDictionary_PrinterInfo;
    FwlRIOAccessManager rioAccess_Manager;
};

} // namespace navigator
