#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The navigator's operations on text.
namespace NSStringExtension {

// compareWithVersionString(receiver, other, true).
int compareWithVersionString(std::string_view receiver, std::string_view other);
// Compares two dotted versions segment by segment as texts (by character code, so "10" is
// lower than "9"): -1 when the receiver is lower, 1 when higher, 0 when equal. With
// isLengthMax the longer segment count is compared, missing segments counting as "0";
// without it only the common segments are compared.
int compareWithVersionString(std::string_view receiver, std::string_view other, bool isLengthMax);

// The value in upper-case hexadecimal, left-padded with "0" to at least place digits.
std::string hexadecimalStringWithValue(std::uint32_t value, unsigned place);

// The value of a hexadecimal digit of either case; -1 for another character.
int hexadecimalDigitValue(char c);

// The text read as a hexadecimal number: leading white space skipped, an optional "0x",
// then digits up to the first other character; 0 without a digit, saturated on overflow.
std::uint32_t unsignedIntValue(std::string_view receiver);

// The receiver without its first occurrence of text.
std::string trimString(std::string_view receiver, std::string_view text);

// The receiver with every occurrence of target (found ignoring ASCII letter case) replaced.
std::string replaceOccurrencesOfString(std::string_view receiver, std::string_view target,
                                       std::string_view replacement);

// The parts of the receiver between occurrences of separator; empty parts are kept ("a,,b,"
// gives "a", "", "b", "" and "" gives ""). The parts view the receiver's characters.
std::vector<std::string_view> componentsSeparatedByCharacter(std::string_view receiver,
                                                             char separator);

// The lines of the receiver, split at CR LF, LF and CR; empty lines are kept.
std::vector<std::string> componentsSeparatedByParagraph(std::string_view receiver);

} // namespace NSStringExtension

} // namespace navigator
