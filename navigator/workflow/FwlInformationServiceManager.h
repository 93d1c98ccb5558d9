#pragma once

#include "platform/DynamicLibrary.h"
#include "platform/SystemLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The user's country, language and time-zone region, as answered by the maker's information
// service: a shared library loaded at run time from its framework folder under the root.
class FwlInformationServiceManager {
public:
    static constexpr std::string_view kFrameworkPath =
        "/Library/Frameworks/KavroInformationService.framework";
    // The framework's code inside its folder.
    static constexpr std::string_view kLibraryName = "KavroInformationService";

    // The service's C interface. The two text functions return a UTF-8 text allocated with
    // malloc, which the caller frees, or null.
    using TextFunction = char* (*)();
    using CheckFunction = int (*)();

    // Loads the service under the layout's root; null when the library is missing, cannot be
    // loaded or lacks one of the three functions.
    static std::unique_ptr<FwlInformationServiceManager> load(const platform::SystemLayout& layout);

    // The process-wide manager with the default layout; null while loading fails, and every
    // call tries again until it succeeds.
    static FwlInformationServiceManager* sharedManager();

    ~FwlInformationServiceManager();
    FwlInformationServiceManager(const FwlInformationServiceManager&) = delete;
    FwlInformationServiceManager& operator=(const FwlInformationServiceManager&) = delete;

    std::optional<std::string> countryCode() const;
    std::optional<std::string> languageCode() const;
    // True when the service's check answers exactly 1.
    bool isAmericanTimeZone() const;

private:
    FwlInformationServiceManager(std::unique_ptr<platform::DynamicLibrary> library,
                                 TextFunction getCountry, TextFunction getLanguage,
                                 CheckFunction checkAmerican)
        : bundle_InformationService_(std::move(library)), getCountry_(getCountry),
          getLanguage_(getLanguage), checkAmerican_(checkAmerican) {}

    std::unique_ptr<platform::DynamicLibrary> bundle_InformationService_;
    TextFunction getCountry_;
    TextFunction getLanguage_;
    CheckFunction checkAmerican_;
};

} // namespace navigator
