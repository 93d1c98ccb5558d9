// The demo VIOP plug-in: one instance per factory call, answering the I/O interface from the
// printer at the address it is given, as the demo printers file describes it. Every call is
// written to the file's call log, so tests can see the order and the bytes of the calls.

#include "DemoPrinterFile.h"
#include "navigator/devices/VIOPInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace {

const int kAnchor = 0;

struct State;

// An instance pointer points at its face; the face points at its table.
struct Face {
    // Must stay the first member: a caller holding a face reads the table pointer from the start
    // of it.
    const void* table;
    // Both faces of an instance lead back to the same State, so stateOf works whichever face a
    // call came through.
    State* state;
};

// The faces are embedded, so interface pointers handed out point into this object and become
// invalid when the last reference deletes it.
struct State {
    Face unknown;
    Face io;
    // Starts at 1 for the pointer that the factory returns.
    unsigned references = 1;
    demoprinter::File file;
    bool created = false;
    bool open = false;
    std::string address;
    // Stays empty when the file names no printer at the address; ioCreate can still succeed then,
    // and ioOpen is what fails.
    std::optional<demoprinter::Printer> printer;
    VIOXErrorCallBackFunction errorCallBack = nullptr;
    void* context = nullptr;
};

State& stateOf(void* self) {
    return *static_cast<Face*>(self)->state;
}

// Turns the text into 16 bytes, two hex digits at a time, and compares them. Dashes may stand
// between pairs but not inside one: "0A-1F" gives 0x0A, 0x1F. Text that is too short leaves zero
// bytes at the end.
bool sameUUID(const XPlugInUUIDBytes& uuid, const char* text) {
    XPlugInUUIDBytes other{};
    std::size_t byte = 0;
    for (const char* c = text; *c != '\0' && byte < 16; ++c) {
        if (*c == '-')
            continue;
        other.bytes[byte++] =
            static_cast<std::uint8_t>(std::strtol(std::string(c, 2).c_str(), nullptr, 16));
        // Skips the second digit of the pair; the loop's own step skips the first.
        ++c;
    }
    return std::memcmp(uuid.bytes, other.bytes, sizeof other.bytes) == 0;
}

bool refuses(const State& state, const char* call) {
    return state.printer && state.printer->refusals.contains(call);
}

// The count is shared by both faces. It is copied to a local because the state may be gone by the
// return, and "freed" is logged before the delete because the log belongs to the state.
uint32_t release(State& state, const char* who) {
    const unsigned left = --state.references;
    state.file.log(who);
    if (left == 0) {
        state.file.log("freed");
        delete &state;
    }
    return left;
}

// ---- the base interface ----

int32_t unknownQueryInterface(void* self, XPlugInUUIDBytes uuid, void** interfaceOut) {
    State& state = stateOf(self);
    if (sameUUID(uuid, VIOP_INTERFACE_UUID)) {
        state.file.log("unknown.QueryInterface viop");
        // The pointer handed out is a new reference, which the caller gives back through the
        // Release of either face.
        ++state.references;
        *interfaceOut = &state.io;
        return 0;
    }
    if (sameUUID(uuid, XPLUGIN_IUNKNOWN_UUID)) {
        state.file.log("unknown.QueryInterface iunknown");
        ++state.references;
        *interfaceOut = &state.unknown;
        return 0;
    }
    state.file.log("unknown.QueryInterface other");
    *interfaceOut = nullptr;
    return 1;
}

uint32_t unknownAddRef(void* self) {
    State& state = stateOf(self);
    state.file.log("unknown.AddRef");
    return ++state.references;
}

uint32_t unknownRelease(void* self) {
    return release(stateOf(self), "unknown.Release");
}

const XPlugInUnknownTable kUnknownTable{nullptr, unknownQueryInterface, unknownAddRef,
                                        unknownRelease};

// ---- the I/O interface ----

uint32_t ioRelease(void* self) {
    // The log names I/O calls by their index in kIOTable, so moving an entry there means changing
    // its log text too.
    return release(stateOf(self), "slot 1");
}

int32_t ioCreate(void* self, int32_t kind, const VIOPOpenParameters* parameters) {
    State& state = stateOf(self);
    if (parameters == nullptr || parameters->printerAddress == nullptr) {
        state.file.log("slot 2 without parameters");
        return 1;
    }
    const VIOPData& address = *parameters->printerAddress;
    // The address is counted, not NUL-terminated, so its length has to be passed along.
    state.address.assign(static_cast<const char*>(address.bytes), address.length);
    const auto* printer = state.file.printerAt(state.address);
    if (printer)
        state.printer = *printer;
    state.file.log(
        "slot 2 kind=" + std::to_string(kind) + " address=" + state.address +
        " attribute=" + (parameters->printerAttribute ? parameters->printerAttribute : "none") +
        (parameters->reserved1 == nullptr && parameters->reserved2 == nullptr ? " reserved=zero"
                                                                              : " reserved=set"));
    // The address, the printer and the log line are already set by now, so a refused create still
    // shows in the log. The call-back, its context and the created mark change on success alone.
    if (kind != VIOP_OPEN_PARAMETERS_KIND || refuses(state, "create"))
        return 2;
    state.errorCallBack = parameters->errorCallBack;
    state.context = parameters->callBackContext;
    state.created = true;
    return 0;
}

