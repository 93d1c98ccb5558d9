/*
 * Checks the string, vector and URL helpers by passing them literal inputs and comparing exact
 * results. Most tests loop over a table or repeat a call with edge inputs such as empty text, a
 * missing part or an index past the end. The tests share no fixture, so a new case needs only its
 * input and its expected result.
 */
#include "navigator/workflow/NSMutableArrayExtension.h"
#include "navigator/workflow/NSStringExtension.h"
#include "navigator/workflow/NSURLExtension.h"

#include <gtest/gtest.h>

using namespace navigator;

namespace {

using namespace NSStringExtension;

struct VersionCase {
    const char* a;
    const char* b;
    // When true, the comparison runs to the end of the longer version and a missing segment counts
    // as "0". When false it stops at the shorter one, so "1.2" and "1.2.5" are equal.
    bool isLengthMax;
    int expected;
};

TEST(NSStringExtensionTest, CompareWithVersionString) {
    const VersionCase cases[] = {
        {"1.10", "1.9", true, -1}, // segments compare as text
        {"1.9", "1.10", true, 1},   {"01", "1", true, -1},       {"1.2", "1.2", true, 0},
        {"2.0", "2", true, 0},      {"2", "2.0", true, 0},       {"2.0.1", "2", true, 1},
        {"2", "2.0.1", true, -1},   {"1.2", "1.2.5", false, 0}, // only the common length
        {"1.2.5", "1.2", false, 0}, {"1.2", "1.2.5", true, -1},  {"1.2.5", "1.2", true, 1},
        {"1.2", "1.2.0", true, 0},  {"1.2", "1.2.00", true, -1}, // only exactly "0" counts as zero
        {"1.3", "1.2.5", false, 1}, {"1.2a", "1.2", true, 1},    // a prefix is lower
        {"", "", true, 0},          {"1..2", "1.0.2", true, -1}, // an empty segment is lower than
                                                                 // any other
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareWithVersionString(c.a, c.b, c.isLengthMax), c.expected)
            << c.a << " vs " << c.b << " isLengthMax " << c.isLengthMax;
    }
    // Leaving out the third argument means true: with false this pair would give 0.
    EXPECT_EQ(compareWithVersionString("1.2", "1.2.5"), -1);
    EXPECT_EQ(compareWithVersionString("1.2", "1.2.0"), 0);
}

TEST(NSStringExtensionTest, HexadecimalConversions) {
    // The second argument is a minimum width: 255 is padded to four digits, while the next value
    // keeps all eight of its digits.
    EXPECT_EQ(hexadecimalStringWithValue(255, 4), "00FF");
    EXPECT_EQ(hexadecimalStringWithValue(0xABCDEF12u, 4), "ABCDEF12");
    EXPECT_EQ(hexadecimalStringWithValue(0, 0), "0");

    // Leading spaces and an optional 0x are skipped and reading stops at the first character that
    // is not a hex digit, so "12zz" gives 0x12 and "G1" gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1a", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"G1", 0},
        {"  ff", 255},
        {"12zz", 0x12},
        {"", 0},
        {"0x", 0},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", 0xFFFFFFFFu}, // saturates
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(unsignedIntValue(text), expected) << text;
}

TEST(NSStringExtensionTest, TrimAndReplace) {
    // Only the first occurrence is removed, wherever it stands: taking "bc" from index 1 leaves
    // "a" + "abc".
    EXPECT_EQ(trimString("abcabc", "bc"), "aabc");
    EXPECT_EQ(trimString("abc", "x"), "abc");
    EXPECT_EQ(trimString("abc", ""), "abc");

    EXPECT_EQ(replaceOccurrencesOfString("One one ONE", "one", "1"), "1 1 1");
    // Matches are taken from the left without overlap, so the first two letters become "b" and the
    // last one stays.
    EXPECT_EQ(replaceOccurrencesOfString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceOccurrencesOfString("", "a", "b"), "");
    EXPECT_EQ(replaceOccurrencesOfString("abc", "", "x"), "abc");
}

TEST(NSStringExtensionTest, ComponentsSeparatedByCharacter) {
    using Parts = std::vector<std::string_view>;
    const std::pair<const char*, Parts> cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;b;", {"a", "", "b", ""}}, // empty parts are kept, a trailing one too
        {";", {"", ""}},
        {"", {""}},
        {"abc", {"abc"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(componentsSeparatedByCharacter(text, ';'), expected) << text;
}

TEST(NSStringExtensionTest, ComponentsSeparatedByParagraph) {
    using Lines = std::vector<std::string>;
    // "\r\n" is one break, while a lone "\r" or "\n" is a break of its own.
    EXPECT_EQ(componentsSeparatedByParagraph("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(componentsSeparatedByParagraph("a\n\nb\n"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(componentsSeparatedByParagraph("\n\r"), (Lines{"", "", ""}));
    EXPECT_EQ(componentsSeparatedByParagraph(""), (Lines{""}));
}

TEST(NSMutableArrayExtensionTest, InsertObjects) {
    std::vector<int> v{1, 2};
    NSMutableArrayExtension::insertObjects(v, {7, 8}, 1);
    EXPECT_EQ(v, (std::vector<int>{1, 7, 8, 2}));
    // An index equal to the size appends; the index 6 below lies past the five elements and leaves
    // the vector unchanged.
    NSMutableArrayExtension::insertObjects(v, {9}, 4);
    EXPECT_EQ(v, (std::vector<int>{1, 7, 8, 2, 9}));
    NSMutableArrayExtension::insertObjects(v, {5}, 6);
    EXPECT_EQ(v, (std::vector<int>{1, 7, 8, 2, 9}));
}

TEST(NSURLExtensionTest, ReplaceSpaceURLWithString) {
    // Only spaces are escaped. The existing "%41" stays as it is, so its percent sign is not
    // escaped twice.
    EXPECT_EQ(NSURLExtension::replaceSpaceURLWithString("http://h/a b c?q=%41"),
              "http://h/a%20b%20c?q=%41");
    EXPECT_EQ(NSURLExtension::replaceSpaceURLWithString(std::nullopt), std::nullopt);
}

} // namespace
