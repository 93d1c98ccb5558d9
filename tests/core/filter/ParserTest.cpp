/*
 * Runs filter expressions through the parser and checks the value or error text, the tokens, the
 * state of the stream and the trace lines. Tables of cases drive the evaluation, token, stream and
 * truth tests, and the helpers turn a ParserError into an Outcome, so that results and errors
 * compare alike. Text becomes tokens, a closing parenthesis turns the list before it into a
 * function call, and the value of that call becomes an argument of the list around it. The nesting
 * counter lives in the Parser, so tests that reuse a parser depend on the order of their
 * evaluations.
 */
#include "core/filter/Parser.h"

#include "core/filter/FilterEvaluation.h"
#include "core/filter/ParserError.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpStream.h"
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace filter;

using namespace filtertest;

namespace {

// Also the answer when the top level holds more than one value, as in "1 0", where no parenthesis
// is missing.
const std::string kMalformed = "Malformed s-expression.  Missing closing parenthesis?";

// ---------------------------------------------------------------------------------------------
// Evaluation as the client runs it, one case per row.

struct EvaluationCase {
    const char* input;
    Outcome expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the failing expression in
// its messages.
void PrintTo(const EvaluationCase& c, std::ostream* os) {
    *os << '`' << c.input << '`';
}

class FilterEvaluationTable : public ::testing::TestWithParam<EvaluationCase> {
protected:
    // The version may be set after the header manager exists, because it is read when a header is
    // first asked for.
    FilterEvaluationTable() { root.setProductVersion("10.5.8"); }

    Outcome run(const std::string& input) {
        try {
            // Only a ParserError becomes an expected outcome; another exception escapes and fails
            // the test.
            return result(evaluateFilterForRecord(input, &record));
        } catch (const ParserError& e) {
            return error(e.message());
        }
    }

