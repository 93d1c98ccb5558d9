/*
 * Text helpers without shared state, working on plain bytes. The hexadecimal reader builds on the
 * digit lookup, and the version comparison splits both texts at the dots before walking the
 * segments side by side. The splitting function for a single character returns views, so its
 * caller must keep the source text alive, while the paragraph splitter returns copies. Letter case
 * is folded for replacement but not for version comparison or trimming.
 */
#include "navigator/workflow/NSStringExtension.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace navigator {

namespace NSStringExtension {

namespace {

// The cast matters because std::tolower is undefined for negative values, which a signed char
// gives for bytes from 0x80 up.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

int compareWithVersionString(std::string_view receiver, std::string_view other) {
    return compareWithVersionString(receiver, other, true);
}

int compareWithVersionString(std::string_view receiver, std::string_view other, bool isLengthMax) {
    const auto a = componentsSeparatedByCharacter(receiver, '.');
    const auto b = componentsSeparatedByCharacter(other, '.');
    // With "1.2" against "1.2.1" the longer count is 3 and the extra "1" makes the result -1; the
    // shorter count is 2 and the result is 0.
    const std::size_t n = isLengthMax ? std::max(a.size(), b.size()) : std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool hasA = i < a.size();
        const bool hasB = i < b.size();
        if (hasA && hasB) {
            // char_traits<char> orders by unsigned character code.
            const int c = a[i].compare(b[i]);
            if (c != 0)
                return c < 0 ? -1 : 1;
        } else if (hasA) {
            // The text must be exactly "0" to equal a missing segment, so "1.2.0" equals "1.2" but
            // "1.2.00" ranks higher.
            if (a[i] != "0")
                return 1;
        } else if (b[i] != "0") {
            return -1;
        }
    }
    return 0;
}

std::string hexadecimalStringWithValue(std::uint32_t value, unsigned place) {
    std::string digits;
    // The lowest digit comes first and is pushed to the front. Testing after the body gives "0"
    // for zero; 0x1F with place 4 becomes "1F", then "001F".
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < place)
        digits.insert(0, place - digits.size(), '0');
    return digits;
}

int hexadecimalDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint32_t unsignedIntValue(std::string_view receiver) {
    std::size_t i = 0;
    while (i < receiver.size() && std::isspace(static_cast<unsigned char>(receiver[i])))
        ++i;
    if (const auto prefix = receiver.substr(i, 2); prefix == "0x" || prefix == "0X")
        i += 2;
    std::uint64_t value = 0;
    for (; i < receiver.size(); ++i) {
        const int d = hexadecimalDigitValue(receiver[i]);
        if (d < 0)
            break;
        // Holding the value in 64 bits lets the shift pass 32 bits before the clamp: "1FFFFFFFF"
        // stops at 0xFFFFFFFF, and further digits leave it there.
        value = std::min<std::uint64_t>((value << 4) | static_cast<std::uint64_t>(d),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

std::string trimString(std::string_view receiver, std::string_view text) {
    std::string result(receiver);
    if (text.empty())
        return result;
    const std::size_t at = result.find(text);
    if (at != std::string::npos)
        result.erase(at, text.size());
    return result;
}

std::string replaceOccurrencesOfString(std::string_view receiver, std::string_view target,
                                       std::string_view replacement) {
    // An empty target would match at the first position and advance by nothing, so the loop would
    // not end.
    if (receiver.empty() || target.empty())
        return std::string(receiver);
    std::string result;
    std::size_t i = 0;
    while (i < receiver.size()) {
        // The length test comes first because std::equal would otherwise read past the end of the
        // receiver.
        const bool match = receiver.size() - i >= target.size() &&
                           std::equal(target.begin(), target.end(), receiver.begin() + i,
                                      [](char x, char y) { return lower(x) == lower(y); });
        if (match) {
            // The scan resumes after the match, so replacement text is not searched again: "aAa"
            // with target "aa" and replacement "a" gives "aa".
            result += replacement;
            i += target.size();
        } else {
            result += receiver[i++];
        }
    }
    return result;
}

std::vector<std::string_view> componentsSeparatedByCharacter(std::string_view receiver,
                                                             char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = receiver.find(separator, start);
        if (at == std::string_view::npos) {
            // After a trailing separator start equals the size, which substr accepts and returns
            // as the final empty part.
            parts.push_back(receiver.substr(start));
            return parts;
        }
        parts.push_back(receiver.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string> componentsSeparatedByParagraph(std::string_view receiver) {
    // Starting with one line makes an empty text give one empty line, and a closing line break
    // adds an empty last line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < receiver.size(); ++i) {
        const char c = receiver[i];
        if (c == '\r' || c == '\n') {
            // Skipping the LF of a CR LF pair keeps it from counting as a second break.
            if (c == '\r' && i + 1 < receiver.size() && receiver[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

} // namespace NSStringExtension

} // namespace navigator
