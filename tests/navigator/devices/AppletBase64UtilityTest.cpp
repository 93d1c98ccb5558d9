/*
 * Checks that a dictionary survives the trip to disk and back: encodeDictionary turns it into an
 * XML property list and then Base64 text, and the decode functions undo those steps. The tests
 * write either through the utility or by hand with writeText, so that the reading side also meets
 * text the utility does not produce itself. Each test works in its own TempDir, whose list of
 * entries shows what a write left behind.
 */
#include "navigator/devices/AppletBase64Utility.h"

#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace navigator;

namespace {

using platform::Dictionary;
using platform::Value;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;

// The launch count is the largest unsigned 32-bit number, so narrowing it to a signed int on the
// way would break the comparisons. The nested dictionary covers a second level.
const Dictionary kCounters{
    {"LaunchCount", 4294967295LL},
    {"FXVersion", "2.1.0"},
    {"ApplicationDLCount", Dictionary{{"Inkline D100 Driver", 3}, {"Scan Utility", 1}}},
};

std::string wrapped(const std::string& text, std::size_t width, const std::string& lineBreak) {
    std::string out;
    // substr stops at the end of the text, so the last piece may be short, and it gets a break
    // too: "abcdefgh" at width 3 becomes abc, def and gh, each followed by lineBreak. The width
    // must not be 0, or the loop would not advance.
    for (std::size_t i = 0; i < text.size(); i += width) {
        out += text.substr(i, width) + lineBreak;
    }
    return out;
}

} // namespace

// The file is one line of Base64 text (no line break, no final newline) over an XML property
// list, and reads back as the same dictionary.
TEST(AppletBase64UtilityTest, WritesOneLineOfBase64OverAnXMLPropertyList) {
    TempDir dir;
    const auto path = dir / "com.kavro.Fetchwell.plist";
    ASSERT_TRUE(AppletBase64Utility::encodeDictionary(kCounters, path));

    const std::string text = readText(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789+/="),
              std::string::npos);
    EXPECT_EQ(text.size() % 4, 0u);
    const auto xml = decodeBase64(text);
    ASSERT_TRUE(xml);
    const std::string plist(xml->begin(), xml->end());
    EXPECT_TRUE(plist.starts_with("<?xml")) << plist;
    EXPECT_NE(plist.find("<plist version=\"1.0\">"), std::string::npos) << plist;
    EXPECT_EQ(platform::PropertyList::parse(plist), Value(kCounters));

    EXPECT_EQ(AppletBase64Utility::decodeDictionaryFromFilePath(path), kCounters);
    EXPECT_EQ(AppletBase64Utility::decodeStringFromFilePath(path), plist);
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"com.kavro.Fetchwell.plist"});
}

TEST(AppletBase64UtilityTest, TextBrokenIntoLinesReadsTheSame) {
    TempDir dir;
    const std::string text = encodeBase64(platform::PropertyList::toXml(Value(kCounters)));
    for (const std::string lineBreak : {"\n", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(lineBreak));
        const auto path = dir / "wrapped.plist";
        // decodeBase64 refuses line breaks as bad characters, so the utility has to deal with them
        // before it decodes. The text ends with a break as well.
        writeText(path, wrapped(text, 76, lineBreak));
        EXPECT_EQ(AppletBase64Utility::decodeDictionaryFromFilePath(path), kCounters);
    }
}

TEST(AppletBase64UtilityTest, WhatDoesNotDecodeGivesNothingAndSaysWhy) {
    TempDir dir;
    // The cases get further stage by stage: text, Base64, property list, dictionary. Line breaks
    // alone count as empty text. Cutting at 41 characters leaves 41 % 4 = 1 character in the last
    // group, which completes no byte.
    const struct {
        const char* name;
        std::string contents;
        int code;
    } cases[] = {
        {"empty", "", AppletBase64Utility::kErrorEmptyText},
        {"line breaks only", "\n\r\n\n", AppletBase64Utility::kErrorEmptyText},
        {"not Base64", "<?xml version=\"1.0\"?>", AppletBase64Utility::kErrorNotBase64},
        {"padding only", "====", AppletBase64Utility::kErrorNotBase64},
        {"cut short", encodeBase64(platform::PropertyList::toXml(Value(kCounters))).substr(0, 41),
         AppletBase64Utility::kErrorNotBase64},
        {"not a property list", encodeBase64("just some words"),
         AppletBase64Utility::kErrorNotPropertyList},
        {"an array", encodeBase64(platform::PropertyList::toXml(Value(platform::Array{1, 2}))),
         AppletBase64Utility::kErrorNotDictionary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "counters.plist";
        writeText(path, c.contents);
        // A new error for each case, so a code left by the one before cannot satisfy the checks.
        FwlError error;
        EXPECT_FALSE(AppletBase64Utility::decodeDictionaryFromFilePath(path, &error));
        EXPECT_EQ(error.domain, AppletBase64Utility::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
    }

    FwlError error;
    EXPECT_FALSE(AppletBase64Utility::decodeDictionaryFromFilePath(dir / "absent.plist", &error));
    EXPECT_EQ(error.code, AppletBase64Utility::kErrorUnreadable);
    // The same error object is used again, so this call has to replace kErrorUnreadable with its
    // own code.
    EXPECT_FALSE(AppletBase64Utility::decodeDictionaryFromFilePath("", &error));
    EXPECT_EQ(error.code, AppletBase64Utility::kErrorEmptyPath);
    EXPECT_FALSE(AppletBase64Utility::decodeStringFromFilePath(dir / "absent.plist"));
}

TEST(AppletBase64UtilityTest, FailedWritesLeaveNothingBehind) {
    TempDir dir;
    EXPECT_FALSE(AppletBase64Utility::encodeDictionary(kCounters, ""));
    EXPECT_FALSE(AppletBase64Utility::encodeDictionary(kCounters, dir / "missing" / "x.plist"));
    writeText(dir / "plain", "a file, not a folder");
    EXPECT_FALSE(AppletBase64Utility::encodeDictionary(kCounters, dir / "plain" / "x.plist"));
    // The folder "missing" was not created either: encodeDictionary needs the parent folder to
    // exist.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});

    // A rewrite replaces the old text whole.
    const auto path = dir / "x.plist";
    writeText(path, "old text that is longer than the new one will be, to show no tail is left");
    ASSERT_TRUE(AppletBase64Utility::encodeDictionary(Dictionary{{"LaunchCount", 1}}, path));
    EXPECT_EQ(AppletBase64Utility::decodeDictionaryFromFilePath(path),
              (Dictionary{{"LaunchCount", 1}}));
}
