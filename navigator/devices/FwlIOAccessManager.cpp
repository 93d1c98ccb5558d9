/*
 * Finds the printer address of a print queue and reads blocks of printer data through a plug-in at
 * a fixed path. An address lookup goes through a map keyed by queue name; only a miss asks one of
 * two sources, picked by the system version, and an address that is found goes into the map.
 * Reading is separate: the caller passes in the address and attribute, one VIOHandler is opened
 * for the call, and status, the fixed commands and the firmware version follow in that order. A
 * refused command merely leaves its key out of the result, while a failed open or status read
 * gives a number instead.
 */
#include "navigator/devices/FwlIOAccessManager.h"

#include "navigator/devices/FwlCUPSAccessUtility.h"
#include "navigator/devices/VIOHandler.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace navigator {

namespace {

// A control command: two ASCII letters, the parameter length 1 (16 bits, little-endian) and
// the parameter byte.
struct PrinterCommand {
    std::string_view key;
    std::array<std::uint8_t, 5> bytes;
    // Also the size of the data handed back, since a reply is not cut to the part the plug-in
    // filled.
    std::size_t replySize;
};

// The commands of the printer data kinds, in the order they are read after the status.
constexpr PrinterCommand kAppletCommand{
    FwlIOAccessManager::kPrinterAppletDataKey, {'c', 'd', 0x01, 0x00, 0x00}, 1024};
constexpr PrinterCommand kCSICCommand{
    FwlIOAccessManager::kPrinterCSICDataKey, {'i', 'a', 0x01, 0x00, 0x00}, 2715};
// The firmware version in its two forms, tried in this order. A valid reply begins with the
// command letters and the parameter as two hexadecimal digits, and is not the "not given"
// or "busy" reply.
struct FirmwareVersionForm {
    PrinterCommand command;
    std::string_view prefix;
    std::string_view notGiven;
    std::string_view busy;
};
constexpr std::array<FirmwareVersionForm, 2> kFirmwareVersionForms{{
    {{FwlIOAccessManager::kPrinterFirmwareVersionDataKey, {'v', 'i', 0x01, 0x00, 0x04}, 256},
     "vi:04:",
     "vi:04:NA;",
     "vi:04:BUSY;"},
    {{FwlIOAccessManager::kPrinterFirmwareVersionDataKey, {'v', 'i', 0x01, 0x00, 0x00}, 256},
     "vi:00:",
     "vi:00:NA;",
     "vi:00:BUSY;"},
}};

// Sends the command with a zero-filled reply buffer; the whole buffer when the plug-in
// filled it.
std::optional<platform::Data> IAM_Acquire(VIOHandler& handler, const PrinterCommand& command) {
    // The command table is constant, so the element gets a copy of the bytes that belongs to this
    // call.
    std::array<std::uint8_t, 5> bytes = command.bytes;
    platform::Data reply(command.replySize, 0);
    ControlElement element{bytes.data(), bytes.size(), reply.data(), reply.size()};
    // Zero means success; on any other result the buffer is dropped, so a partly filled reply
    // never reaches a caller.
    if (handler.Control(element) != 0)
        return std::nullopt;
    return reply;
}

bool startsWith(const platform::Data& data, std::string_view text) {
    // The size is tested first, so that the comparison cannot run past the end of a reply shorter
    // than the text.
    return data.size() >= text.size() &&
           std::equal(text.begin(), text.end(), data.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::optional<platform::Data> IAM_AcquireFirmwareVersion(VIOHandler& handler) {
    // A form that fails does not end the search: after "vi:04:NA;" the 00 form is asked, and only
    // when that is refused too is the version absent.
    for (const FirmwareVersionForm& form : kFirmwareVersionForms) {
        auto reply = IAM_Acquire(handler, form.command);
        if (!reply || reply->size() <= 5)
            continue;
        if (startsWith(*reply, form.prefix) && !startsWith(*reply, form.notGiven) &&
            !startsWith(*reply, form.busy))
            return reply;
    }
    return std::nullopt;
}

bool asks(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

FwlIOAccessManager& FwlIOAccessManager::sharedManager() {
    // Before 10.5 the address is the queue's job-template value, which CUPS answers from the
    // queue's device URI.
    static FwlIOAccessManager* manager =
        new FwlIOAccessManager(platform::SystemLayout(),
                               [](const std::string& queueName) -> std::optional<platform::Data> {
                                   const auto address =
                                       FwlCUPSAccessUtility::printerAddressFromTemplate(queueName);
                                   if (!address)
                                       return std::nullopt;
                                   return platform::Data(address->begin(), address->end());
                               });
    return *manager;
}

FwlIOAccessManager::FwlIOAccessManager(platform::SystemLayout layout,
                                       TemplateAddressSource templateAddress)
    : layout_(layout), environment_(layout), templateAddress_(std::move(templateAddress)),
      rioAccess_Manager(layout) {}

// Addresses already in the cache stay; the new source is asked only for queues that are not there
// yet.
void FwlIOAccessManager::setTemplateAddressSource(TemplateAddressSource templateAddress) {
    templateAddress_ = std::move(templateAddress);
}

bool FwlIOAccessManager::isExistIO() const {
    std::error_code error;
    // With an error code the test does not throw, and a path that cannot be examined counts as not
    // installed.
    return std::filesystem::exists(layout_.resolve(kPlugInPath), error);
}

std::optional<platform::Data>
FwlIOAccessManager::printerAddressWithQueueName(const std::optional<std::string>& queueName) {
    if (!queueName || queueName->empty())
        return std::nullopt;
    // Entries do not expire: a queue keeps its address until setPrinterAddress stores another one
    // for it.
    if (const auto cached = mutableDictionary_PrinterInfo.find(*queueName);
        cached != mutableDictionary_PrinterInfo.end())
        return cached->second;
    std::optional<platform::Data> address;
    // The version is compared as hexadecimal digits, so 0x1050 stands for 10.5.
    if (environment_.osVersion() >= 0x1050)
        address = rioAccess_Manager.printerAddressFromQueueName(*queueName);
    else if (templateAddress_)
        address = templateAddress_(*queueName);
    // An absent address is not stored, so the next call for this queue asks the source again.
    setPrinterAddress(address, queueName);
    return address;
}

void FwlIOAccessManager::setPrinterAddress(const std::optional<platform::Data>& address,
                                           const std::optional<std::string>& queueName) {
    if (address && queueName)
        mutableDictionary_PrinterInfo[*queueName] = *address;
}

std::optional<std::string>
FwlIOAccessManager::searchInfoAttribute(const std::optional<std::string>& modelName) const {
    // The model name comes from the printer; it names one folder and never a path.
    if (!modelName || modelName->empty() || modelName->find('/') != std::string::npos ||
        modelName->find('\0') != std::string::npos)
        return std::nullopt;
    const std::string_view pattern = kSupportPrinterFile;
    const std::size_t placeholder = pattern.find("%@");
    // The 2 skips both characters of "%@": for the model "Foo" the path has
    // "SupportPrinters/Foo.data/Contents".
    const std::string file = std::string(pattern.substr(0, placeholder)) + *modelName +
                             std::string(pattern.substr(placeholder + 2));
    const auto dictionary = platform::PropertyList::readFile(layout_.resolve(file));
    if (!dictionary)
        return std::nullopt;
    const platform::Value* attribute = dictionary->find(kAttributeKey);
    // A value of another type is treated like a missing one.
    if (!attribute || !attribute->isString())
        return std::nullopt;
    return *attribute->asString();
}

FwlIOAccessManager::ReadResult FwlIOAccessManager::processPrinterDataWithPrinterAddress(
    const std::optional<platform::Data>& address, const std::optional<std::string>& attribute,
    const std::vector<std::string>& keys) {
    // Returns before a handler is made, so a call that asks for nothing opens no channel.
    if (keys.empty())
        return kNothingRead;
    auto handler =
        std::make_unique<VIOHandler>(address, layout_.resolve(kPlugInPath), attribute, layout_);
    if (handler->Open() != 0)
        return kChannelNotOpened;

    PrinterData data;
    if (asks(keys, kPrinterStatusDataKey)) {
        VIOHandler::StatusBuffer status{};
        // A failed status read ends the whole call, even when other kinds were asked for too.
        if (handler->Status(status) != 0)
            return kNothingRead;
        data.emplace(kPrinterStatusDataKey, platform::Data(status.begin(), status.end()));
    }
    // The order is fixed here; the order of the caller's keys, and repeats among them, change
    // nothing. An unknown key is ignored, so asking only for such a key gives an empty map and not
    // a failure number.
    for (const PrinterCommand& command : {kAppletCommand, kCSICCommand}) {
        if (!asks(keys, command.key))
            continue;
        // A failed command adds no entry, so callers must look a key up before using its data.
        if (auto reply = IAM_Acquire(*handler, command))
            data.emplace(command.key, std::move(*reply));
    }
    if (asks(keys, kPrinterFirmwareVersionDataKey)) {
        if (auto reply = IAM_AcquireFirmwareVersion(*handler))
            data.emplace(kPrinterFirmwareVersionDataKey, std::move(*reply));
    }
    // Closed after the last command, because all of them share the one open channel.
    handler->Close();
    return data;
}

} // namespace navigator
