/*
 * Escapes the spaces of an address and copies other characters unchanged, so an existing "%20"
 * stays as it is.
 */
#include "navigator/workflow/NSURLExtension.h"

namespace navigator {

namespace NSURLExtension {

std::optional<std::string> replaceSpaceURLWithString(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    std::string result;
    for (const char c : *text) {
        if (c == ' ')
            result += "%20";
        else
            result += c;
    }
    return result;
}

} // namespace NSURLExtension

} // namespace navigator