void ioDispose(void* self) {
    State& state = stateOf(self);
    state.file.log("slot 3");
    // Ends the created state but frees nothing: the object lives on until its references are
    // released.
    state.created = false;
}

int32_t ioOpen(void* self) {
    State& state = stateOf(self);
    if (!state.created || !state.printer || refuses(state, "open")) {
        // A printer that cannot be reached is reported through the error call-back.
        const int32_t answer = state.errorCallBack ? state.errorCallBack(state.context, -4) : 0;
        state.file.log("slot 4 refused, error call-back answered " + std::to_string(answer));
        return -4;
    }
    state.file.log("slot 4");
    state.open = true;
    return 0;
}

int32_t ioClose(void* self) {
    State& state = stateOf(self);
    state.file.log("slot 5");
    state.open = false;
    return 0;
}

// A length of zero counts as all zero.
bool allZero(const void* bytes, std::size_t length) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    return std::all_of(data, data + length, [](unsigned char b) { return b == 0; });
}

// Copies what fits: a longer reply is cut at the buffer's size, and a shorter one leaves the
// remaining bytes as the caller set them.
void fill(void* buffer, std::size_t size, const std::string& reply) {
    std::memcpy(buffer, reply.data(), std::min(size, reply.size()));
}

int32_t ioStatus(void* self, char* buffer) {
    State& state = stateOf(self);
    // Looked at before anything is written, so the log tells whether the caller had cleared the
    // buffer.
    state.file.log(std::string("slot 11 ") +
                   (allZero(buffer, VIOP_STATUS_BUFFER_SIZE) ? "zeroed" : "not zeroed"));
    // An open state implies a printer, since ioOpen demands one and nothing resets it; the uses of
    // state.printer below rely on that.
    if (!state.open || refuses(state, "status"))
        return 3;
    fill(buffer, VIOP_STATUS_BUFFER_SIZE, state.printer->replies.at("status"));
    return 0;
}

int32_t ioControl(void* self, ControlElement* element) {
    State& state = stateOf(self);
    if (element == nullptr || element->command == nullptr || element->reply == nullptr) {
        state.file.log("slot 13 without element");
        return 5;
    }
    const auto* command = static_cast<const unsigned char*>(element->command);
    state.file.log("slot 13 command=" + demoprinter::hex(command, element->commandLength) +
                   " reply=" + std::to_string(element->replySize) +
                   (allZero(element->reply, element->replySize) ? " zeroed" : " not zeroed"));
    if (!state.open || refuses(state, "control"))
        return 5;
    // Expects two letters, 01, 00 and a parameter byte. The length is tested first, so a shorter
    // command is not read past its end.
    if (element->commandLength != 5 || command[2] != 0x01 || command[3] != 0x00)
        return 6;
    std::string key{static_cast<char>(command[0]), static_cast<char>(command[1])};
    // For "vi" the parameter becomes part of the key: 76 69 01 00 04 looks up "vi:04", and 0A
    // would give "vi:0A", in capitals. Other commands are looked up by their two letters, whatever
    // the fifth byte is.
    if (key == "vi") {
        char parameter[4];
        std::snprintf(parameter, sizeof parameter, ":%02X", command[4]);
        key += parameter;
    }
    const auto reply = state.printer->replies.find(key);
    if (reply == state.printer->replies.end())
        return 7;
    fill(element->reply, element->replySize, reply->second);
    return 0;
}

// Position is meaning here: ioStatus sits at index 11 and ioControl at 13, with null entries for
// the slots this plug-in does not offer.
const VIOPInterfaceTable kIOTable{nullptr, ioRelease, ioCreate, ioDispose, ioOpen,
                                  ioClose, nullptr,   nullptr,  nullptr,   nullptr,
                                  nullptr, ioStatus,  nullptr,  ioControl};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* XPlugInFactory(XPlugInUUIDBytes typeUUID) {
    static_assert(std::is_same_v<decltype(&XPlugInFactory), XPlugInFactoryFunction>);
    auto file = demoprinter::readFile(&kAnchor, 4);
    // An unreadable file still gives a working instance, with no printers and no call log.
    if (!file)
        file.emplace();
    if (!sameUUID(typeUUID, VIOP_PLUGIN_TYPE_UUID)) {
        file->log("factory refused");
        return nullptr;
    }
    auto* state = new State();
    // The faces point into the heap object itself, so they are filled in after it exists and it
    // must not be moved or copied afterwards.
    state->unknown = Face{&kUnknownTable, state};
    state->io = Face{&kIOTable, state};
    // The instance keeps this reading of the file for its whole life; a later edit shows in
    // instances made after it.
    state->file = std::move(*file);
    state->file.log("factory");
    return &state->unknown;
}
}
