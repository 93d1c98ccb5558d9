/*
 * Checks the text rules that turn product strings, make-and-model strings and device IDs into
 * model names, model keys and RIDs. The functions are static and keep no state between calls here,
 * so most checks are tables of an input and its expected output. The tables matter most for the
 * difference between an absent result and an empty one, and for which rules mind letter case.
 */
#include "navigator/devices/FwlPrinterIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace navigator;

namespace {

using Text = std::optional<std::string>;

// An expected std::nullopt means that no result is given, which is not the same as an expected
// empty string.
struct Case {
    Text input;
    Text expected;
};

TEST(FwlPrinterIdentityTest, ProductStringRule) {
    // Parentheses are stripped from both ends first, then everything up to and including the first
    // "KAVRO " goes. "(Foo KAVRO Bar)" becomes "Foo KAVRO Bar" and then "Bar". If nothing is left,
    // the result is absent.
    const Case cases[] = {
        {"(KAVRO Inkline Foo)", "Inkline Foo"},
        {"Inkline Foo", "Inkline Foo"},
        {"(Foo KAVRO Bar)", "Bar"},
        {"((KAVRO Inkline Foo))", "Inkline Foo"},           // any run of parentheses
        {"(KAVRO Inkline (Foo))", "Inkline (Foo"},          // only at the ends
        {"(kavro Inkline Foo)", "kavro Inkline Foo"},       // the prefix is case-sensitive
        {"(KAVROInkline)", "KAVROInkline"},                 // "KAVRO " with its space
        {"(KAVRO Inkline KAVRO Foo)", "Inkline KAVRO Foo"}, // the first occurrence
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"()", std::nullopt},       // nothing left
        {"(KAVRO )", std::nullopt}, // nothing after the prefix
    };
    for (const Case& c : cases)
        EXPECT_EQ(FwlPrinterIdentity::trimStringWithKAVRO(c.input), c.expected)
            << c.input.value_or("(absent)");
    // Unlike trimStringWithKAVRO, which gives no result for an empty string, this one gives the
    // empty string back.
    EXPECT_EQ(FwlPrinterIdentity::deviceIDFromProductKey(""), "");
    EXPECT_EQ(FwlPrinterIdentity::deviceIDFromProductKey("(KAVRO Inkline Foo)"), "Inkline Foo");
}

TEST(FwlPrinterIdentityTest, MakeAndModelRule) {
    // The maker's name alone gives an empty model, while a text without it gives none at all.
    const Case cases[] = {
        {"KAVRO Inkline Foo (ver 3.1)", "Inkline Foo"},
        {"Kavro Inkline Foo", "Inkline Foo"}, // found in any letter case
        {"  kavro   Inkline Foo  ", "Inkline Foo"},
        {"KAVRO", ""},
        {"Halvane Laser 5", std::nullopt},
        {"", std::nullopt},
    };
    // The input is dereferenced, so a row with an absent input must not be added to this table.
    for (const Case& c : cases)
        EXPECT_EQ(FwlPrinterIdentity::makeModelName(*c.input), c.expected) << *c.input;
}

TEST(FwlPrinterIdentityTest, RIDFromTheDeviceID) {
    // The ID is split at semicolons and each piece at colons, and a piece counts when it has
    // exactly two parts. "RID:3A:X" has three and "RID" one, so both are passed over, but "RID:"
    // has an empty second part and gives "".
    const Case cases[] = {
        {"MFG:KAVRO;MDL:Foo;RID:3a;", "3A"},
        {"MFG:KAVRO;RID:3A:X;RID:7b;", "7B"}, // three parts: passed over
        {"rid:ab12;RID:CD34;", "AB12"},       // the first wins, matched in any letter case
        {"MFG:KAVRO; RID:3A;", std::nullopt}, // nothing is trimmed
        {"MFG:KAVRO;RIDX:9;", "9"},           // begins with "RID"
        {"MFG:KAVRO;RID;", std::nullopt},
        {"RID:", ""},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FwlPrinterIdentity::findRIDFromKVIJInfo(*c.input), c.expected) << *c.input;
}

TEST(FwlPrinterIdentityTest, ModelKeyAndMakerName) {
    EXPECT_EQ(FwlPrinterIdentity::modelKeyWithModelName("Inkline Foo"), "Inkline Foo");
    EXPECT_EQ(FwlPrinterIdentity::modelKeyWithModelName("KAVRO Inkline Foo"), "Inkline Foo");
    // Behind a leading "KAVRO " a second maker's name in other letters is removed as well,
    // although "kavro Foo" on its own stays as it is.
    EXPECT_EQ(FwlPrinterIdentity::modelKeyWithModelName("KAVRO Kavro Foo"), "Foo");
    EXPECT_EQ(FwlPrinterIdentity::modelKeyWithModelName("kavro Foo"), "kavro Foo");
    EXPECT_TRUE(FwlPrinterIdentity::containsMakerName("kavro inkline foo"));
    EXPECT_FALSE(FwlPrinterIdentity::containsMakerName("Halvane Laser 5"));
}

} // namespace
