#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A shared library loaded at run time (dlopen with immediate binding, symbols kept local),
// unloaded with the object.
class DynamicLibrary {
public:
    // The library at the path; absent when it cannot be loaded.
    static std::unique_ptr<DynamicLibrary> open(const std::filesystem::path& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of an exported function, converted to the function pointer type; null
    // when the library has no such symbol.
    template <typename Function>
    Function function(const std::string& name) const {
        // POSIX guarantees that a symbol's address converts to a function pointer.
        return reinterpret_cast<Function>(symbol(name));
    }
    void* symbol(const std::string& name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace platform
