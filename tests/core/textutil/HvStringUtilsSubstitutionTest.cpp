/*
 * Checks the filling of placeholders of the form <CODE>, with four characters between the
 * brackets, from a map or a platform dictionary. Most of it is a table in which each row gives a
 * text, the fields, whether values are escaped for a URL, and the result. Separate tests cover a
 * value that contains its own placeholder and values that are not strings.
 */
#include "core/textutil/HvStringUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace textutil;

namespace {

using Fields = std::map<std::string, std::string>;

// The name also becomes the suffix of the gtest name, so it must be unique and hold only letters
// and digits.
struct SubstitutionCase {
    const char* name;
    std::string text;
    Fields fields;
    bool withEscaping;
    std::string expected;
};

// Makes gtest show the row's name in its output instead of the raw contents of the struct.
void PrintTo(const SubstitutionCase& c, std::ostream* os) {
    *os << c.name;
}

class TextutilSubstitution : public ::testing::TestWithParam<SubstitutionCase> {};

TEST_P(TextutilSubstitution, FillsPlaceholders) {
    const SubstitutionCase& c = GetParam();
    EXPECT_EQ(
        HvStringUtils::stringBySubstitutingFieldsFromDictionary(c.text, c.fields, c.withEscaping),
        c.expected);
}

// Has no LNAM, which the row for a missing code relies on. It must stay above the table, whose
// rows copy it while they are initialised.
const Fields kRecord = {{"MFGR", "DEMO"}, {"USID", "0A1B-2C"}, {"FNAM", "Jo Ann"}};

// In the last row <MFGR> is filled first; the next "<" opens <LONGER>, whose bracket does not
// close in time, so <USID> behind it stays although it has a value.
const SubstitutionCase kCases[] = {
    {"NoPlaceholder", "http://x.test/a?b=c&d=e", kRecord, true, "http://x.test/a?b=c&d=e"},
    {"EmptyText", "", kRecord, true, ""},
    {"SameCodeTwice", "<MFGR>/<MFGR>", kRecord, false, "DEMO/DEMO"},
    {"MissingCodeRemoved", "a<LNAM>b<MFGR>", kRecord, true, "abDEMO"},
    {"CodesAreCaseSensitive", "<mfgr>", kRecord, false, ""},
    {"SpaceEscaped", "?n=<FNAM>", kRecord, true, "?n=Jo%20Ann"},
    {"SpaceKeptWithoutEscaping", "?n=<FNAM>", kRecord, false, "?n=Jo Ann"},
    {"Utf8EscapedUpperCaseHex",
     "<FNAM>",
     {{"FNAM", "Zo\xC3\xAB \xE2\x82\xAC"}},
     true,
     "Zo%C3%AB%20%E2%82%AC"},
    {"UrlCharactersStay",
     "<CHRS>",
     {{"CHRS", "aZ09-_.!~*'();/?:@&=+$,"}},
     true,
     "aZ09-_.!~*'();/?:@&=+$,"},
    {"OtherAsciiEscaped",
     "<CHRS>",
     {{"CHRS", "%#<>\"{}|\\^[]`\t\n"}},
     true,
     "%25%23%3C%3E%22%7B%7D%7C%5C%5E%5B%5D%60%09%0A"},
    // Every pass starts from the beginning, so inserted placeholders are filled in turn,
    // unless escaping has turned their brackets into escapes.
    {"InsertedPlaceholderFilled", "u=<FLID>", {{"FLID", "<USID>"}, {"USID", "7"}}, false, "u=7"},
    {"EscapedPlaceholderStays",
     "u=<FLID>",
     {{"FLID", "<USID>"}, {"USID", "7"}},
     true,
     "u=%3CUSID%3E"},
    // Four characters, not four bytes, between the brackets.
    {"CodeOfFourCharacters",
     "<\xC3\x84"
     "BCD>",
     {{"\xC3\x84"
       "BCD",
       "x"}},
     false,
     "x"},
    // The first "<" not closed five characters later ends the substitution there.
    {"NoClosingBracket", "a<MFG", kRecord, false, "a<MFG"},
    {"ClosingBracketTooFar", "<MFGRS>", kRecord, false, "<MFGRS>"},
    {"ClosingBracketTooNear", "<MFG> <MFGR>", kRecord, false, "<MFG> <MFGR>"},
    {"ClosingBracketBefore", "a>b<MFGR>", kRecord, false, "a>b<MFGR>"},
    {"StopsAfterWhatWasDone", "<MFGR>?<LONGER>&<USID>", kRecord, false, "DEMO?<LONGER>&<USID>"},
};
INSTANTIATE_TEST_SUITE_P(Cases, TextutilSubstitution, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pass puts one more x in front: "<MFGR>", "x<MFGR>", "xx<MFGR>" and so on. Only a limit
// inside the function can end this. The test asks for at least four rounds and a bounded size,
// leaving the exact limit open.
TEST(TextutilSubstitutionLoop, SelfReferringValueEnds) {
    const std::string filled = HvStringUtils::stringBySubstitutingFieldsFromDictionary(
        "<MFGR>", Fields{{"MFGR", "x<MFGR>"}}, false);
    // rfind() with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(filled.rfind("xxxx", 0), 0u);
    EXPECT_LT(filled.size(), 10'000u);
}

TEST(TextutilSubstitutionDictionary, ReadsValuesAsText) {
    const platform::Dictionary fields = {
        {"MFGR", platform::Value("DEMO")}, {"USID", platform::Value(42)},
        {"FLAG", platform::Value(true)},   {"LIST", platform::Value(platform::Array{"a"})},
        {"FNAM", platform::Value("A B")},
    };
    // The number becomes "42" and true becomes "1", while the list and the missing NONE both leave
    // nothing between their commas.
    EXPECT_EQ(HvStringUtils::stringBySubstitutingFieldsFromDictionary(
                  "<MFGR>,<USID>,<FLAG>,<LIST>,<NONE>,<FNAM>", fields, true),
              "DEMO,42,1,,,A%20B");
}

} // namespace