    // The order of these members matters: headers is built from root, and delegate points to
    // headers, so it has to be destroyed first. The delegate is not passed to the evaluation; its
    // existence is enough for the header function to reach it.
    SystemRoot root;
    HeaderMgr headers{root.systemVersion()};
    FakeDelegate delegate{&headers};
    FakeRecord record{{"MFGR", "DEMO"}, {"FNAM", "Ann"}};
};

TEST_P(FilterEvaluationTable, GivesResultOrError) {
    EXPECT_EQ(run(GetParam().input), GetParam().expected);
}

// Note the differences between the two comparisons: eq ignores case and needs the whole text,
// while match searches anywhere in the subject unless the pattern is anchored. In the last row the
// dot of "^10.[56]" is a bare one, so it stands for any character.
const EvaluationCase kEdgeCases[] = {
    {"", result("")},
    {"1", result("1")},
    {"0", result("0")},
    {"()", error("Empty function call")},
    {"(1)", error("Unrecognized function 1")},
    {"(", error(kMalformed)},
    {")", error("Too many closing parenthesis")},
    {"(and 0 0)", result("0")},
    {"(and 1 0)", result("0")},
    {"(and 0 1)", result("0")},
    {"(and 1 1)", result("1")},
    {"(or 0 0)", result("0")},
    {"(or 1 0)", result("1")},
    {"(or 0 1)", result("1")},
    {"(or 1 1)", result("1")},
    {"(not 0)", result("1")},
    {"(not 1)", result("0")},
    {R"((eq "abc" "abc"))", result("1")},
    {R"((eq "abc" "ABC"))", result("1")},
    {R"((eq "abc" "abcd"))", result("0")},
    {R"((match "abc" "abc"))", result("1")},
    {R"((match "abc" "abcd"))", result("1")},
    {R"((match "abc" "dabc"))", result("1")},
    {R"((match "^abc$" "abcd"))", result("0")},
    {R"((and (match "^Mac" (header "PLAT")) (match "^10.[56]" (header "OSYS"))))", result("1")},
};
INSTANTIATE_TEST_SUITE_P(EdgeCases, FilterEvaluationTable, ::testing::ValuesIn(kEdgeCases));

// Inner lists are evaluated before the outer name is looked up, so "(1 (foo))" complains about foo
// and not about 1. A pattern passes through the parser's escapes before it reaches the regular
// expression: "\." is rejected by the parser, and "\\." arrives as an escaped dot. In the row with
// the unclosed "x, the open quote swallows both parentheses, so the list is never closed.
const EvaluationCase kFurtherBehaviour[] = {
    // The top level holds exactly one value, returned without truth conversion.
    {"1 0", error(kMalformed)},
    {"(not 0)(not 1)", error(kMalformed)},
    {"(and 1 1) 0", error(kMalformed)},
    {"  true \n", result("true")},
    {R"("a quoted atom")", result("a quoted atom")},
    {"(and 1", error(kMalformed)},
    {"(and 1 (not 0)", error(kMalformed)},
    {"(and 1))", error("Too many closing parenthesis")},
    {"(and\t1\n1\r)", result("1")},
    {"(and (or 0 1) (not (eq a b)))", result("1")},
    // Function names: quoted is fine, case-sensitive, and "(" does not end a bare word.
    {R"(("and" 1 1))", result("1")},
    {"(AND 1 1)", error("Unrecognized function AND")},
    {"(and(not 0))", error("Unrecognized function and(not")},
    {"(foo)", error("Unrecognized function foo")},
    {"(and (foo) 1)", error("Unrecognized function foo")},
    {"(1 (foo))", error("Unrecognized function foo")},
    // Escapes: a leading backslash of a bare word is literal, elsewhere it escapes.
    {R"((eq \abc "\\abc"))", result("1")},
    {R"((eq a\nb "a
b"))",
     result("1")},
    {R"((eq "say \"hi\"\t" "say \"HI\"	"))", result("1")},
    {"\"abc\\", error("Invalid escape")},
    {"a\\", error("Invalid escape")},
    {R"((eq "a\qb" 1))", error("Invalid escape \\q")},
    {R"((eq a\ b))", error("Invalid escape \\ ")},
    // Quoted strings keep spaces and parentheses; an unclosed one runs to the end.
    {R"x((eq "(a b)" "(A B)"))x", result("1")},
    {"\"abc def", result("abc def")},
    {R"x((eq "x" "x))x", error(kMalformed)},
    {R"((eq a"b "a\"b"))", result("1")},
    // Truth: N, NO, False and the empty text are false; " 0", "00", "f", "off" are true.
    {"(or N NO False \"\")", result("0")},
    {R"((and " 0" 00 f off))", result("1")},
    {"(eq AbC aBc)", result("1")},
    {"(eq abc abcd)", result("0")},
    {R"((match "mac" "MAC"))", result("0")},
    {R"((match "^10\.[56]" "10.5.8"))", error("Invalid escape \\.")},
    {R"((match "^10\\.[56]" "10.6"))", result("1")},
    {R"((match "^10\\.[56]" "10.4.11"))", result("0")},
    // Fields and headers.
    {R"((field "MFGR"))", result("DEMO")},
    {R"((eq (field "MFGR") "demo"))", result("1")},
    {R"((eq (field "LNAM") ""))", result("1")},
    {R"((header "PLAT"))", result("Mac")},
    {R"((header "osys"))", result("10.5.8")},
    {R"((header "CPU"))", result("")},
    // Every wrong argument count.
    {"(and)", error("At least one parameter required for and")},
    {"(or)", error("At least one parameter required for or")},
    {"(not)", error("Exactly one parameter required for not")},
    {"(not 1 1)", error("Exactly one parameter required for not")},
    {"(eq 1)", error("Exactly two parameters required for eq")},
    {"(eq 1 1 1)", error("Exactly two parameters required for eq")},
    {"(match a)", error("Exactly two parameters required for match")},
    {"(match a b c)", error("Exactly two parameters required for match")},
    {"(header)", error("Exactly one parameter required for header")},
    {"(header a b)", error("Exactly one parameter required for header")},
    {"(field)", error("Exactly one parameter required for field")},
    {"(field MFGR FNAM)", error("Exactly one parameter required for field")},
    // Regular expressions that do not compile.
    {R"((match "(" "a"))", error("Unable to compile regular expression '('")},
    {R"((match "a{2,1}" "a"))", error("Unable to compile regular expression 'a{2,1}'")},
};
// The same fixture is instantiated twice, so this prefix has to differ from EdgeCases.
INSTANTIATE_TEST_SUITE_P(FurtherBehaviour, FilterEvaluationTable,
                         ::testing::ValuesIn(kFurtherBehaviour));

// ---------------------------------------------------------------------------------------------
// Tokens.

struct TokenCase {
    const char* input;
    // Must finish with an END entry, since the test records that token too before it stops.
    std::vector<SexpToken> expected;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << '`' << c.input << '`';
}

