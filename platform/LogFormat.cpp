#include "platform/LogFormat.h"

#include <cstring>

namespace platform {

std::string formatWithTexts(std::string_view format, const std::vector<std::string>& texts) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Skip flags, width, precision and length modifiers up to the conversion letter.
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.*hlqLjzt", format[j]) != nullptr) {
            ++j;
        }
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        if (next < texts.size()) {
            out += texts[next];
        }
        ++next;
        i = j;
    }
    return out;
}

} // namespace platform
