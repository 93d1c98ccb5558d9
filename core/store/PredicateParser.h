#pragma once

#include "core/store/Predicate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Reads the text form of a predicate (see Predicate); nullopt for malformed text.
std::optional<Predicate> parsePredicateFormat(std::string_view format);

// Whether a word is reserved by the predicate language (compared ignoring case); a key with
// such a name is written with a leading '#'.
bool isPredicateKeyword(std::string_view word);

// A quoted constant of the text form: its value and where it ends.
struct QuotedConstant {
    std::string value;
    std::size_t end; // one past the closing quote
};

// Reads the quoted constant whose opening quote (" or ') stands at format[open]. "\n", "\r" and
// "\t" stand for a line feed, a carriage return and a tab; a backslash before any other
// character (the quote, a backslash) for that character. Absent when it is not closed.
std::optional<QuotedConstant> readQuotedConstant(std::string_view format, std::size_t open);

} // namespace store