class FilterTokenTable : public ::testing::TestWithParam<TokenCase> {};

constexpr auto END = TokenType::END_OF_INPUT;
constexpr auto OPEN = TokenType::OPEN_PAREN;
constexpr auto CLOSE = TokenType::CLOSE_PAREN;
constexpr auto ATOM = TokenType::ATOM;

TEST_P(FilterTokenTable, SplitsInput) {
    Parser parser;
    SexpStream in(GetParam().input);
    std::vector<std::pair<TokenType, std::string>> got;
    // Ends only at END. A case whose input raises a ParserError does not belong in this table,
    // because nothing here catches it.
    for (;;) {
        SexpToken token = parser.get_token(in);
        got.emplace_back(token.type, token.text);
        if (token.type == END) {
            break;
        }
    }
    // The end of the input stays the end.
    EXPECT_EQ(parser.get_token(in).type, END);
    std::vector<std::pair<TokenType, std::string>> expected;
    for (const SexpToken& token : GetParam().expected) {
        expected.emplace_back(token.type, token.text);
    }
    EXPECT_EQ(got, expected);
}

// In the row with three backslashes the first is literal because it leads a bare word, and the
// other two are one escaped backslash, so three become two. A closing quote ends its atom without
// white space after it: "x"y is two atoms. The raw-string row with "(\n)" holds a backslash and an
// n, which the parser turns into a line feed.
const TokenCase kTokenCases[] = {
    {"", {{END, ""}}},
    {" \t\n\v\f\r", {{END, ""}}},
    {R"((eq "a b" c))",
     {{OPEN, ""}, {ATOM, "eq"}, {ATOM, "a b"}, {ATOM, "c"}, {CLOSE, ""}, {END, ""}}},
    {"and(x y)", {{ATOM, "and(x"}, {ATOM, "y"}, {CLOSE, ""}, {END, ""}}},
    {"a)b", {{ATOM, "a"}, {CLOSE, ""}, {ATOM, "b"}, {END, ""}}},
    {"a\tb\nc", {{ATOM, "a"}, {ATOM, "b"}, {ATOM, "c"}, {END, ""}}},
    {R"(\x \\\)", {{ATOM, "\\x"}, {ATOM, "\\\\"}, {END, ""}}},
    {R"(a\\b a\"b)", {{ATOM, "a\\b"}, {ATOM, "a\"b"}, {END, ""}}},
    {R"x("" "(\n)")x", {{ATOM, ""}, {ATOM, "(\n)"}, {END, ""}}},
    {R"("open (ended)", {{ATOM, "open (ended"}, {END, ""}}},
    {"\"x\"y", {{ATOM, "x"}, {ATOM, "y"}, {END, ""}}},
};
INSTANTIATE_TEST_SUITE_P(Tokens, FilterTokenTable, ::testing::ValuesIn(kTokenCases));

TEST(FilterStream, ReadsLikeAnInputStream) {
    SexpStream in("a");
    EXPECT_EQ(in.peek(), 'a');
    EXPECT_EQ(in.get(), 'a');
    EXPECT_TRUE(in.good()); // reading the last byte does not yet reach the end
    // Looking past the last byte sets the end state but is not a failure; only a get past the end,
    // further down, sets both.
    EXPECT_EQ(in.peek(), SexpStream::kEof);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
    // Putting a byte back also clears the end state, so reading can go on.
    in.putback('a');
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), SexpStream::kEof);
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.peek(), SexpStream::kEof);
}

// Evaluating a stream leaves it as reading it byte by byte would: where the evaluation
// stopped, at its end (a peek at the end after white space) or failed as well (a read past
// the end inside an atom). One case per row; an unclosed "(" first leaves the counter at 1.
struct StreamCase {
    // Has the parser evaluate "(" first; that throws and leaves one list open for the case itself.
    bool counterAtOne;
    const char* input;
    Outcome expected;
    // What is still unread afterwards, checked after errors as well as results.
    const char* remaining;
    bool eof;
    bool fail;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << '`' << c.input << '`';
}

