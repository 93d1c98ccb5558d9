#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The wildcard patterns of RCX files: machine identifiers and firmware versions.
//
// A pattern becomes a POSIX extended regular expression: "." stands for itself, "*" for any
// run of visible characters, "?" for any one character; other characters keep their meaning
// in the expression. Nothing is anchored, so a pattern matches where it occurs anywhere in
// the target. A pattern that cannot be compiled counts as matching.
namespace FwlRCXWildcard {

// Expressions longer than kMaxExpressionLength or with more than kMaxOneOrMoreOperators "+" are
// not compiled, and neither are back-references ("\1") or interval repetitions ("{n,m}"):
// with those the system's matcher can take exponential time or memory, or exhaust its stack,
// on a crafted file. Such a pattern is treated as one that cannot be compiled. Real patterns
// are a few characters long and use only "*", "?" and ".".
constexpr std::size_t kMaxExpressionLength = 256;
constexpr std::size_t kMaxOneOrMoreOperators = 4;

// The extended regular expression of a pattern.
std::string regularExpression(std::string_view pattern);

enum class Match { Matches, NoMatch, NotCompilable };

// Whether the pattern's expression occurs in target.
Match match(std::string_view pattern, std::string_view target);

// match() with a pattern that cannot be compiled counting as matching.
bool matches(std::string_view pattern, std::string_view target);

// The pattern with "*" put in front unless it begins with one, and at the end unless it ends
// with one.
std::string widened(std::string_view pattern);

// The items of a comma-separated list, empty ones included.
std::vector<std::string> listItems(std::string_view list);

} // namespace FwlRCXWildcard

} // namespace navigator
