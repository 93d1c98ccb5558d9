#pragma once

#include "navigator/devices/VIOPInterface.h"
#include "platform/DynamicLibrary.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Loader of one plug-in folder (<name>.plugin/Contents/Linux/<name>.so) and of the instance
// its factory makes for a plug-in type. Interfaces are asked of that instance.
class XPlugin {
public:
    // Loads the plug-in and makes an instance for the type; with an empty path or type, a
    // type that is not a UUID, a library that cannot be loaded or lacks the factory, or a
    // factory that answers nothing, there is no instance and every interface is absent.
    XPlugin(const std::string& plugInPath, const std::string& typeUUID);
    // Releases the instance, then unloads the plug-in.
    ~XPlugin();
    XPlugin(const XPlugin&) = delete;
    XPlugin& operator=(const XPlugin&) = delete;

    // The instance's interface for the UUID, or null. An interface other than the base one
    // carries the reference its query added; whoever uses it releases it.
    void* GetInterface(const char* interfaceUUID) const;
    void* GetInterface(const std::string& interfaceUUID) const;

    // The plug-in's code inside its folder.
    static std::filesystem::path executablePath(const std::filesystem::path& plugInPath);
    // The 16 bytes of a UUID in its text form (hexadecimal digits in groups of 8-4-4-4-12,
    // either case); absent for anything else.
    static std::optional<XPlugInUUIDBytes> uuidFromString(std::string_view text);

private:
    std::unique_ptr<platform::DynamicLibrary> plugIn_;
    void* instance_ = nullptr;
};

} // namespace navigator