class FilterStreamState : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FilterStreamState, IsLeftAsReadingByteByByteWould) {
    const StreamCase& c = GetParam();
    Parser parser;
    if (c.counterAtOne) {
        // Has to be the same parser as below, because the counter is not reset between
        // evaluations.
        EXPECT_THROW(parser.evaluate("("), ParserError);
    }
    // Declared outside the try block so that its state can still be examined after a throw.
    SexpStream in(c.input);
    Outcome outcome;
    try {
        outcome = result(parser.evaluate(in));
    } catch (const ParserError& e) {
        outcome = error(e.message());
    }
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(in.remaining(), c.remaining);
    EXPECT_EQ(in.eof(), c.eof);
    EXPECT_EQ(in.fail(), c.fail);
}

// A bare word at the end of the input is finished only by a read past the end, so "x" leaves the
// stream failed. In "x " the space finishes the word and the end is merely peeked at, so fail
// stays false. With the counter at one, "not 1) rest" closes the list left over: the evaluation
// returns at that parenthesis and does not read " rest".
const StreamCase kStreamCases[] = {
    {false, "x", result("x"), "", true, true},
    {false, "x ", result("x"), "", true, false},
    {false, "\"x\"", result("x"), "", true, false},
    {false, "\"x", result("x"), "", true, true},
    {false, "(not 0)", result("1"), "", true, false},
    {false, "a\\n", result("a\n"), "", true, true},
    {false, "a\\nb c", error(kMalformed), "", true, true},
    {false, "(foo) rest", error("Unrecognized function foo"), " rest", false, false},
    {false, "a\\q x", error("Invalid escape \\q"), " x", false, false},
    {false, "a\\", error("Invalid escape"), "", true, true},
    {false, ") x", error("Too many closing parenthesis"), " x", false, false},
    {true, "not 1) rest", result("0"), " rest", false, false},
    {true, "x", error(kMalformed), "", true, true},
};
INSTANTIATE_TEST_SUITE_P(Streams, FilterStreamState, ::testing::ValuesIn(kStreamCases));

// A function may read the stream being evaluated: the evaluation reads on from where the
// function left it.
std::string readRest(const std::vector<std::string>& /*args*/, void* context) {
    // The context registered with the function has to be the stream itself, and it must outlive
    // the evaluation.
    auto& in = *static_cast<SexpStream*>(context);
    std::string rest;
    // Runs until get reports the end, which leaves the stream failed; the value stays an int until
    // it has been compared with kEof.
    for (int c = in.get(); c != SexpStream::kEof; c = in.get()) {
        rest.push_back(static_cast<char>(c));
    }
    return rest;
}

TEST(FilterStreamState, FunctionsMayReadTheStreamBeingEvaluated) {
    SexpStream in("(rest) x y) z");
    Parser parser;
    parser.addFunction("rest", readRest, &in);
    // The call happens as soon as its ")" is read, so the function takes " x y) z" and returns it
    // as the one value. Had the evaluation gone on from its own older position, x and y would have
    // been further values and the input malformed.
    EXPECT_EQ(parser.evaluate(in), " x y) z");
    EXPECT_TRUE(in.fail());
}

// ---------------------------------------------------------------------------------------------
// The nesting counter belongs to the Parser and survives failed evaluations.

Outcome evaluateOn(Parser& parser, const char* text) {
    // Takes the parser by reference, so the nesting left by one call is what the next one starts
    // from.
    try {
        return result(parser.evaluate(text));
    } catch (const ParserError& e) {
        return error(e.message());
    }
}

TEST(FilterNestingCounter, IsSharedByEvaluationsOnOneParser) {
    Parser parser;
    EXPECT_EQ(parser.nesting(), 0);
    EXPECT_EQ(evaluateOn(parser, "("), error(kMalformed));
    // The "(" was counted and the error did not take it back.
    EXPECT_EQ(parser.nesting(), 1);
    // The open list left over makes a lone ")" an empty call instead of one too many.
    EXPECT_EQ(evaluateOn(parser, ")"), error("Empty function call"));
    // The parenthesis is counted before the call is found to be empty, so the counter drops from 1
    // to 0 despite the error.
    EXPECT_EQ(parser.nesting(), 0);
    EXPECT_EQ(evaluateOn(parser, ")"), error("Too many closing parenthesis"));
    // Here too the count stays after the error, and the parser starts its next evaluation one
    // below zero.
    EXPECT_EQ(parser.nesting(), -1);
    // Now one unclosed list no longer counts as missing its ")".
    EXPECT_EQ(evaluateOn(parser, "(x"), result("x"));
    EXPECT_EQ(parser.nesting(), 0);
    // The first list closes and brings the counter back to 0; the second stays open and leaves it
    // at 1 for the next line to close.
    EXPECT_EQ(evaluateOn(parser, "(not 0) (not 1"), error(kMalformed));
    EXPECT_EQ(parser.nesting(), 1);
    EXPECT_EQ(evaluateOn(parser, "not 1)"), result("0"));
    EXPECT_EQ(parser.nesting(), 0);
}

