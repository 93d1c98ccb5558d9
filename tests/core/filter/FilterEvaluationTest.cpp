/*
 * Checks filter evaluation against a record from the caller's side: which fields a filter reads,
 * which text is refused, where the text ends and what is logged. Most tests go through a local
 * helper that turns a returned string or a ParserError into an Outcome, so success and failure
 * compare the same way. The last two skip it and use RecordSexpHook directly, with no context or
 * on a Parser of their own.
 */
#include "core/filter/FilterEvaluation.h"

#include "core/filter/ParserError.h"
#include "core/filter/RecordSexpHook.h"
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace filter;

using namespace filtertest;

namespace {

// Catches ParserError only, so an exception of another type fails the test instead of becoming an
// Outcome.
Outcome evaluate(std::string_view filter, const RecordFieldSource* record) {
    try {
        return result(evaluateFilterForRecord(filter, record));
    } catch (const ParserError& e) {
        return error(e.message());
    }
}

TEST(FilterForRecord, ReadsTheRecordsFields) {
    const FakeRecord demo{{"MFGR", "DEMO"}, {"USID", "42"}};
    const FakeRecord other{{"MFGR", "HALV"}};
    // The lower-case "demo" has to match the stored DEMO, so eq ignores case here; field names
    // work quoted or bare.
    const std::string filter = R"((and (eq (field "MFGR") "demo") (match "^4" (field USID))))";
    EXPECT_EQ(evaluate(filter, &demo), result("1"));
    EXPECT_EQ(evaluate(filter, &other), result("0"));
    EXPECT_EQ(evaluate(R"((field "MFGR"))", nullptr), result(""));
}

TEST(FilterForRecord, RefusesTextOutsideSevenBitAscii) {
    const FakeRecord record{{"FNAM", "Zo\xC3\xAB"}, {"LNAM", "Ng"}, {"CITY", "\x80"}};
    const std::string notAscii = "Filter text is not 7-bit ASCII";
    EXPECT_EQ(evaluate("(eq \"Zo\xC3\xAB\" 1)", &record), error(notAscii));
    EXPECT_EQ(evaluate("\xFF", &record), error(notAscii));
    EXPECT_EQ(evaluate("1 \x80", &record), error(notAscii));
    EXPECT_EQ(evaluate(R"((field "FNAM"))", &record),
              error("Field value is not 7-bit ASCII for field FNAM"));
    // The leading 1 does not stop the second argument from being evaluated, so its error still
    // surfaces.
    EXPECT_EQ(evaluate(R"((or 1 (field "CITY")))", &record),
              error("Field value is not 7-bit ASCII for field CITY"));
    // A record with such a value passes filters that do not read it.
    EXPECT_EQ(evaluate(R"((eq (field "LNAM") "NG"))", &record), result("1"));
}

TEST(FilterForRecord, EndsAtTheFirstZeroByte) {
    // The explicit length keeps the bytes after the zero in the view; built from the bare literal,
    // it would end there.
    EXPECT_EQ(evaluate(std::string_view("1\0(", 3), nullptr), result("1"));
    EXPECT_EQ(evaluate(std::string_view("(not 0)\0 1", 10), nullptr), result("1"));
    // The closing parenthesis lies past the zero byte, so the call is left open.
    EXPECT_EQ(evaluate(std::string_view("(not 0\0)", 8), nullptr),
              error("Malformed s-expression.  Missing closing parenthesis?"));
}

TEST(FilterForRecord, TracesFieldLookups) {
    TraceLogCapture trace;
    const FakeRecord record{{"MFGR", "DEMO"}};
    EXPECT_EQ(evaluate(R"((eq (field MFGR) (field "LNAM")))", &record), result("0"));
    // Arguments are looked up left to right, and the absent LNAM logs an empty value, hence the
    // double space.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                                 "In doSexpField looking for field MFGR",
                                 "doSexpField is about to return DEMO for field MFGR",
                                 "In doSexpField looking for field LNAM",
                                 "doSexpField is about to return  for field LNAM",
                             }));
}

TEST(FilterRecordHook, FieldWithoutContextIsEmpty) {
    EXPECT_EQ(RecordSexpHook::sexp_field({"MFGR"}, nullptr), "");
    EXPECT_EQ(RecordSexpHook::sexp_field({}, nullptr), "");
}

TEST(FilterRecordHook, BindsFieldToItsRecordOnAGivenParser) {
    const FakeRecord first{{"MFGR", "DEMO"}};
    const FakeRecord second{{"MFGR", "HALV"}};
    Parser parser;
    RecordSexpHook hook(parser, &first);
    EXPECT_EQ(parser.evaluate("(field MFGR)"), "DEMO");
    // The newer hook takes over the name field on the same parser, while the first keeps its own
    // record.
    RecordSexpHook replacement(parser, &second);
    EXPECT_EQ(parser.evaluate("(field MFGR)"), "HALV");
    EXPECT_EQ(hook.doSexpField({"MFGR"}), "DEMO");
}

} // namespace
