#include "core/filter/SexpBuiltins.h"

#include "core/filter/ParserError.h"
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace filter;

using namespace filtertest;

namespace {

Outcome call(sexp_function function, const std::vector<std::string>& args) {
    try {
        return result(function(args, nullptr));
    } catch (const ParserError& e) {
        return error(e.message());
    }
}

// ---------------------------------------------------------------------------------------------
// match

TEST(FilterMatch, PathologicalPatternIsCutShort) {
    const std::string subject = std::string(5000, 'a') + "b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(sexp_match, {"(a+)+$", subject}),
              error("Internal error processing regular expression '(a+)+$'"));
    EXPECT_EQ(call(sexp_match, {"^(\\w+\\s?)*$", std::string(64, 'x') + "!"}),
              error("Internal error processing regular expression '^(\\w+\\s?)*$'"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The limits leave ordinary work alone, also on long subjects.
    EXPECT_EQ(call(sexp_match, {"(a+)+$", std::string(5000, 'a')}), result("1"));
    EXPECT_EQ(call(sexp_match, {"b$", subject}), result("1"));
}

TEST(FilterMatch, IsUnanchoredCaseSensitiveAndBytewise) {
    EXPECT_EQ(call(sexp_match, {"mac", "imac"}), result("1"));
    EXPECT_EQ(call(sexp_match, {"mac", "IMAC"}), result("0"));
    EXPECT_EQ(call(sexp_match, {"^$", ""}), result("1"));
    EXPECT_EQ(call(sexp_match, {"", "anything"}), result("1"));
    EXPECT_EQ(call(sexp_match, {"a.c", std::string("a\0c", 3)}), result("1"));
    EXPECT_EQ(call(sexp_match, {"^a$", "a\nb"}), result("0")); // no multi-line option
}

TEST(FilterMatch, ManyPatternsGiveTheSameResultsAsOnce) {
    // More distinct patterns than any small cache holds, twice over, interleaved with the
    // subjects they must not match.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50; ++i) {
            const std::string pattern = "^p" + std::to_string(i) + "$";
            EXPECT_EQ(call(sexp_match, {pattern, "p" + std::to_string(i)}), result("1"));
            EXPECT_EQ(call(sexp_match, {pattern, "p" + std::to_string(i + 1)}), result("0"));
        }
    }
    // A pattern that fails to compile keeps failing and does not disturb the others.
    EXPECT_EQ(call(sexp_match, {"[", "["}), error("Unable to compile regular expression '['"));
    EXPECT_EQ(call(sexp_match, {"[", "["}), error("Unable to compile regular expression '['"));
    EXPECT_EQ(call(sexp_match, {"^p7$", "p7"}), result("1"));
}

// ---------------------------------------------------------------------------------------------
// header

class FilterHeaderFunction : public ::testing::Test {
protected:
    SystemRoot root;
};

TEST_F(FilterHeaderFunction, AsksTheDelegateWithTheNameInLowerCase) {
    root.setProductVersion("10.6.3");
    HeaderMgr headers(root.systemVersion());
    FakeDelegate delegate(&headers);
    EXPECT_EQ(call(sexp_header, {"OSYS"}), result("10.6.3"));
    EXPECT_EQ(call(sexp_header, {"Plat"}), result("Mac"));
    EXPECT_EQ(call(sexp_header, {"region"}), result(""));
    // The lower-case name is what was cached: a later version is not seen through any case.
    root.setProductVersion("10.7");
    EXPECT_EQ(call(sexp_header, {"oSyS"}), result("10.6.3"));
    EXPECT_EQ(headers.getHeader("OSYS"), "10.7");
}

TEST_F(FilterHeaderFunction, AnswersEmptyTextWithoutAValue) {
    // No delegate at all.
    EXPECT_EQ(call(sexp_header, {"plat"}), result(""));
    {
        FakeDelegate delegate(nullptr);
        EXPECT_EQ(call(sexp_header, {"plat"}), result(""));
    }
    // No system version: the supplier answers nothing for osys.
    HeaderMgr headers(root.systemVersionWithoutFallback());
    FakeDelegate delegate(&headers);
    EXPECT_EQ(call(sexp_header, {"osys"}), result(""));
}

} // namespace
