#pragma once

// The C interface between the navigator and the printer driver's two I/O components: the RIO
// support library (a print queue's printer address) and the VIOP plug-in (a channel to that
// address carrying status reads and control commands). Both are shared libraries of the
// driver, loaded at run time:
//
//   /Library/Printers/KAVRO/RIOSupport/RIOSupport.framework/RIOSupport.so
//   /Library/Printers/KAVRO/RIOSupport/VIOP.plugin/Contents/Linux/VIOP.so
//
// Plug-ins follow a small COM-like model. The library exports one factory, XPlugInFactory,
// which makes an instance for a plug-in type. An instance or interface pointer points at a
// pointer to its function table; every function takes that pointer as its first argument.
// Slots are pointer-sized entries counted from the start of a table; slot 0 is reserved.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- RIO support library -------------------------------------------------------------------

// The printer address of a print queue (queue name as UTF-8): a new byte buffer allocated with
// malloc, which the caller frees, with its length in *length; null when the queue has none.
typedef unsigned char* (*RIOSupportCreateRIOAddressFromQNameFunction)(const char* queueName,
                                                                      size_t* length);
#define RIO_SUPPORT_ADDRESS_FUNCTION_NAME "RIOSupportCreateRIOAddressFromQName"

// ---- Plug-in model -------------------------------------------------------------------------

// A UUID in its 16 bytes, in the order of its text form.
typedef struct XPlugInUUIDBytes {
    uint8_t bytes[16];
} XPlugInUUIDBytes;

// The base interface every instance answers ("00000000-0000-0000-C000-000000000046").
#define XPLUGIN_IUNKNOWN_UUID "00000000-0000-0000-C000-000000000046"

typedef struct XPlugInUnknownTable {
    void* reserved; // slot 0
    // 0 and the interface in *interfaceOut (with a reference added) when the instance has it;
    // otherwise non-zero and null.
    int32_t (*QueryInterface)(void* self, XPlugInUUIDBytes interfaceUUID, void** interfaceOut);
    uint32_t (*AddRef)(void* self);
    uint32_t (*Release)(void* self);
} XPlugInUnknownTable;

// The plug-in's one factory: a new instance (one reference, owned by the caller) for the
// plug-in type, or null when the plug-in offers nothing for that type.
typedef void* (*XPlugInFactoryFunction)(XPlugInUUIDBytes typeUUID);
#define XPLUGIN_FACTORY_FUNCTION_NAME "XPlugInFactory"

// ---- VIOP I/O interface --------------------------------------------------------------------

#define VIOP_PLUGIN_TYPE_UUID "0A4EA960-53B8-11D6-9E3D-003065F95C1E"
#define VIOP_INTERFACE_UUID "0AEBC5D8-53B8-11D6-8667-003065F95C1E"

// The kind of open parameters the navigator passes to the create call.
#define VIOP_OPEN_PARAMETERS_KIND 4

// Byte data as the plug-in reads it.
typedef struct VIOPData {
    const void* bytes;
    size_t length;
} VIOPData;

// Called by the plug-in with an error code; answers the code unchanged.
typedef int32_t (*VIOXErrorCallBackFunction)(void* context, int32_t errorCode);

// Open parameters: six pointer-sized fields, in this order. They stay valid until the
// interface is disposed.
typedef struct VIOPOpenParameters {
    const VIOPData* printerAddress;
    void* reserved1; // zero
    void* reserved2; // zero
    VIOXErrorCallBackFunction errorCallBack;
    void* callBackContext;
    const char* printerAttribute; // UTF-8, or null when the printer has none
} VIOPOpenParameters;

// One control command and its reply buffer: four pointer-sized fields.
typedef struct ControlElement {
    const void* command;
    size_t commandLength;
    void* reply;
    size_t replySize;
} ControlElement;

// Size of the buffer a status read fills.
#define VIOP_STATUS_BUFFER_SIZE 256

// The I/O interface's function table. Results of 0 mean success.
typedef struct VIOPInterfaceTable {
    void* reserved0;                 // slot 0
    uint32_t (*Release)(void* self); // slot 1: drops the reference the query gave
    int32_t (*Create)(void* self, int32_t parametersKind,
                      const VIOPOpenParameters* parameters); // slot 2: 0 = accepted
    void (*Dispose)(void* self);                             // slot 3: undoes an accepted create
    int32_t (*Open)(void* self);                             // slot 4: 0 = channel open
    int32_t (*Close)(void* self);                            // slot 5
    void* reserved6;
    void* reserved7;
    void* reserved8;
    void* reserved9;
    void* reserved10;
    int32_t (*Status)(void* self, char* buffer); // slot 11: fills VIOP_STATUS_BUFFER_SIZE bytes
    void* reserved12;
    int32_t (*Control)(void* self, ControlElement* element); // slot 13: fills the reply buffer
} VIOPInterfaceTable;

#ifdef __cplusplus
} // extern "C"

static_assert(sizeof(VIOPOpenParameters) == 6 * sizeof(void*));
static_assert(sizeof(ControlElement) == 4 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Release) == 1 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Create) == 2 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Dispose) == 3 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Open) == 4 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Close) == 5 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Status) == 11 * sizeof(void*));
static_assert(offsetof(VIOPInterfaceTable, Control) == 13 * sizeof(void*));
static_assert(offsetof(XPlugInUnknownTable, QueryInterface) == 1 * sizeof(void*));
#endif
