/*
 * Binds three C functions of a shared library loaded at run time and turns their answers into C++
 * values. An object exists only when all three were found, and it owns the library because the
 * function pointers are valid only while that stays loaded. Each query calls the library again; no
 * answer is cached.
 */
#include "navigator/workflow/FwlInformationServiceManager.h"

#include <cstdlib>
#include <mutex>

namespace navigator {

namespace {

std::optional<std::string> takeText(FwlInformationServiceManager::TextFunction function) {
    char* text = function();
    if (!text)
        return std::nullopt;
    // The text is copied before it is freed, so callers never hold memory of the service.
    std::string copy(text);
    std::free(text);
    return copy;
}

} // namespace

std::unique_ptr<FwlInformationServiceManager>
FwlInformationServiceManager::load(const platform::SystemLayout& layout) {
    const auto library = layout.resolve(kFrameworkPath) / std::string(kLibraryName);
    auto service = platform::DynamicLibrary::open(library);
    if (!service)
        return nullptr;
    const auto getCountry = service->function<TextFunction>("KavroInformationService_getCountry");
    const auto getLanguage = service->function<TextFunction>("KavroInformationService_getLanguage");
    const auto checkAmerican =
        service->function<CheckFunction>("KavroInformationService_checkAmerican");
    if (!getCountry || !getLanguage || !checkAmerican)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FwlInformationServiceManager>(new FwlInformationServiceManager(
        std::move(service), getCountry, getLanguage, checkAmerican));
}

FwlInformationServiceManager* FwlInformationServiceManager::sharedManager() {
    // Both the main and the worker thread ask; the retry must not race.
    static std::mutex mutex;
    static std::unique_ptr<FwlInformationServiceManager> manager;
    // The lock also covers loading: a second caller waits and then finds the finished manager.
    // Once set, the manager is never replaced, so the returned pointer stays valid after the lock
    // is released.
    const std::lock_guard lock(mutex);
    if (!manager)
        manager = load(platform::SystemLayout());
    return manager.get();
}

FwlInformationServiceManager::~FwlInformationServiceManager() = default;

std::optional<std::string> FwlInformationServiceManager::countryCode() const {
    return takeText(getCountry_);
}

std::optional<std::string> FwlInformationServiceManager::languageCode() const {
    return takeText(getLanguage_);
}

bool FwlInformationServiceManager::isAmericanTimeZone() const {
    return checkAmerican_() == 1;
}

} // namespace navigator
