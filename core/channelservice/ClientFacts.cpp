/*
 * Derives the facts from text the system supplies: the region from locale variables, a two-part
 * number from the product version, and the client's number from its bundle. The two static parsers
 * do the work on plain text and yield nothing when the text lacks the part they need, so callers
 * must handle absence.
 */
#include "core/channelservice/ClientFacts.h"

#include <cctype>
#include <cstdlib>

namespace channelservice {

std::optional<std::string> SystemClientFacts::regionOfLocaleName(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    const auto end = name.find_first_of(".@");
    // Without a codeset or modifier, end is npos and substr keeps the whole name.
    const std::string_view base = name.substr(0, end);
    const auto underscore = base.find('_');
    if (underscore == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view region = base.substr(underscore + 1);
    if (region.empty()) {
        return std::nullopt;
    }
    for (const char c : region) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    return std::string(region);
}

std::optional<std::string> SystemClientFacts::countryCode() const {
    // The locale that decides formats: LC_ALL wins, then LC_CTYPE, then LANG.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            // The first non-empty variable decides even if it names no region: LC_ALL=C gives
            // none, whatever LANG says.
            return regionOfLocaleName(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> SystemClientFacts::majorMinor(std::string_view version) {
    auto readNumber = [](std::string_view& text) -> std::optional<long> {
        std::size_t i = 0;
        long value = 0;
        // Stopping at nine digits keeps the value at or below 999999999, which fits even a 32-bit
        // long.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i < 9) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (i == 0) {
            return std::nullopt;
        }
        text.remove_prefix(i);
        return value;
    };
    std::string_view rest = version;
    const auto major = readNumber(rest);
    if (!major) {
        return std::nullopt;
    }
    long minor = 0;
    // A missing minor number counts as 0, so "10" and "10." both give "10.0"; in "10.6.8" the text
    // after the 6 is left unread.
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        minor = readNumber(rest).value_or(0);
    }
    return std::to_string(*major) + "." + std::to_string(minor);
}

std::optional<std::string> SystemClientFacts::osVersion() const {
    return majorMinor(systemVersion_.productVersion());
}

std::optional<std::string> SystemClientFacts::numericVersion() const {
    const auto value = bundle_->objectForInfoDictionaryKey("NumericVersion");
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    // Text is passed on unchanged; other kinds of value go through their integer form.
    if (const auto* text = value->asString()) {
        return *text;
    }
    return std::to_string(value->integerValue());
}

} // namespace channelservice
