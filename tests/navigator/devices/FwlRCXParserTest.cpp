/*
 * Checks how the text header at the start of a firmware file is read and split into sections of
 * keys and values. readHeader fetches the bytes through the first form feed within a size bound,
 * and parse turns them into sections or a failure with a detail. parseData gives the same sections
 * without the reason. Within the header the identification lines come first, then section lines,
 * each collecting the key lines after it.
 */
#include "navigator/devices/FwlRCXParser.h"

#include "tests/support/TestSupport.h"
#include "tests/support/navigator/RCXTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

using namespace navigator;

namespace {

using rcxtest::header;
using rcxtest::rcx;
using Sections = FwlRCXParser::Sections;

struct Case {
    const char* name;
    std::string data;
    std::optional<Sections> sections; // absent: no result
    FwlRCXFailure failure = FwlRCXFailure::None;
};

// parse and parseData must agree on the same text, including when there is no result, so a change
// to just one of them fails here.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto result = FwlRCXParser::parse(c.data);
        EXPECT_EQ(result.sections, c.sections) << c.name;
        EXPECT_EQ(result.failure, c.failure) << c.name;
        EXPECT_EQ(FwlRCXParser::parseData(c.data), c.sections) << c.name;
    }
}

TEST(FwlRCXParser, ExampleHeader) {
    const std::string data =
        header({"RCX", "MORIN KAVRO KavroNet Form", "# a comment", "[A]", "1=\"3\"", "2=\"8\"",
                "16=\"ABC*\"", "[d]", "3=\"ABCDEFGHIJKLMNOPQ\""}) +
        "\x01\x02 the firmware image";
    const Sections expected{
        {"A", {{"1", "3"}, {"2", "8"}, {"16", "ABC*"}}},
        {"D", {{"3", "ABCDEFGHIJKLMNOPQ"}}},
    };
    EXPECT_EQ(FwlRCXParser::parseData(data), expected);
}

// Comments and empty lines are skipped before and between the two identification lines, and what
// remains must match to the letter. "# RCX" is a comment, so that file has no first line to match.
// Lines end at CR LF, so an additional CR stays in the second line and spoils it.
TEST(FwlRCXParser, IdentificationLines) {
    const Sections a{{"A", {{"1", "3"}}}};
    expectCases({
        {"comments and empty lines before RCX",
         header({"# c", "", "#", "RCX", "", "# c", "MORIN KAVRO KavroNet Form", "[A]", "1=\"3\""}),
         a},
        {"lower-case rcx", header({"rcx", "MORIN KAVRO KavroNet Form", "[A]", "1=\"3\""}),
         std::nullopt, FwlRCXFailure::NotRCX},
        {"space before RCX", header({" RCX", "MORIN KAVRO KavroNet Form", "[A]"}), std::nullopt,
         FwlRCXFailure::NotRCX},
        {"space after RCX", header({"RCX ", "MORIN KAVRO KavroNet Form", "[A]"}), std::nullopt,
         FwlRCXFailure::NotRCX},
        {"section before the identification", header({"[A]", "RCX", "MORIN KAVRO KavroNet Form"}),
         std::nullopt, FwlRCXFailure::NotRCX},
        {"only comments", header({"# RCX", ""}), std::nullopt, FwlRCXFailure::NotRCX},
        {"second line differs", header({"RCX", "MORIN KAVRO KavroNet form", "[A]"}), std::nullopt,
         FwlRCXFailure::NotKavroNetForm},
        {"second line missing", header({"RCX", "# nothing more"}), std::nullopt,
         FwlRCXFailure::NotKavroNetForm},
        {"second line carries a CR", header({"RCX", "MORIN KAVRO KavroNet Form\r", "[A]"}),
         std::nullopt, FwlRCXFailure::NotKavroNetForm},
    });
}

// A [ with a later ] makes a section line, and this is tested before key lines: 3="[X]" opens
// section X, and key 4 goes there. A repeated name starts again from empty instead of merging, so
// after [a] the earlier key 1 is gone. Without a named section there is no result.
TEST(FwlRCXParser, Sections) {
    expectCases({
        {"names are upper-cased, text around the brackets is ignored",
         rcx({"x [ab] y", "1=\"v\"", "[Cd]junk", "2=\"w\""}),
         Sections{{"AB", {{"1", "v"}}}, {"CD", {{"2", "w"}}}}},
        {"the name ends at the first ] after the first [", rcx({"[a[b]c]", "1=\"v\""}),
         Sections{{"A[B", {{"1", "v"}}}}},
        {"a later section of the same name replaces the earlier one",
         rcx({"[A]", "1=\"x\"", "[B]", "3=\"z\"", "[a]", "2=\"y\""}),
         Sections{{"A", {{"2", "y"}}}, {"B", {{"3", "z"}}}}},
        {"an empty name ends the section until the next named one",
         rcx({"[A]", "1=\"x\"", "[]", "2=\"y\"", "[B]", "3=\"z\""}),
         Sections{{"A", {{"1", "x"}}}, {"B", {{"3", "z"}}}}},
        {"a section without keys is kept", rcx({"[A]"}), Sections{{"A", {}}}},
        {"key lines before the first section are ignored", rcx({"1=\"x\"", "[A]", "2=\"y\""}),
         Sections{{"A", {{"2", "y"}}}}},
        {"] before [ is not a section line", rcx({"[A]", "]B[=\"v\""}),
         Sections{{"A", {{"]B[", "v"}}}}},
        {"[ without ] is not a section line", rcx({"[A]", "[B=\"v\""}),
         Sections{{"A", {{"[B", "v"}}}}},
        {"a value holding brackets makes a section line", rcx({"[A]", "3=\"[X]\"", "4=\"y\""}),
         Sections{{"A", {}}, {"X", {{"4", "y"}}}}},
        {"no section", rcx({"1=\"x\""}), std::nullopt, FwlRCXFailure::NoSection},
        {"only an empty section name", rcx({"[]", "1=\"x\""}), std::nullopt,
         FwlRCXFailure::NoSection},
        {"no line after the identification", rcx({}), std::nullopt, FwlRCXFailure::NoSection},
    });
}

