#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rcxtest {

// A header of the given lines, each ended by CR LF, then the form feed.
inline std::string header(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text + '\x0c';
}

// The two identification lines, then the given lines.
inline std::string rcx(std::initializer_list<std::string_view> lines) {
    std::string text = "RCX\r\nMORIN KAVRO KavroNet Form\r\n";
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text + '\x0c';
}

} // namespace rcxtest
