/*
 * Loads a plug-in's shared library, has its factory make one instance and hands out interfaces
 * from that instance. UUID texts are turned into bytes first, both for the factory call and for
 * each interface query. The instance pointer stays null if any step of construction fails, and
 * GetInterface then answers null.
 */
#include "navigator/devices/XPlugin.h"

#include "navigator/workflow/NSStringExtension.h"

#include <cstring>

namespace navigator {

namespace {

const XPlugInUnknownTable& tableOf(void* instance) {
    return **static_cast<XPlugInUnknownTable**>(instance);
}

} // namespace

std::optional<XPlugInUUIDBytes> XPlugin::uuidFromString(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    XPlugInUUIDBytes uuid{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = NSStringExtension::hexadecimalDigitValue(text[i]);
        // Reading one past i stays in range: the digit groups have even lengths, so pairs start at
        // even offsets within a group and the last pair is at 34 and 35. The 32 digits left after
        // four hyphens fill exactly 16 bytes.
        const int low = NSStringExtension::hexadecimalDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::filesystem::path XPlugin::executablePath(const std::filesystem::path& plugInPath) {
    return plugInPath / "Contents" / "Linux" / (plugInPath.stem().string() + ".so");
}

XPlugin::XPlugin(const std::string& plugInPath, const std::string& typeUUID) {
    if (plugInPath.empty() || typeUUID.empty())
        return;
    const auto type = uuidFromString(typeUUID);
    if (!type)
        return;
    // The type is parsed before this, so a malformed one loads no library.
    plugIn_ = platform::DynamicLibrary::open(executablePath(plugInPath));
    if (!plugIn_)
        return;
    const auto factory = plugIn_->function<XPlugInFactoryFunction>(XPLUGIN_FACTORY_FUNCTION_NAME);
    if (factory)
        instance_ = factory(*type);
}

XPlugin::~XPlugin() {
    if (instance_)
        tableOf(instance_).Release(instance_);
    // The release above calls code inside the library, so unloading has to come last.
    plugIn_.reset();
}

void* XPlugin::GetInterface(const char* interfaceUUID) const {
    if (!plugIn_ || !instance_ || !interfaceUUID)
        return nullptr;
    const auto uuid = uuidFromString(interfaceUUID);
    if (!uuid)
        return nullptr;
    const auto unknown = uuidFromString(XPLUGIN_IUNKNOWN_UUID);
    const XPlugInUnknownTable& table = tableOf(instance_);
    // For any other interface the query's reference stays with the caller; for the base
    // interface it is given back at once, so the instance keeps only its own. A failed query
    // added nothing, and nothing is given back for it then.
    const bool isUnknown = std::memcmp(uuid->bytes, unknown->bytes, sizeof uuid->bytes) == 0;
    if (!isUnknown)
        table.AddRef(instance_);
    void* result = nullptr;
    const std::int32_t status = table.QueryInterface(instance_, *uuid, &result);
    // For another interface this undoes the AddRef above whether or not the query succeeded,
    // leaving only the query's own reference. For the base interface there was no AddRef, so a
    // successful query's reference is what gets dropped.
    if (!isUnknown || status == 0)
        table.Release(instance_);
    return status == 0 ? result : nullptr;
}

void* XPlugin::GetInterface(const std::string& interfaceUUID) const {
    return GetInterface(interfaceUUID.c_str());
}

} // namespace navigator
