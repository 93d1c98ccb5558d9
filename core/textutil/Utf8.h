#pragma once

#include <cstddef>
#include <string_view>

namespace textutil {

// Small helpers for walking UTF-8 text one character (code point) at a time. A byte that does
// not start a well-formed sequence counts as one character of its own, so every text can be
// walked and nothing is lost.
namespace Utf8 {

// Code point given to a stray byte b: kStrayByteBase + b, outside the Unicode range.
constexpr char32_t kStrayByteBase = 0x110000;

struct Character {
    char32_t codePoint = 0;
    std::size_t length = 0; // bytes taken by the character, at least 1
};

// The character that starts at offset (offset < text.size()).
Character decodeAt(std::string_view text, std::size_t offset);

// Unicode white space and line ends: ASCII space, tab, line feed, vertical tab, form feed,
// carriage return and the other Unicode space separators and line/paragraph separators.
bool isWhitespaceOrNewline(char32_t codePoint);

// True when the character set (itself UTF-8) holds the character.
bool setContains(std::string_view characterSet, char32_t codePoint);

// The number of characters in the text.
std::size_t length(std::string_view text);

} // namespace Utf8

} // namespace textutil
