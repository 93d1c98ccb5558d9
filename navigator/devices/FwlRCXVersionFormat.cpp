/*
 * Turns a format into terms and applies each one to the version string. piecesOfVersion strips and
 * splits the format, parseTerm checks one term and reads its position and length, and decimal
 * converts the digits. A malformed term comes back as an absent value and discards the pieces
 * gathered so far, so the caller gets a piece for each item or an empty list. Nothing is kept
 * between calls.
 */
#include "navigator/devices/FwlRCXVersionFormat.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace navigator {

namespace FwlRCXVersionFormat {

namespace {

// Splits at every occurrence of separator; n separators give n + 1 pieces.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// A decimal number of one or more digits; saturates, since any position that large lies past
// the end of every version string.
std::optional<std::size_t> decimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::size_t>(c - '0');
        // Tested before multiplying, so value * 10 + digit cannot wrap to a small position. Once
        // at the maximum, value stays there for the remaining digits, while a later non-digit
        // still rejects the text.
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
            value = std::numeric_limits<std::size_t>::max();
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

struct Term {
    std::size_t offset = 0;
    std::size_t length = std::string_view::npos; // "(o)": to the end
};

std::optional<Term> parseTerm(std::string_view text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return std::nullopt;
    }
    // split returns at least one piece, so numbers[0] exists even for "()"; decimal then rejects
    // the empty text.
    const auto numbers = split(text.substr(1, text.size() - 2), ",");
    if (numbers.size() > 2) {
        return std::nullopt;
    }
    Term term;
    const auto offset = decimal(numbers[0]);
    if (!offset) {
        return std::nullopt;
    }
    term.offset = *offset;
    if (numbers.size() == 2) {
        const auto length = decimal(numbers[1]);
        if (!length) {
            return std::nullopt;
        }
        term.length = *length;
    }
    return term;
}

} // namespace

std::vector<std::string> piecesOfVersion(std::string_view version, std::string_view format) {
    std::string compact;
    for (const char c : format) {
        if (c != ' ') {
            compact += c;
        }
    }
    if (version.empty() || compact.empty()) {
        return {};
    }
    std::vector<std::string> pieces;
    // The comma inside "(0,5)" survives because no "$" follows it: "$(0,5),$(10,1)" gives "$(0,5)"
    // and "(10,1)".
    for (const std::string_view item : split(compact, ",$")) {
        std::string withoutDollars;
        for (const char c : item) {
            if (c != '$') {
                withoutDollars += c;
            }
        }
        std::string piece;
        for (const std::string_view text : split(withoutDollars, "+")) {
            const auto term = parseTerm(text);
            if (!term) {
                return {};
            }
            // substr throws when the position is beyond the end, hence the test. With version
            // "1.2.34", "(4,9)" adds "34" and "(6)" adds nothing.
            if (term->offset < version.size()) {
                piece += version.substr(term->offset, term->length);
            }
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace FwlRCXVersionFormat

} // namespace navigator
