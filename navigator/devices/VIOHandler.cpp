/*
 * Drives one printer channel through a function table obtained from a plug-in. The constructor
 * picks a plug-in folder by version, asks it for the I/O interface and calls Create. Open works
 * only after an accepted Create, and Status and Control only after a successful Open. Two flags
 * record how far this sequence got, and the destructor uses them to undo just the steps that
 * succeeded, in reverse order.
 */
#include "navigator/devices/VIOHandler.h"

#include "platform/Bundle.h"

#include <cctype>

namespace navigator {

std::uint32_t VIOHandler::bundleVersionNumber(std::string_view version) {
    // The dot sits before the last two digits.
    if (version.size() != 4 && version.size() != 5)
        return 0;
    // The length check above makes this index 1 or 2, so at least one digit stands before the dot.
    if (version[version.size() - 3] != '.')
        return 0;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (i == version.size() - 3)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(version[i])))
            return 0;
        // Each digit takes four bits, so the results order like the versions they stand for:
        // "9.99" gives 0x999 and "10.00" gives 0x1000.
        number = number << 4 | static_cast<std::uint32_t>(version[i] - '0');
    }
    return number;
}

std::uint32_t VIOHandler::plugInVersion(const std::filesystem::path& plugInPath) {
    const platform::Bundle bundle(plugInPath);
    const auto version = bundle.objectForInfoDictionaryKey("CFBundleVersion");
    if (!version || !version->isString())
        return 0;
    return bundleVersionNumber(*version->asString());
}

std::int32_t VIOHandler::VIOXErrorCallBack(void*, std::int32_t errorCode) {
    return errorCode;
}

VIOHandler::VIOHandler(std::optional<platform::Data> printerAddress,
                       std::optional<std::filesystem::path> plugInPath,
                       std::optional<std::string> printerAttribute,
                       const platform::SystemLayout& layout)
    : attribute_(std::move(printerAttribute)) {
    if (!printerAddress || !plugInPath || plugInPath->empty())
        return;
    address_ = std::move(*printerAddress);

    // The installed plug-in wins unless the given one is newer; neither below the lowest
    // usable version is loaded.
    const std::filesystem::path installed = layout.resolve(kPlugInPath);
    const std::uint32_t installedVersion = plugInVersion(installed);
    const std::uint32_t givenVersion = plugInVersion(*plugInPath);
    std::filesystem::path chosen;
    // A tie goes to the installed copy. With 0x314 installed and 0x320 given, the given one is
    // chosen. When both are too low, chosen stays empty, XPlugin makes no instance and the
    // interface below comes back null.
    if (installedVersion >= givenVersion && installedVersion >= kLowestPlugInVersion)
        chosen = installed;
    else if (givenVersion >= kLowestPlugInVersion)
        chosen = *plugInPath;

    xPlugin_ = std::make_unique<XPlugin>(chosen.string(), VIOP_PLUGIN_TYPE_UUID);
    io_ = xPlugin_->GetInterface(VIOP_INTERFACE_UUID);
    if (!io_)
        return;

    // The address must already be in its member here, because only its pointer and length are
    // recorded.
    addressData_ = VIOPData{address_.data(), address_.size()};
    parameters_ = VIOPOpenParameters{&addressData_, nullptr,
                                     nullptr,       &VIOHandler::VIOXErrorCallBack,
                                     this,          attribute_ ? attribute_->c_str() : nullptr};
    bool_IsCreated = table().Create(io_, VIOP_OPEN_PARAMETERS_KIND, &parameters_) == 0;
}

VIOHandler::~VIOHandler() {
    if (io_) {
        if (bool_IsCreated) {
            if (bool_IsOpen)
                Close();
            table().Dispose(io_);
        }
        table().Release(io_);
    }
    // The interface must be released before this, since the functions in its table live in the
    // library being unloaded.
    xPlugin_.reset();
}

std::int32_t VIOHandler::Open() {
    if (!bool_IsCreated)
        return -1;
    const std::int32_t status = table().Open(io_);
    if (status == 0)
        bool_IsOpen = true;
    return status;
}

std::int32_t VIOHandler::Close() {
    if (bool_IsOpen) {
        // The plug-in's result is dropped and the flag cleared regardless, so a second call does
        // nothing.
        table().Close(io_);
        bool_IsOpen = false;
    }
    return 0;
}

std::int32_t VIOHandler::Status(StatusBuffer& buffer) {
    if (!bool_IsOpen)
        return -1;
    return table().Status(io_, buffer.data());
}

std::int32_t VIOHandler::Control(ControlElement& element) {
    if (!bool_IsOpen)
        return -1;
    return table().Control(io_, &element);
}

} // namespace navigator
