/*
 * Checks that trace lines reach the output whole, cut at zero bytes, and in the right order. A
 * TraceFile becomes the output when it is made, and its text is read back for comparison. While a
 * batch is open, lines may be held in it until it closes or the output changes. The last tests run
 * whole evaluations for a record, once with an error and once with log lines mixed in.
 */
#include "core/filter/TraceOutput.h"

#include "core/filter/FilterEvaluation.h"
#include "core/filter/ParserError.h"
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace filter;

using namespace filtertest;

namespace {

// Each part of a line ends at its first zero byte, whatever its length and wherever the byte.
TEST(FilterTraceOutput, PartsEndAtTheirFirstZeroByte) {
    for (std::size_t size = 0; size <= 20; ++size) {
        for (std::size_t zero = 0; zero <= size; ++zero) {
            std::string text(size, 'x');
            for (std::size_t i = 0; i < size; ++i) {
                text[i] = static_cast<char>('a' + i);
            }
            // When zero equals size the text has no zero byte and must come out in full.
            if (zero < size) {
                text[zero] = '\0';
            }
            // With size 3 and zero 1 the text is "a", a zero byte and "c", and the line must be
            // "<a>" with its line feed: only the part is cut, not what follows it.
            const std::string expected = "<" + text.substr(0, zero) + ">\n";
            {
                // Each way of writing gets a new file, so its text holds that one line only.
                TraceFile trace;
                TraceOutput::writeLine("<", text, ">\n");
                EXPECT_EQ(trace.written(), expected) << size << " " << zero;
            }
            {
                TraceFile trace;
                TraceOutput::write({"<", text, ">\n"});
                EXPECT_EQ(trace.written(), expected) << size << " " << zero;
            }
        }
    }
}

TEST(FilterTraceOutput, BatchedLinesGoOutInOrderWhenItCloses) {
    TraceFile trace;
    std::string expected;
    {
        // The inner block closes the batch through its destructor before the full text is
        // compared.
        TraceOutput::Batch batch;
        for (int i = 0; i < 40; ++i) {
            // Lines of every kind of length: more than the batch holds together, and alone.
            const std::string text(static_cast<std::size_t>(i * i),
                                   static_cast<char>('a' + i % 26));
            TraceOutput::writeLine("line ", text, "\n");
            expected += "line " + text + "\n";
        }
        // A single part of 2000 bytes arrives while shorter lines may still be held; it must not
        // overtake them.
        TraceOutput::write({std::string(2000, 'w'), "\n"});
        expected += std::string(2000, 'w') + "\n";
        TraceOutput::writeLine("last\n");
        expected += "last\n";
        EXPECT_LT(trace.written().size(), expected.size()); // the last lines are still held
    }
    EXPECT_EQ(trace.written(), expected);
}

TEST(FilterTraceOutput, BatchFollowsAChangeOfOutput) {
    TraceFile first;
    TraceFile second; // now the output
    {
        TraceOutput::Batch batch;
        TraceOutput::writeLine("to second\n");
        // The line written before the change belongs to the second file, so it must not be carried
        // over into the first.
        Parser::setTraceOutput(first.file());
        TraceOutput::writeLine("to first\n");
        Parser::setTraceOutput(second.file());
        TraceOutput::writeLine("to second again\n");
    }
    EXPECT_EQ(first.written(), "to first\n");
    EXPECT_EQ(second.written(), "to second\nto second again\n");
}

TEST(FilterTraceOutput, OneBatchAtATimeAndNoneWhileSilent) {
    {
        TraceFile trace;
        TraceOutput::Batch outer;
        {
            TraceOutput::Batch inner; // not opened: the outer one collects
            TraceOutput::writeLine("a\n");
        }
        // The end of the inner batch must not write out what the outer one still holds.
        EXPECT_EQ(trace.written(), "");
        outer.close();
        EXPECT_EQ(trace.written(), "a\n");
        // After close() lines go straight out, although the outer object still exists.
        TraceOutput::writeLine("b\n");
        EXPECT_EQ(trace.written(), "a\nb\n");
    }
    // The trace file above is gone by now, so there is no output when this batch is made.
    TraceOutput::Batch opened; // while silent: not opened, so later lines are not held
    TraceFile trace;
    TraceOutput::writeLine("c\n");
    EXPECT_EQ(trace.written(), "c\n");
}

// Evaluating for a record writes every line of the registrations and the evaluation, also
// when the evaluation raises an error.
TEST(FilterTraceOutput, EvaluationForARecordWritesEveryLine) {
    SystemRoot root;
    HeaderMgr headers{root.systemVersion()};
    FakeDelegate delegate{&headers};
    const FakeRecord record{{"MFGR", "DEMO"}};
    const std::string registrations = "Added function and\n"
                                      "Added function or\n"
                                      "Added function not\n"
                                      "Added function eq\n"
                                      "Added function match\n"
                                      "Added function header\n"
                                      "Added function field\n";
    // Each evaluation registers its functions anew, so the registration lines come again in the
    // second round.
    for (int round = 0; round < 2; ++round) {
        TraceFile trace;
        EXPECT_EQ(evaluateFilterForRecord(R"((eq (header PLAT) (header Osys)))", &record), "0");
        EXPECT_EQ(trace.written(), registrations + "sexp_header Returning Mac for plat\n"
                                                   "sexp_header Returning 10.6.8 for osys\n");
    }
    TraceFile trace;
    // The first list is evaluated and traced before (foo) raises the error, and its line must
    // still be written.
    EXPECT_THROW(evaluateFilterForRecord(R"((header PLAT) (foo))", &record), ParserError);
    EXPECT_EQ(trace.written(), registrations + "sexp_header Returning Mac for plat\n");
}

// With the trace log on, its lines come between the trace lines in the order they arise.
TEST(FilterTraceOutput, TraceLogLinesKeepTheirPlaceAmongTraceLines) {
    SystemRoot root;
    HeaderMgr headers{root.systemVersion()};
    FakeDelegate delegate{&headers};
    const FakeRecord record{{"MFGR", "DEMO"}};
    // Declared before the log sink below, which refers to it.
    TraceFile trace;
    TraceLogCapture log;
    // Both kinds of line into one file, as a terminal shows them.
    platform::Log::setSink([&trace](std::string_view line) {
        // The log writes to the file directly, past TraceOutput, so trace lines held so far must
        // go out first or the order breaks. The precision argument is there because a string_view
        // need not end in a zero byte.
        std::fprintf(trace.file(), "log: %.*s\n", static_cast<int>(line.size()), line.data());
    });
    // Mac and DEMO are true, but the CPU header is empty text and therefore false, so the result
    // is "0". That empty value also explains the two spaces in the last expected line.
    EXPECT_EQ(evaluateFilterForRecord(R"((and (header PLAT) (field MFGR) (header CPU)))", &record),
              "0");
    EXPECT_EQ(trace.written(), "Added function and\n"
                               "Added function or\n"
                               "Added function not\n"
                               "Added function eq\n"
                               "Added function match\n"
                               "Added function header\n"
                               "Added function field\n"
                               "sexp_header Returning Mac for plat\n"
                               "log: In doSexpField looking for field MFGR\n"
                               "log: doSexpField is about to return DEMO for field MFGR\n"
                               "log: Unknown header field requested in AppController : cpu\n"
                               "sexp_header Returning  for cpu\n");
}

} // namespace
