#pragma once

#include "core/store/Predicate.h"

#include <optional>
#include <string_view>

namespace store {

// Reads the text form of a predicate (see Predicate); nullopt for malformed text.
std::optional<Predicate> parsePredicateFormat(std::string_view format);

// Whether a word is reserved by the predicate language (compared ignoring case); a key with
// such a name is written with a leading '#'.
bool isPredicateKeyword(std::string_view word);

} // namespace store
