// Evaluating a filter for a record through its compiled, cached form must do what reading the
// text does: the same result or error, the same trace lines and trace-log lines, the first
// time and every time after.

#include "core/filter/CompiledFilter.h"

#include "core/filter/CompiledFilterCache.h"
#include "core/filter/FilterEvaluation.h"
#include "core/filter/ParserError.h"
#include "tests/core/filter/DirectReading.h"
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace filter;

using namespace filtertest;

namespace {

// Evaluations of one text in a row that include runs of its compiled form, the first and a
// later one (which finds the results of the run before in place).
constexpr int kRounds = CompiledFilterCache::kCompiledFrom + 2;

// What one evaluation shows from outside.
struct Observed {
    Outcome outcome;
    std::string trace;
    std::vector<std::string> logLines;
    bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& observed, std::ostream* os) {
    PrintTo(observed.outcome, os);
    *os << " trace `" << observed.trace << "` and " << observed.logLines.size()
        << " trace-log lines";
}

Outcome outcomeOf(const std::function<std::string()>& evaluate) {
    try {
        return result(evaluate());
    } catch (const ParserError& e) {
        return error(e.message());
    }
}

Observed observe(bool traceLogOn, const std::function<std::string()>& evaluate) {
    TraceFile trace;
    std::optional<TraceLogCapture> log;
    if (traceLogOn) {
        log.emplace();
    }
    Observed observed;
    observed.outcome = outcomeOf(evaluate);
    observed.trace = trace.written();
    if (log) {
        observed.logLines = log->lines();
    }
    return observed;
}

// The header supplier and a record, as the client has them.
struct ClientSetup {
    ClientSetup() { root.setProductVersion("10.5.8"); }
    SystemRoot root;
    HeaderMgr headers{root.systemVersion()};
    FakeDelegate delegate{&headers};
    FakeRecord record{{"MFGR", "DEMO"},
                      {"NAME", "not"},
                      {"OP", "and"},
                      {"WIDE", std::string(100, 'w')},
                      {"ZERO", std::string("a\0b", 3)},
                      {"HIGH", "\x80"}};
};

class CompiledFilterTable : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
protected:
    ClientSetup setup;
};

TEST_P(CompiledFilterTable, EvaluatesAsReadingTheTextDoes) {
    const auto& [text, traceLogOn] = GetParam();
    // Header values are kept from their first reading on, which alone logs an unknown name.
    outcomeOf([&] { return readDirectly(text, &setup.record); });
    const Observed expected =
        observe(traceLogOn, [&] { return readDirectly(text, &setup.record); });
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(observe(traceLogOn, [&] { return evaluateFilterForRecord(text, &setup.record); }),
                  expected)
            << "round " << round;
    }
}

const std::string kFilters[] = {
    "",
    "   ",
    "1",
    "\"a quoted atom\"",
    "1 0",
    "()",
    "(",
    ")",
    "())",
    "(1)",
    "(and 1 1)",
    "(and 1 1))",
    "(and 1 (not 0)",
    "(not 0)(not 1)",
    "(and 1 1) 0",
    "(and\t1\n1\r)",
    R"((and (match "^Mac" (header "PLAT")) (eq (field "MFGR") "DEMO")))",
    R"((and (match "^10\\.[56]" (header OSYS)) (header CPU)))",
    R"((or (eq (field MFGR) "demo") (eq (field LNAM) "")))",
    R"(((field OP) 1 (not 0)))", // the name is a call's result
    R"(((field NAME) 0))",
    R"(((field MFGR) 0))", // a result names no function
    R"((eq (field WIDE) (field WIDE)))",
    R"((eq (field ZERO) "a"))",
    R"((field HIGH))",
    R"((and (not 0) \q))", // an invalid escape after a call
    R"((and (not 0) "x\))",
    R"((eq a\nb "a
b"))",
    R"((eq \abc "\\abc"))",
    "(and(not 0))",
    "(and (foo) 1)",
    "(not 0) (foo)",
    "((not 0) 1)",
    "(not 0",
    "(not)",
    "(eq 1 1 1)",
    R"((match "(" "a"))",
    R"((match "(a+)+$" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"))",
    std::string("(not 0)\0(", 9),
    std::string("(not 0\0)", 8),
    "(eq \"Zo\xC3\xAB\" 1)",
    "(not \"" + std::string(600, 'x') + "\")", // longer than the cache holds
};

INSTANTIATE_TEST_SUITE_P(Filters, CompiledFilterTable,
                         ::testing::Combine(::testing::ValuesIn(kFilters), ::testing::Bool()));

