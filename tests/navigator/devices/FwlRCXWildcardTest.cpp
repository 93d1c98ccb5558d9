/*
 * Checks how wildcard patterns become extended regular expressions and how those are searched for
 * in a target. The text helpers are compared directly; a table of patterns, targets and verdicts
 * then goes through both match and matches.
 */
#include "navigator/devices/FwlRCXWildcard.h"

#include <gtest/gtest.h>

#include <string>

using namespace navigator;

namespace {

using FwlRCXWildcard::Match;

TEST(FwlRCXWildcard, PatternsBecomeExtendedExpressions) {
    EXPECT_EQ(FwlRCXWildcard::regularExpression("*0000.FY10"), "[[:graph:]]*0000\\.FY10");
    EXPECT_EQ(FwlRCXWildcard::regularExpression("A?B.*"), "A.B\\.[[:graph:]]*");
    // A star is added only at an end that lacks one. A lone "*" already covers both ends and stays
    // as it is.
    EXPECT_EQ(FwlRCXWildcard::widened("X1"), "*X1*");
    EXPECT_EQ(FwlRCXWildcard::widened("*X1"), "*X1*");
    EXPECT_EQ(FwlRCXWildcard::widened("X1*"), "*X1*");
    EXPECT_EQ(FwlRCXWildcard::widened("*"), "*");
    // Empty items are kept, also after a trailing comma: three commas give four items, and empty
    // text gives one empty item, not an empty list.
    EXPECT_EQ(FwlRCXWildcard::listItems("A,,B,"), (std::vector<std::string>{"A", "", "B", ""}));
    EXPECT_EQ(FwlRCXWildcard::listItems(""), (std::vector<std::string>{""}));
}

TEST(FwlRCXWildcard, Matching) {
    struct Case {
        std::string pattern;
        std::string target;
        Match match;
    };
    // Limits are tried on both sides: kMaxExpressionLength characters compile and one more is
    // refused; four "+" pass and five do not.
    const Case cases[] = {
        {"BCD", "ABCDE", Match::Matches}, // anywhere in the target
        {"BCE", "ABCDE", Match::NoMatch},
        {"A?C", "ABC", Match::Matches},
        {"A.C", "ABC", Match::NoMatch}, // "." stands for itself
        {"A.C", "A.C", Match::Matches},
        {"A*C", "ABBC", Match::Matches},
        {"A*C", "AC", Match::Matches},
        {"A*C", "AB C", Match::NoMatch}, // "*" runs over visible characters only
        {"*0000.FY10", "AB12340000.FY10", Match::Matches},
        {"*0000.FY10", "AB12340000xFY10", Match::NoMatch},
        {"^GHI", "GHIJ", Match::Matches}, // other characters keep their meaning
        {"^GHI", "AGHI", Match::NoMatch},
        {"A|Z", "XZX", Match::Matches},
        {"Q", std::string("A\0Q", 3), Match::Matches}, // the whole target is searched
        {"(", "ABC", Match::NotCompilable},
        {"A\\", "ABC", Match::NotCompilable},
        // Refused before compiling: back-references, intervals, very long expressions.
        {"(A)\\1", "AA", Match::NotCompilable},
        {"A{2}", "AA", Match::NotCompilable},
        {"((A*){9}){9}", "AA", Match::NotCompilable},
        {std::string(FwlRCXWildcard::kMaxExpressionLength + 1, 'A'), "AA", Match::NotCompilable},
        {std::string(FwlRCXWildcard::kMaxExpressionLength, 'A'), "AA", Match::NoMatch},
        {std::string("A\0B", 3), "A", Match::NotCompilable},
        {"((A+)+)+B++", "AAB", Match::NotCompilable}, // more than four "+"
        {"((A+)+)+B+", "AAB", Match::Matches},
        {"A\\+", "A+", Match::Matches}, // an escaped "+" does not count
        // An escaped brace is a plain character.
        {"A\\{", "A{", Match::Matches},
        {"A\\{", "AB", Match::NoMatch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FwlRCXWildcard::match(c.pattern, c.target), c.match)
            << c.pattern << " / " << c.target;
        // matches is false for NoMatch alone, so a refused pattern such as "(" counts as a match
        // here. Callers that must tell the two apart need match.
        EXPECT_EQ(FwlRCXWildcard::matches(c.pattern, c.target), c.match != Match::NoMatch)
            << c.pattern << " / " << c.target;
    }
}

} // namespace
