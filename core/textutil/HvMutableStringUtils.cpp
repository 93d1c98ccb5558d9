#include "core/textutil/HvMutableStringUtils.h"

#include "core/textutil/Utf8.h"

#include <string_view>

namespace textutil {

namespace HvMutableStringUtils {

namespace {

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8::Character c = Utf8::decodeAt(text, begin);
        if (!Utf8::isWhitespaceOrNewline(c.codePoint)) {
            break;
        }
        begin += c.length;
    }
    // The end is found walking forwards: the last character that is not white space.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const Utf8::Character c = Utf8::decodeAt(text, i);
        i += c.length;
        if (!Utf8::isWhitespaceOrNewline(c.codePoint)) {
            end = i;
        }
    }
    return text.substr(begin, end - begin);
}

} // namespace

std::string getString(std::string& receiver) {
    std::string_view text = trimmed(receiver);
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted) {
        text.remove_prefix(1);
    }
    for (std::size_t i = 0; i < text.size();) {
        const Utf8::Character c = Utf8::decodeAt(text, i);
        const bool delimiter =
            quoted ? c.codePoint == U'"' : Utf8::isWhitespaceOrNewline(c.codePoint);
        if (delimiter) {
            std::string word(text.substr(0, i));
            receiver = std::string(text.substr(i + c.length));
            return word;
        }
        i += c.length;
    }
    std::string word(text);
    receiver.clear();
    return word;
}

} // namespace HvMutableStringUtils

} // namespace textutil
