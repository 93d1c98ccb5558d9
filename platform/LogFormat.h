#pragma once

#include "platform/Value.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// Text forms of log arguments: what an object placeholder (%@) or a C conversion (%d, %s)
// prints for them.
inline std::string logText(const std::string& s) {
    return s;
}
inline std::string logText(std::string_view s) {
    return std::string(s);
}
inline std::string logText(const char* s) {
    return s ? std::string(s) : std::string("(null)");
}
inline std::string logText(bool b) {
    return b ? "1" : "0";
}
inline std::string logText(char c) {
    return std::string(1, c);
}
inline std::string logText(const Value& v) {
    return v.description();
}
inline std::string logText(const Date& d) {
    return Value(d).description();
}
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string logText(T i) {
    return std::to_string(i);
}
template <std::floating_point T>
std::string logText(T d) {
    return std::to_string(d);
}
template <typename T>
requires requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
} &&(!std::same_as<T, Value>)std::string logText(const T& object) {
    return object.description();
}
template <typename T>
requires requires(const T& t) {
    logText(t);
}
std::string logText(const T* object) {
    return object ? logText(*object) : std::string("(null)");
}
template <typename T>
requires requires(const T& t) {
    logText(t);
}
std::string logText(const std::optional<T>& value) {
    return value ? logText(*value) : std::string("(null)");
}
template <typename T>
requires requires(const T& t) {
    logText(t);
}
std::string logText(const std::vector<T>& items) {
    std::string out = "(\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += "    " + logText(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
    }
    return out + ")";
}

// Fills a format whose conversions (%@, %d, %s, %ld, ... ; %% for a percent sign) each take
// the next argument's text form. Missing arguments print nothing; extra ones are ignored.
std::string formatWithTexts(std::string_view format, const std::vector<std::string>& texts);

template <typename... Args>
std::string formatLog(std::string_view format, const Args&... args) {
    return formatWithTexts(format, std::vector<std::string>{logText(args)...});
}

} // namespace platform
