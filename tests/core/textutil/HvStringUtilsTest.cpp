/*
 * Covers the string helpers: taking words from a text, splitting lists, replacing or keeping
 * characters, making UUIDs and reading values from XML. The word, list and character tests run
 * over tables of cases, the others are written out. The XML tests share a parsed document and a
 * log sink that collects lines, which has to be removed again after each test.
 */
#include "core/textutil/HvStringUtils.h"

#include "core/textutil/HvMutableStringUtils.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace textutil;

namespace {

using Words = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// getString and getList

struct TakeCase {
    // Passed as a copy that the call shortens; rest is what must be left in it afterwards.
    std::string receiver;
    std::string word;
    std::string rest;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << '`' << c.receiver << '`';
}

class TextutilGetString : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TextutilGetString, TakesTheFirstWord) {
    std::string receiver = GetParam().receiver;
    EXPECT_EQ(HvMutableStringUtils::getString(receiver), GetParam().word);
    EXPECT_EQ(receiver, GetParam().rest);
}

// Outer white space goes first, then a word ends at white space, and one such character is taken
// with it: "hello   world" leaves two blanks before "world". A phrase in quotes leaves what
// follows its closing quote untouched, and without a closing quote it runs to the end. A quote
// inside a word is an ordinary character. Non-ASCII spaces, such as the no-break space, count as
// white space.
const TakeCase kTakeCases[] = {
    {"single", "single", ""},
    {"  hello   world  ", "hello", "  world"},
    {"a\nb", "a", "b"},
    {"\"two words\" rest", "two words", " rest"},
    {"  \"quoted phrase\"", "quoted phrase", ""},
    {"\"unclosed phrase  ", "unclosed phrase", ""},
    {"\"ab\"cd ef", "ab", "cd ef"},
    {"\"\" x", "", " x"},
    {"ab\"cd ef", "ab\"cd", "ef"},
    {"\xC2\xA0word\xE2\x80\x83next\xE3\x80\x80", "word", "next"},
    {"", "", ""},
    {" \t\r\n ", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Receivers, TextutilGetString, ::testing::ValuesIn(kTakeCases));

struct ListCase {
    std::string text;
    Words words;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '`' << c.text << '`';
}

class TextutilGetList : public ::testing::TestWithParam<ListCase> {};

TEST_P(TextutilGetList, SplitsWords) {
    EXPECT_EQ(HvStringUtils::getList(GetParam().text), GetParam().words);
}

// Brackets, commas and tabs act as blanks before words are taken, even within quotes, so "a,b" in
// quotes comes out as the single word "a b".
const ListCase kListCases[] = {
    {"(alpha, beta, gamma)", {"alpha", "beta", "gamma"}},
    {"alpha\tbeta\t\tgamma", {"alpha", "beta", "gamma"}},
    {"(\"New York\", Paris)", {"New York", "Paris"}},
    {"\"a,b\" c", {"a b", "c"}},
    {"one", {"one"}},
    {"", {}},
    // Nothing but separators: one empty word, and the loop ends.
    {" (,\t) ", {""}},
};
INSTANTIATE_TEST_SUITE_P(Texts, TextutilGetList, ::testing::ValuesIn(kListCases));

// ---------------------------------------------------------------------------------------------
// Character sets and replacement

struct CharacterCase {
    std::string text;
    std::string set;
    // One underscore for each member found, so "22" gives two; runs are not merged.
    std::string replaced; // every member replaced by '_'
    // Keeps the order and the repeats of the text, not of the set: "a1b22c" with the digits gives
    // "122".
    std::string kept;     // only the members
};

void PrintTo(const CharacterCase& c, std::ostream* os) {
    *os << '`' << c.text << "` / `" << c.set << '`';
}

class TextutilCharacterSet : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(TextutilCharacterSet, ReplacesAndKeepsMembers) {
    const CharacterCase& c = GetParam();
    EXPECT_EQ(HvStringUtils::replaceCharacters(c.text, c.set, '_'), c.replaced);
    EXPECT_EQ(HvStringUtils::stringWithCharactersFromSelf(c.text, c.set), c.kept);
}

const CharacterCase kCharacterCases[] = {
    {"a,b;c", ",;", "a_b_c", ",;"},
    {"a1b22c", "0123456789", "a_b__c", "122"},
    {"abc", "", "abc", ""},
    {"", "abc", "", ""},
    // Characters, not bytes: a two-byte letter is one member, and its bytes alone are not.
    {"na\xC3\xAFve caf\xC3\xA9", "\xC3\xAF", "na_ve caf\xC3\xA9", "\xC3\xAF"},
    {"na\xC3\xAFve", "\xC3", "na\xC3\xAFve", ""},
    {"x\xE2\x82\xAC"
     "y",
     "\xE2\x82\xAC"
     "y",
     "x__",
     "\xE2\x82\xAC"
     "y"},
};
INSTANTIATE_TEST_SUITE_P(Sets, TextutilCharacterSet, ::testing::ValuesIn(kCharacterCases));

// An empty search text changes nothing, though a plain find() would report it at position 0.
TEST(TextutilReplaceString, ReplacesOnlyTheFirstOccurrence) {
    EXPECT_EQ(HvStringUtils::replaceString("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(HvStringUtils::replaceString("<MFGR>x<MFGR>", "<MFGR>", "DEMO"), "DEMOx<MFGR>");
    EXPECT_EQ(HvStringUtils::replaceString("abc", "x", "y"), "abc");
    EXPECT_EQ(HvStringUtils::replaceString("abc", "", "y"), "abc");
    EXPECT_EQ(HvStringUtils::replaceString("abc", "abc", ""), "");
}

// ---------------------------------------------------------------------------------------------
// UUIDs

TEST(TextutilUuid, IsAnUpperCaseVersionFourUuid) {
    // The fixed 4 is the version digit, and the group after it starts with 8, 9, A or B for the
    // variant. regex_match() requires the whole string to fit, so extra characters fail too.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = HvStringUtils::generateUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // A set drops duplicates, so its size reaches 100 only if no UUID came up twice.
    EXPECT_EQ(seen.size(), 100u);
}

// ---------------------------------------------------------------------------------------------
// XML values

class TextutilXmlProp : public ::testing::Test {
protected:
    TextutilXmlProp() {
        EXPECT_TRUE(doc.load_string("<info><name lang=\"en\">Driver</name>"
                                    "<name>Second <b>bold</b> part</name><empty/></info>"));
        // The sink captures this, so it must not stay installed longer than the fixture lives.
        platform::Log::setSink([this](std::string_view line) { logged.emplace_back(line); });
    }
    // Runs before the members are destroyed, so no log line can reach the list after it is gone.
    ~TextutilXmlProp() override { platform::Log::setSink({}); }

    pugi::xml_document doc;
    std::vector<std::string> logged;
};

TEST_F(TextutilXmlProp, AnswersTheTextOfTheFirstNode) {
    // A marker that must survive every call here: finding nothing is no error, and the string is
    // written only when the XPath itself fails.
    std::string error = "untouched";
    EXPECT_EQ(HvStringUtils::getXmlProp("/info/name", doc, &error), "Driver");
    // The text of nested elements is joined in document order: "Second ", "bold" and " part".
    EXPECT_EQ(HvStringUtils::getXmlProp("//name[2]", doc, &error), "Second bold part");
    EXPECT_EQ(HvStringUtils::getXmlProp("//name/@lang", doc, &error), "en");
    // An element that exists but is empty gives an empty string, while a missing one gives no
    // value at all.
    EXPECT_EQ(HvStringUtils::getXmlProp("/info/empty", doc, &error), "");
    EXPECT_EQ(HvStringUtils::getXmlProp("/info/none", doc, &error), std::nullopt);
    EXPECT_EQ(HvStringUtils::getXmlProp("/info/none", pugi::xml_document(), nullptr), std::nullopt);
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(logged.empty());
}

TEST_F(TextutilXmlProp, LogsAnInvalidXPath) {
    std::string error;
    // The bracket is never closed, so the expression cannot be compiled.
    EXPECT_EQ(HvStringUtils::getXmlProp("//name[", doc, &error), std::nullopt);
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(logged, (std::vector<std::string>{"Got error \"" + error +
                                                "\" while looking for //name[ in XML."}));
    // Without an error out, the log line alone reports it.
    EXPECT_EQ(HvStringUtils::getXmlProp("count(//name)", doc, nullptr), std::nullopt);
    // count(//name) is well-formed but yields a number and not nodes, which is reported like an
    // invalid expression and adds the second line.
    EXPECT_EQ(logged.size(), 2u);
}

} // namespace
