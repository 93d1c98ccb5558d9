#include "navigator/workflow/FwlInformationServiceManager.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

std::optional<std::string> takeText(FwlInformationServiceManager::TextFunction function) {
    char* text = function();
    if (!text)
        return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
}

} // namespace

std::unique_ptr<FwlInformationServiceManager>
FwlInformationServiceManager::load(const platform::SystemLayout& layout) {
    const auto library = layout.resolve(kFrameworkPath) / std::string(kLibraryName);
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // A symbol's address comes back as a data pointer; POSIX guarantees the conversion.
    const auto getCountry =
        reinterpret_cast<TextFunction>(dlsym(handle, "KavroInformationService_getCountry"));
    const auto getLanguage =
        reinterpret_cast<TextFunction>(dlsym(handle, "KavroInformationService_getLanguage"));
    const auto checkAmerican =
        reinterpret_cast<CheckFunction>(dlsym(handle, "KavroInformationService_checkAmerican"));
    if (!getCountry || !getLanguage || !checkAmerican) {
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<FwlInformationServiceManager>(
        new FwlInformationServiceManager(handle, getCountry, getLanguage, checkAmerican));
}

FwlInformationServiceManager* FwlInformationServiceManager::sharedManager() {
    // Both the main and the worker thread ask; the retry must not race.
    static std::mutex mutex;
    static std::unique_ptr<FwlInformationServiceManager> manager;
    const std::lock_guard lock(mutex);
    if (!manager)
        manager = load(platform::SystemLayout());
    return manager.get();
}

FwlInformationServiceManager::~FwlInformationServiceManager() {
    dlclose(bundle_InformationService_);
}

std::optional<std::string> FwlInformationServiceManager::countryCode() const {
    return takeText(getCountry_);
}

std::optional<std::string> FwlInformationServiceManager::languageCode() const {
    return takeText(getLanguage_);
}

bool FwlInformationServiceManager::isAmericanTimeZone() const {
    return checkAmerican_() == 1;
}