// A record whose field INNER is the result of the same filter for another record, evaluated
// while the outer evaluation holds the filter's compiled form (and has filled some of its
// arguments): the inner evaluation must not touch them.
class NestingRecord : public RecordFieldSource {
public:
    NestingRecord(std::string maker, std::string text, const RecordFieldSource* inner)
        : mMaker(std::move(maker)), mText(std::move(text)), mInner(inner) {}
    std::string valueForFieldKey(const std::string& key) const override {
        if (key == "INNER") {
            return mInner != nullptr ? evaluateFilterForRecord(mText, mInner) : "1";
        }
        return key == "MFGR" ? mMaker : "";
    }

private:
    std::string mMaker;
    std::string mText;
    const RecordFieldSource* mInner;
};

TEST(CompiledFilterCache, EvaluationInsideAnEvaluationOfTheSameText) {
    ClientSetup setup;
    const std::string text = R"((and (eq (field MFGR) "DEMO") (eq (field INNER) "0")))";
    const NestingRecord inner("HALV", text, nullptr); // (and 0 (eq 1 0)): "0"
    const NestingRecord outer("DEMO", text, &inner);  // (and 1 (eq 0 0)): "1"
    for (const bool traceLogOn : {false, true}) {
        outcomeOf([&] { return readDirectly(text, &outer); });
        const Observed expected = observe(traceLogOn, [&] { return readDirectly(text, &outer); });
        EXPECT_EQ(expected.outcome, result("1"));
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(observe(traceLogOn, [&] { return evaluateFilterForRecord(text, &outer); }),
                      expected)
                << "round " << round;
        }
    }
}

TEST(CompiledFilterCache, MoreTextsThanItHoldsKeepTheirResults) {
    ClientSetup setup;
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i) {
        texts.push_back("(or (eq (field MFGR) \"DEMO\") (eq " + std::to_string(i % 3) + " 1))" +
                        std::string(static_cast<std::size_t>(i), ' '));
    }
    // Each text compiled, then pushed out by the others, then back.
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : texts) {
            for (int again = 0; again < kRounds; ++again) {
                EXPECT_EQ(outcomeOf([&] { return evaluateFilterForRecord(text, &setup.record); }),
                          result("1"))
                    << text;
            }
        }
    }
}

TEST(CompiledFilterCache, ResultsOfOneRecordDoNotReachTheNext) {
    ClientSetup setup;
    const FakeRecord demo{{"MFGR", "DEMO"}, {"LONG", std::string(5000, 'l')}};
    const FakeRecord other{{"MFGR", "HALV"}};
    const std::string text = R"((or (eq (field MFGR) "DEMO") (eq (field LONG) "")))";
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(evaluateFilterForRecord(text, &demo), "1");
        EXPECT_EQ(evaluateFilterForRecord(text, &other), "1");
        EXPECT_EQ(evaluateFilterForRecord("(field LONG)", &demo), std::string(5000, 'l'));
        EXPECT_EQ(evaluateFilterForRecord("(field LONG)", &other), "");
    }
}

// On a Parser whose nesting counter an earlier evaluation left away from 0, a compiled text
// is read, with the counter's effect on errors.
TEST(CompiledFilterOnAParser, NestingCounterAwayFromZeroReadsTheText) {
    CompiledFilter lone(")");
    CompiledFilter call("not 1)");
    Parser parser;
    EXPECT_EQ(outcomeOf([&] { return parser.evaluate(lone); }),
              error("Too many closing parenthesis"));
    EXPECT_EQ(parser.nesting(), -1);
    EXPECT_EQ(outcomeOf([&] { return parser.evaluate("(("); }),
              error("Malformed s-expression.  Missing closing parenthesis?"));
    EXPECT_EQ(parser.nesting(), 1);
    EXPECT_EQ(outcomeOf([&] { return parser.evaluate(call); }), result("0"));
    EXPECT_EQ(parser.nesting(), 0);
    EXPECT_EQ(outcomeOf([&] { return parser.evaluate(call); }),
              error("Too many closing parenthesis"));
}

TEST(CompiledFilterOnAParser, LeavesTheCounterAsReadingWould) {
    for (const char* text : {"(", "(not 0) (not 1", "(not 0", "((", "(foo)", "(and 1 (foo)",
                             "(not 0) 1 (", "\\q", "(not \\q"}) {
        Parser reading;
        Parser running;
        CompiledFilter compiled(text);
        const Outcome read = outcomeOf([&] { return reading.evaluate(text); });
        EXPECT_EQ(outcomeOf([&] { return running.evaluate(compiled); }), read) << text;
        EXPECT_EQ(running.nesting(), reading.nesting()) << text;
    }
}

} // namespace