TEST(FilterNestingCounter, FreshParserIsUnaffected) {
    Parser first;
    EXPECT_EQ(evaluateOn(first, "(("), error(kMalformed));
    Parser second;
    EXPECT_EQ(evaluateOn(second, ")"), error("Too many closing parenthesis"));
}

TEST(FilterNesting, DeepInputDoesNotExhaustTheStack) {
    Parser parser;
    // Deep enough that one recursive call for each open list would risk running out of stack. The
    // text comes to 1,200,001 bytes: five for each "(not ", the 0, and one for each closing
    // parenthesis.
    const std::size_t depth = 200'000;
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "(not ";
    }
    text += "0";
    text += std::string(depth, ')');
    EXPECT_EQ(parser.evaluate(text.c_str()), "0"); // an even number of negations of 0
    EXPECT_EQ(parser.nesting(), 0);
    // Lists that stay open must be given up without deep recursion as well. The counter is left
    // high, so this parser should not be used for further checks.
    EXPECT_EQ(evaluateOn(parser, std::string(depth, '(').c_str()), error(kMalformed));
}

// ---------------------------------------------------------------------------------------------
// Truth.

struct TruthCase {
    const char* text;
    bool expected;
};

class FilterCastBool : public ::testing::TestWithParam<TruthCase> {};

TEST_P(FilterCastBool, DecidesTruth) {
    EXPECT_EQ(Parser::cast_bool(GetParam().text), GetParam().expected) << GetParam().text;
}

// The whole text has to match a false word: " 0" and "0 " are true because spaces are not trimmed,
// and "falsey" and "nope" are true although they begin with one.
const TruthCase kTruthCases[] = {
    {"", false},   {"0", false},   {"false", false}, {"False", false}, {"FALSE", false},
    {"no", false}, {"NO", false},  {"No", false},    {"n", false},     {"N", false},
    {"1", true},   {" 0", true},   {"0 ", true},     {"00", true},     {"f", true},
    {"off", true}, {"nope", true}, {"yes", true},    {"-0", true},     {"falsey", true},
    {"\n", true},  {"true", true},
};
INSTANTIATE_TEST_SUITE_P(Texts, FilterCastBool, ::testing::ValuesIn(kTruthCases));

// ---------------------------------------------------------------------------------------------
// The function table.

int gCalls = 0;

std::string countingFunction(const std::vector<std::string>& args, void* context) {
    // The count is shared by the tests of this file, so a test sets it to 0 before it evaluates.
    ++gCalls;
    *static_cast<std::vector<std::string>*>(context) = args;
    return "1";
}

std::string firstArgument(const std::vector<std::string>& args, void* /*context*/) {
    // The check for no arguments is needed because front() on an empty vector is undefined.
    return args.empty() ? std::string() : args.front();
}

std::string alwaysZero(const std::vector<std::string>& /*args*/, void* /*context*/) {
    return "0";
}

TEST(FilterFunctionTable, PassesArgumentsAndContext) {
    Parser parser;
    std::vector<std::string> seen;
    parser.addFunction("probe", countingFunction, &seen);
    gCalls = 0;
    // The nested list is evaluated first and arrives as its value "0"; the quoted atom arrives as
    // one argument without its quotes.
    EXPECT_EQ(parser.evaluate(R"((probe a "b c" (not 1)))"), "1");
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b c", "0"}));
}

TEST(FilterFunctionTable, EvaluatesEveryNestedListOnce) {
    Parser parser;
    std::vector<std::string> seen;
    parser.addFunction("probe", countingFunction, &seen);
    gCalls = 0;
    // There is no short circuit. The 1 already decides the or, and the 0 decides the and, yet both
    // probes run, which makes two calls.
    EXPECT_EQ(parser.evaluate("(or 1 (probe) (and 0 (probe)))"), "1");
    EXPECT_EQ(gCalls, 2);
}

