#include "core/textutil/Utf8.h"

namespace textutil {

namespace Utf8 {

namespace {
// A stray byte reads as a value beyond Unicode, so it never equals a real character.
Character stray(unsigned char byte) {
    return {kStrayByteBase + byte, 1};
}
} // namespace

Character decodeAt(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return stray(lead);
    }
    if (offset + length > text.size()) {
        return stray(lead);
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(offset + i);
        if ((next & 0xC0) != 0x80) {
            return stray(lead);
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return stray(lead);
    }
    return {codePoint, length};
}

bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool setContains(std::string_view characterSet, char32_t codePoint) {
    for (std::size_t i = 0; i < characterSet.size();) {
        const Character member = decodeAt(characterSet, i);
        if (member.codePoint == codePoint) {
            return true;
        }
        i += member.length;
    }
    return false;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += decodeAt(text, i).length) {
        ++count;
    }
    return count;
}

} // namespace Utf8

} // namespace textutil
