#include "core/records/RecordFileParser.h"

#include <gtest/gtest.h>

namespace {

using records::decodeRecordFileLines;
using records::parseRecordSections;
using records::sectionValue;

TEST(RecordFileLines, SplitAtLineFeedsOnlyAsciiAccepted) {
    EXPECT_EQ(decodeRecordFileLines("a\nb\r\n\nc"),
              (std::vector<std::string>{"a", "b\r", "", "c"}));
    EXPECT_TRUE(decodeRecordFileLines("mfgr:D\xc3\x89MO\n").empty());
    EXPECT_EQ(decodeRecordFileLines(""), (std::vector<std::string>{""}));
}

TEST(RecordSections, FollowTheLineRules) {
    const auto sections = parseRecordSections({
        "FNAM:before any section", // ignored: no current section
        "  >BeginRecord  ",        // trimmed before it is read
        "FNAM:TestRec3",
        "URL:http://h.test:80/p?a=b", // only the first colon separates
        "NOCOLON",
        ":leading colon",
        ">EndRecord",    // other ">" lines are ignored
        "LNAM: Sample ", // trimmed line: the space after ":" stays
        "FNAM:Replaced", // a later key replaces the earlier one
        ">Begin Record", // a space makes a different section name
        "CITY:Metro",
    });
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sectionValue(sections, "Record", "FNAM"), "Replaced");
    EXPECT_EQ(sectionValue(sections, "Record", "URL"), "http://h.test:80/p?a=b");
    EXPECT_EQ(sectionValue(sections, "Record", "LNAM"), " Sample");
    EXPECT_EQ(sections.at("Record").size(), 3u);
    EXPECT_EQ(sectionValue(sections, " Record", "CITY"), "Metro");
    EXPECT_FALSE(sectionValue(sections, "Record", "CITY"));
    EXPECT_FALSE(sectionValue(sections, "FileInfo", "id"));
}

TEST(RecordSections, LaterSectionOfTheSameNameReplacesTheEarlier) {
    const auto sections =
        parseRecordSections({">BeginRecord", "FNAM:One", "LNAM:Gone", ">BeginRecord", "FNAM:Two"});
    EXPECT_EQ(sectionValue(sections, "Record", "FNAM"), "Two");
    EXPECT_FALSE(sectionValue(sections, "Record", "LNAM"));
}

} // namespace