TEST(FilterFunctionTable, NameMayBeTheValueOfAList) {
    Parser parser;
    parser.addFunction("pick", firstArgument, nullptr);
    // The inner list gives "not", which then serves as the function name, so this becomes (not 0).
    EXPECT_EQ(parser.evaluate("((pick not) 0)"), "1");
    EXPECT_EQ(evaluateOn(parser, "((pick nothing) 0)"), error("Unrecognized function nothing"));
}

TEST(FilterFunctionTable, LaterRegistrationReplaces) {
    Parser parser;
    // The parser already has its own "and" from construction; the new entry replaces that one and
    // leaves "or" alone.
    parser.addFunction("and", alwaysZero, nullptr);
    EXPECT_EQ(parser.evaluate("(and 1 1)"), "0");
    EXPECT_EQ(parser.evaluate("(or 1 1)"), "1");
}

std::string nameOfContext(const std::vector<std::string>& /*args*/, void* context) {
    // Returns the name it was registered under, so the value of a call shows which entry was
    // found.
    return *static_cast<const std::string*>(context);
}

TEST(FilterFunctionTable, ManyAndSimilarNamesStayApart) {
    // Names sharing length, first and last byte, long names, and more than a few functions.
    std::vector<std::string> names = {"aXb", "aYb", "ab", "a", "", "e q"};
    for (int i = 0; i < 20; ++i) {
        names.push_back("function_with_a_long_name_" + std::to_string(i) + "_end");
    }
    names.push_back(std::string(300, 'x') + "1");
    names.push_back(std::string(300, 'x') + "2");
    Parser parser;
    for (std::string& name : names) {
        // The context points into the vector, so no name may be added after this loop starts;
        // growth could move the strings.
        parser.addFunction(name, nameOfContext, &name);
    }
    for (const std::string& name : names) {
        // The quotes are needed for the empty name and for "e q", which cannot be written as bare
        // words.
        EXPECT_EQ(parser.evaluate(("(\"" + name + "\")").c_str()), name);
    }
    EXPECT_EQ(parser.evaluate("(and 1 1)"), "1");
    EXPECT_EQ(evaluateOn(parser, "(aZb)"), error("Unrecognized function aZb"));
    // Differs from a registered name only in the case of its last byte.
    EXPECT_EQ(evaluateOn(parser, "(function_with_a_long_name_3_enD)"),
              error("Unrecognized function function_with_a_long_name_3_enD"));
}

TEST(FilterFunctionTable, NullTextEvaluatesAsEmpty) {
    Parser parser;
    // A null pointer gives the same answer as the empty text in the first evaluation table.
    EXPECT_EQ(parser.evaluate(static_cast<const char*>(nullptr)), "");
}

// ---------------------------------------------------------------------------------------------
// Trace lines.

class FilterTrace : public ::testing::Test {
protected:
    std::string written() { return trace.written(); }

    // As a fixture member it exists before the test body runs, so it also receives the lines that
    // a Parser writes while registering its built-in functions.
    TraceFile trace;
};

TEST_F(FilterTrace, RegistrationsAndHeadersAreTraced) {
    SystemRoot root;
    HeaderMgr headers(root.systemVersion());
    FakeDelegate delegate(&headers);
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    // Registering a name again replaces the entry but is traced like the first time, hence the
    // repeated line below.
    parser.addFunction("header", sexp_header, nullptr);
    EXPECT_EQ(parser.evaluate(R"((eq (header "PLAT") (header "Osys")))"), "0");
    EXPECT_EQ(written(), "Added function and\n"
                         "Added function or\n"
                         "Added function not\n"
                         "Added function eq\n"
                         "Added function match\n"
                         "Added function header\n"
                         "Added function header\n"
                         "sexp_header Returning Mac for plat\n"
                         "sexp_header Returning 10.6.8 for osys\n");
}

TEST_F(FilterTrace, LongLinesAreWrittenWhole) {
    Parser parser;
    const std::string name(1000, 'x');
    parser.addFunction(name, alwaysZero, nullptr);
    // Searches instead of comparing everything, because the lines for the built-in functions come
    // first.
    EXPECT_NE(written().find("Added function " + name + "\n"), std::string::npos);
}

TEST_F(FilterTrace, NullOutputSilences) {
    // Must come before the Parser is made, since its constructor already traces. No delegate
    // exists either, so the header below is empty.
    Parser::setTraceOutput(nullptr);
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    EXPECT_EQ(parser.evaluate(R"((header "plat"))"), "");
    EXPECT_EQ(written(), "");
}

} // namespace