TEST(FwlRCXParser, KeyLines) {
    // Returns the keys of a single section A. A failed parse gives a section with the key ?, which
    // no case expects, so it cannot pass for a section without keys.
    const auto keysOf = [](std::initializer_list<std::string_view> lines) {
        std::string text = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n";
        for (const auto line : lines) {
            text += std::string(line) + "\r\n";
        }
        const auto sections = FwlRCXParser::parseData(text);
        return sections ? sections->at("A") : FwlRCXParser::Section{{"?", "no result"}};
    };
    struct KeyCase {
        std::string_view line;
        FwlRCXParser::Section keys;
    };
    // The line is cut at each = first, and the value is what stands between the first two quotes
    // of the second part. K="a=b" falls into K, "a and b", so no closing quote is found and the
    // line is ignored. The NUL row passes its length, 7, because a string_view made from the bare
    // literal would end at the NUL.
    const KeyCase cases[] = {
        {"KEY = \"x\"", {{"KEY", "x"}}},
        {"key=\"x\"", {{"KEY", "x"}}},
        {"\t k \t=\"x\"", {{"K", "x"}}},
        {"KEY=x", {}},
        {"KEY=\"x", {}},
        {"KEY", {}},
        {"K=\"\"", {{"K", ""}}},
        {"K= junk \"v a l\" more", {{"K", "v a l"}}},
        {"K=\"x\"=\"y\"", {{"K", "x"}}},
        {"K=\"a=b\"", {}}, // cut at the "=", then lacking its closing quote
        {"K=a=\"b\"", {}}, // the quotes stand in the third part
        {"=\"v\"", {{"", "v"}}},
        {"K=\"a\"b\"", {{"K", "a"}}},
        {"K=\"a\tb\nc\"", {{"K", "a\tb\nc"}}}, // a lone LF is part of the line
        {std::string_view("K=\"a\0b\"", 7), {{"K", std::string("a\0b", 3)}}}, // NUL is ASCII
        {"# K=\"x\"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf({c.line}), c.keys) << c.line;
    }
    // The later key wins. Names are upper-cased before they are stored, so k and K are one key.
    EXPECT_EQ(keysOf({"1=\"x\"", "1=\"y\""}), (FwlRCXParser::Section{{"1", "y"}}));
    EXPECT_EQ(keysOf({"k=\"x\"", "K=\"y\""}), (FwlRCXParser::Section{{"K", "y"}}));
}

TEST(FwlRCXParser, Framing) {
    const std::string valid = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n1=\"3\"\r\n";
    const Sections a{{"A", {{"1", "3"}}}};
    // The ASCII check covers comments too but ends at the form feed, so the bytes \xff\xfe after
    // it are accepted. In these literals a hex escape takes in the hex digits that follow it, so
    // "\x0c" must not run straight into a digit or a letter from a to f.
    expectCases({
        {"empty file", "", std::nullopt, FwlRCXFailure::NoHeader},
        {"only the form feed", "\x0c", std::nullopt, FwlRCXFailure::NoHeader},
        {"leading form feed", "\x0c" + valid + "\x0c", std::nullopt, FwlRCXFailure::NoHeader},
        {"no form feed: the whole file is the header", valid, a},
        {"the last line needs no CR LF", valid + "2=\"8\"\x0c",
         Sections{{"A", {{"1", "3"}, {"2", "8"}}}}},
        {"what follows the form feed is not read", valid + "\x0c[B]\r\n1=\"x\"\r\n\xff\xfe", a},
        {"lone LF line ends: one line that is not RCX",
         "RCX\nMORIN KAVRO KavroNet Form\n[A]\n1=\"3\"\n\x0c", std::nullopt, FwlRCXFailure::NotRCX},
        {"lone CR line ends", "RCX\rMORIN KAVRO KavroNet Form\r[A]\r\x0c", std::nullopt,
         FwlRCXFailure::NotRCX},
        {"LF CR is not a line end", "RCX\n\rMORIN KAVRO KavroNet Form\n\r[A]\x0c", std::nullopt,
         FwlRCXFailure::NotRCX},
        {"Latin-1 byte in a comment", "# f\xfcr\r\n" + valid + "\x0c", std::nullopt,
         FwlRCXFailure::NotASCII},
        {"UTF-8 in a value", valid + "2=\"caf\xc3\xa9\"\r\n\x0c", std::nullopt,
         FwlRCXFailure::NotASCII},
        {"DEL and control bytes are ASCII", valid + "2=\"\x7f\x01\"\r\n\x0c",
         Sections{{"A", {{"1", "3"}, {"2", "\x7f\x01"}}}}},
    });
}

TEST(FwlRCXParser, FailureDetailsSayWhatWasFound) {
    EXPECT_EQ(FwlRCXParser::parse("RCX\r\n# x\r\n\xe9\r\n").detail, "byte 0xE9 at offset 10");
    // Comment lines count in the line number, and the quotes make the trailing space visible.
    EXPECT_EQ(FwlRCXParser::parse("# c\r\nRCX \r\n").detail, "line 2 is \"RCX \"");
    const auto lf = FwlRCXParser::parse("RCX\nMORIN\n");
    EXPECT_NE(lf.detail.find("lone LF"), std::string::npos) << lf.detail;
    EXPECT_NE(describeRCXFailure(FwlRCXFailure::NotKavroNetForm).find("MORIN KAVRO KavroNet Form"),
              std::string::npos);
}

TEST(FwlRCXParser, HeaderSizeIsBounded) {
    // Ends in an open comment, so the filler lengthens that comment and adds no content. It must
    // stay shorter than the bound, or the unsigned subtraction below would wrap around.
    const std::string start = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n1=\"3\"\r\n#";
    // A header of exactly the bound is read; one byte more without a form feed is refused.
    std::string atBound = start + std::string(FwlRCXParser::kMaxHeaderSize - start.size(), 'x');
    EXPECT_TRUE(FwlRCXParser::parseData(atBound));
    // The form feed itself does not count towards the bound.
    EXPECT_TRUE(FwlRCXParser::parseData(atBound + "\x0c"));
    EXPECT_EQ(FwlRCXParser::parse(atBound + "x").failure, FwlRCXFailure::HeaderTooLarge);
    EXPECT_EQ(FwlRCXParser::parse(atBound + "x\x0c").failure, FwlRCXFailure::HeaderTooLarge);
    // A firmware image larger than the bound after a small header is fine.
    const std::string image(FwlRCXParser::kMaxHeaderSize * 2, '\xff');
    EXPECT_TRUE(FwlRCXParser::parseData(start + "\r\n\x0c" + image));
}

TEST(FwlRCXParser, ReadHeaderStopsAtTheFormFeed) {
    platform::testing::TempDir dir;
    const std::string headerText = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n1=\"3\"\r\n\x0c";
    {
        // The enclosing block closes this stream, so its data is written out before readHeader
        // opens the file.
        std::ofstream out(dir / "big.rcx", std::ios::binary);
        out << headerText << std::string(FwlRCXParser::kMaxHeaderSize + 100, '\0');
        std::ofstream(dir / "huge-header.rcx", std::ios::binary)
            << std::string(FwlRCXParser::kMaxHeaderSize + 1, '#') << "\x0c";
        // Exactly the bound: the header without its form feed is size - 1, the # adds 1, and the
        // filler adds the bound minus size.
        std::ofstream(dir / "bound.rcx", std::ios::binary)
            << headerText.substr(0, headerText.size() - 1) << "#"
            << std::string(FwlRCXParser::kMaxHeaderSize - headerText.size(), 'x');
        std::ofstream(dir / "empty.rcx", std::ios::binary);
    }
    const auto big = FwlRCXParser::readHeader(dir / "big.rcx");
    EXPECT_EQ(big.failure, FwlRCXFailure::None);
    // The returned bytes include the form feed but none of the zeros after it.
    EXPECT_EQ(big.bytes, headerText);

    const auto atBound = FwlRCXParser::readHeader(dir / "bound.rcx");
    EXPECT_EQ(atBound.failure, FwlRCXFailure::None);
    EXPECT_EQ(atBound.bytes.size(), FwlRCXParser::kMaxHeaderSize);
    EXPECT_TRUE(FwlRCXParser::parseData(atBound.bytes));

    const auto huge = FwlRCXParser::readHeader(dir / "huge-header.rcx");
    EXPECT_EQ(huge.failure, FwlRCXFailure::HeaderTooLarge);
    EXPECT_TRUE(huge.bytes.empty());

    const auto empty = FwlRCXParser::readHeader(dir / "empty.rcx");
    // Reading an empty file succeeds; the missing header is reported by parse.
    EXPECT_EQ(empty.failure, FwlRCXFailure::None);
    EXPECT_EQ(FwlRCXParser::parse(empty.bytes).failure, FwlRCXFailure::NoHeader);

    for (const auto& path : {dir / "absent.rcx", dir.path()}) {
        const auto unreadable = FwlRCXParser::readHeader(path);
        EXPECT_EQ(unreadable.failure, FwlRCXFailure::Unreadable) << path;
        EXPECT_FALSE(unreadable.reason.empty()) << path;
    }
}

} // namespace
