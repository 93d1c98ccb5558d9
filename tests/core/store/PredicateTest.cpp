/*
 * Exercises predicates from text to structure and back, then their evaluation. Parsing gives an
 * empty result for malformed text, predicateFormat prints one canonical form, and parsing that
 * form again has to give an equal predicate. Evaluation reads its operands through the
 * KeyValueCoding interface, single values with valueForKey and related objects with objectsForKey,
 * so a small in-memory class can take the part of stored objects. Variables are bound either for
 * one evaluation or by substitution, which yields a new predicate with constants in their place.
 * The tables of cases serve as the definition of the text form and of the comparison rules.
 */
#include "core/store/Predicate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::Value;
using store::KeyValueCoding;
using store::Predicate;
using Op = Predicate::Operator;
using Expr = Predicate::Expression;

constexpr Predicate::Options kNone{};
constexpr Predicate::Options kC{.caseInsensitive = true};
constexpr Predicate::Options kD{.diacriticInsensitive = true};
constexpr Predicate::Options kCD{.caseInsensitive = true, .diacriticInsensitive = true};

// A store object stand-in: attribute values plus named relationships.
class FakeObject : public KeyValueCoding {
public:
    platform::Dictionary values;
    // Holds plain pointers without owning them, so the related objects must live as long as this
    // one is evaluated.
    std::map<std::string, std::vector<const KeyValueCoding*>> relations;

    Value valueForKey(const std::string& key) const override {
        const auto it = values.find(key);
        // A key without a value reads as null, which predicates see as nil; "missing == nil"
        // relies on this.
        return it != values.end() ? it->second : Value();
    }
    std::vector<const KeyValueCoding*> objectsForKey(const std::string& key) const override {
        const auto it = relations.find(key);
        // An unknown relationship is an empty list and not an error, which is what makes ANY over
        // it false.
        return it != relations.end() ? it->second : std::vector<const KeyValueCoding*>{};
    }
};

// A channel with two topics, each pointing back at the channel.
class ChannelFixture : public ::testing::Test {
protected:
    // Links the three objects in a cycle, so that paths can go from channel to topics and back.
    // The pointers refer to members of this same fixture and share its lifetime.
    ChannelFixture() {
        channel.values = {{"mfgr", "DEMO"},
                          {"channel_title", "Demo Corp"},
                          {"info", platform::Dictionary{{"vendor", "Demo Vendor"}}}};
        // The frequency is a number here but text in the other topic, and "subscribed" is set here
        // but absent there, so one comparison can be tried on both forms.
        printers.values = {{"topic", "printers"},
                           {"topic_title", "Printer Offers"},
                           {"subscribed", true},
                           {"frequency", 86400}};
        // Never subscribed; frequency kept as text.
        deals.values = {{"topic", "deals"},
                        {"topic_title", "Caf\xC3\xA9 Cr\xC3\xA8me Deals"},
                        {"frequency", "604800"},
                        {"tags", platform::Array{"food", "drink"}}};
        channel.relations["topics"] = {&printers, &deals};
        printers.relations["toChannel"] = {&channel};
        deals.relations["toChannel"] = {&channel};
    }

    bool eval(const std::string& format, const KeyValueCoding& object,
              const platform::Dictionary& variables = {}) {
        // A format that fails to parse is reported here and then evaluates to false. Without the
        // report, a typing mistake in a case that expects false would pass unnoticed.
        const auto p = Predicate::parse(format);
        EXPECT_TRUE(p.has_value()) << format;
        return p && p->evaluate(object, variables);
    }

    FakeObject channel;
    FakeObject printers;
    FakeObject deals;
};

// ---- text form ----------------------------------------------------------------------------

TEST(PredicateFormat, ParsesToCanonicalTextThatReadsBackEqual) {
    struct Case {
        const char* input;
        const char* canonical;
    };
    // Spellings collapse into one form: "=" becomes "==", "<>" becomes "!=", "SOME" becomes "ANY",
    // and single quotes become double. AND binds tighter than OR, and NOT tighter than AND;
    // parentheses are printed around a compound inside another, so an explicit grouping survives.
    // A number with an exponent is a real, hence 1e3 prints as 1000.0, and an integer too large
    // for 64 bits becomes the real 1e+20. A "#" lets a keyword be used as a key.
    const Case cases[] = {
        {"a == 1", "a == 1"},
        {"a = 1", "a == 1"},
        {"a <> 'x'", "a != \"x\""},
        {"a =< 2", "a <= 2"},
        {"a => 2.5", "a >= 2.5"},
        {"a<3", "a < 3"},
        {"a > -3", "a > -3"},
        {"any topics.topic_title contains[cd] \"abc\"",
         "ANY topics.topic_title CONTAINS[cd] \"abc\""},
        {"SOME topics.x ==[DC] 1", "ANY topics.x ==[cd] 1"},
        {"title BEGINSWITH[c] 'it\\'s'", "title BEGINSWITH[c] \"it's\""},
        {"title endswith[d] \"say \\\"hi\\\" \\\\ bye\"",
         "title ENDSWITH[d] \"say \\\"hi\\\" \\\\ bye\""},
        {"t == 'line\\nbreak\\ttab'", "t == \"line\\nbreak\\ttab\""},
        {"t LIKE[c] 'pr?nt*'", "t LIKE[c] \"pr?nt*\""},
        {"a == 1 && b == 2 || c == 3", "(a == 1 AND b == 2) OR c == 3"},
        {"a == 1 and (b == 2 or c == 3)", "a == 1 AND (b == 2 OR c == 3)"},
        {"(a == 1 AND b == 2) AND c == 3", "(a == 1 AND b == 2) AND c == 3"},
        {"!(a == 1)", "NOT a == 1"},
        {"not (a == 1 AND b == 2)", "NOT (a == 1 AND b == 2)"},
        {"NOT NOT a == 1 AND b == 2", "NOT NOT a == 1 AND b == 2"},
        {"truepredicate", "TRUEPREDICATE"},
        {"FalsePredicate OR a == 1", "FALSEPREDICATE OR a == 1"},
        {"a == NULL", "a == nil"},
        {"a == true OR b == yes OR c == FALSE OR d == no",
         "a == YES OR b == YES OR c == NO OR d == NO"},
        {"a == 1.0", "a == 1.0"},
        {"a == 1e3", "a == 1000.0"},
        {"a == 99999999999999999999", "a == 1e+20"},
        {"a == $VALUE", "a == $VALUE"},
        {"$A == \"A\"", "$A == \"A\""},
        {"a IN {1, 'b', nil, {}}", "a IN {1, \"b\", nil, {}}"},
        {"#in == 1 AND #Any.#yes == 2", "#in == 1 AND #Any.#yes == 2"},
        {"toChannel.mfgr == \"DEMO\"", "toChannel.mfgr == \"DEMO\""},
        {"d > CAST(1000000000.5, \"Date\")", "d > CAST(1000000000.5, \"Date\")"},
        {"b == CAST(\"00ff10\", \"Data\")", "b == CAST(\"00ff10\", \"Data\")"},
        {"x == CAST(\"-inf\", \"Number\")", "x == CAST(\"-inf\", \"Number\")"},
        {"t == \"Caf\xC3\xA9\"", "t == \"Caf\xC3\xA9\""},
        {"  a\t==\n1  ", "a == 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto parsed = Predicate::parse(c.input);
        // Stops the test here, since both the print and the comparison below dereference the
        // result.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->predicateFormat(), c.canonical);
        const auto reparsed = Predicate::parse(parsed->predicateFormat());
        ASSERT_TRUE(reparsed.has_value());
        // Comparing structures as well as text catches a printed form that reads back with another
        // grouping or value type.
        EXPECT_EQ(*reparsed, *parsed);
    }
}

TEST(PredicateFormat, BuiltPredicatesPrintValuesAsLiteralsAndReadBackEqual) {
    struct Case {
        const char* name;
        Predicate predicate;
        const char* text;
    };
    // Builds a comparison on one fixed key, so that the cases differ in value, operator and
    // options alone.
    const auto title = [](Value v, Op op = Op::Equal, Predicate::Options o = {}) {
        return Predicate::comparison("topic_title", op, std::move(v), o);
    };
    // Printing has to keep the value's type: 2.0 keeps its ".0" so that it does not come back as
    // an integer, and infinity, dates and data use CAST because they have no literal of their own.
    // A key part that is also a keyword gets a "#", as in toChannel.#like. An AND of nothing
    // prints as TRUEPREDICATE and an OR of nothing as FALSEPREDICATE, while a list of one gives
    // just its member.
    const Case cases[] = {
        {"any with cd", Predicate::any("topics.topic_title", Op::Contains, "abc", kCD),
         "ANY topics.topic_title CONTAINS[cd] \"abc\""},
        {"quotes and backslashes", title("a \"b\" \\c\\"),
         "topic_title == \"a \\\"b\\\" \\\\c\\\\\""},
        {"single quote", title("it's"), "topic_title == \"it's\""},
        {"control characters", title("a\nb\rc\td"), "topic_title == \"a\\nb\\rc\\td\""},
        {"integer", title(42, Op::GreaterOrEqual), "topic_title >= 42"},
        {"negative", title(-7LL, Op::Less), "topic_title < -7"},
        {"whole real stays real", title(2.0), "topic_title == 2.0"},
        {"fraction", title(0.1), "topic_title == 0.1"},
        {"infinity", title(HUGE_VAL), "topic_title == CAST(\"inf\", \"Number\")"},
        {"boolean", title(false, Op::NotEqual), "topic_title != NO"},
        {"nil", title(Value()), "topic_title == nil"},
        {"date", title(platform::Date{86400.25}, Op::Less),
         "topic_title < CAST(86400.25, \"Date\")"},
        {"data", title(platform::Data{0x00, 0xAB}), "topic_title == CAST(\"00ab\", \"Data\")"},
        {"aggregate", title(platform::Array{1, "x", platform::Array{}}, Op::In),
         "topic_title IN {1, \"x\", {}}"},
        {"keyword key", Predicate::comparison("toChannel.like", Op::Like, "a*", kC),
         "toChannel.#like LIKE[c] \"a*\""},
        {"variable", Predicate::comparison("mfgr", Op::Equal, Expr::variable("MFGR"), kD),
         "mfgr ==[d] $MFGR"},
        {"and of or", Predicate::andPredicate(Predicate::orPredicate(title(1), title(2)), title(3)),
         "(topic_title == 1 OR topic_title == 2) AND topic_title == 3"},
        {"not of and", Predicate::notPredicate(Predicate::andPredicate(title(1), title(2))),
         "NOT (topic_title == 1 AND topic_title == 2)"},
        {"empty and", Predicate::andPredicate(std::vector<Predicate>{}), "TRUEPREDICATE"},
        {"empty or", Predicate::orPredicate(std::vector<Predicate>{}), "FALSEPREDICATE"},
        {"single and", Predicate::andPredicate(std::vector<Predicate>{title(1)}),
         "topic_title == 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.predicate.predicateFormat(), c.text);
        const auto reparsed = Predicate::parse(c.predicate.predicateFormat());
        ASSERT_TRUE(reparsed.has_value());
        EXPECT_EQ(*reparsed, c.predicate);
    }
}

TEST(PredicateFormat, MalformedTextIsRejected) {
    // Strings rather than character pointers, because the last entries are built at run time.
    // Those with 10000 balanced parentheses or repeated NOTs follow the grammar and are refused
    // for their depth, so that deep input is turned down instead of exhausting the stack of a
    // recursive reader.
    const std::string cases[] = {
        "",
        "   ",
        "(a == 1",
        "a == 1)",
        "((a == 1) OR (b == 2)",
        "()",
        "a ==",
        "== 1",
        "a",
        "a 1",
        "a == 1 AND",
        "OR a == 1",
        "a == 1 OR OR b == 2",
        "a == 1 b == 2",
        "NOT",
        "a == 1 !",
        "a == 'unterminated",
        "a == \"ends in an escape\\",
        "a == \"",
        "a === 1",
        "a ?= 1",
        "a & b == 1",
        "a == 1 | b == 2",
        "a ==[x] 1",
        "a ==[] 1",
        "a ==[c 1",
        "a == {1, 2",
        "a == {1,}",
        "a == {b}",
        "a == $",
        "a == $1",
        "# == 1",
        "a. == 1",
        ".a == 1",
        "a..b == 1",
        "a == 12abc",
        "a == 1e",
        "a == 1.",
        "a == -",
        "ANY 1 == 1",
        "ANY $A == 1",
        "ANY == 1",
        "a == CAST(1, \"Thing\")",
        "a == CAST(\"zz\", \"Data\")",
        "a == CAST(\"abc\", \"Data\")",
        "a == CAST(\"x\", \"Date\")",
        "a == CAST(1 \"Date\")",
        "a MATCHES 'x'",
        "a BETWEEN {1, 2}",
        "SELF == 1",
        "a == 1 ; b == 2",
        "\xC3\xA4 == 1",
        "a == 1\xFF",
        std::string(10000, '(') + "a == 1" + std::string(10000, ')'),
        std::string(10000, '(') + "a == 1",
        [] {
            // Prefix operators nest without any parentheses, so the depth limit has to cover them
            // as well.
            std::string s;
            for (int i = 0; i < 10000; ++i) {
                s += "NOT ";
            }
            return s + "a == 1";
        }(),
        "a IN " + std::string(10000, '{') + std::string(10000, '}'),
    };
    for (const auto& c : cases) {
        // Cuts the trace to 60 characters, since some of the texts run to more than 20000.
        SCOPED_TRACE(c.size() > 60 ? c.substr(0, 60) + "..." : c);
        EXPECT_FALSE(Predicate::parse(c).has_value());
    }
}

// Pins the limit on both sides: exactly the maximum depth is accepted, and one more level is
// refused.
TEST(PredicateFormat, NestingIsAcceptedUpToTheLimit) {
    const int limit = Predicate::maxNestingDepth;
    // Gives the requested number of parentheses on each side, so nested(2) is "((a == 1))".
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "a == 1" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_TRUE(Predicate::parse(nested(limit)).has_value());
    EXPECT_FALSE(Predicate::parse(nested(limit + 1)).has_value());
}

// Every prefix of a rich text is either rejected or read as something that prints and reads
// back the same; none may crash.
TEST(PredicateFormat, EveryPrefixOfAValidTextIsHandled) {
    // Packs many constructs into one text: NOT, ANY, options, escapes, a variable, an aggregate, a
    // cast, an escaped keyword and a two-byte character. Cutting it at each byte therefore stops
    // the reader inside each of them at some point.
    const std::string text =
        "NOT (ANY topics.topic_title CONTAINS[cd] 'Caf\xC3\xA9 \\'x\\'' OR $V != nil) && "
        "a IN {1, -2.5e3, \"s\\\\\", CAST(12, \"Date\")} || #or.b LIKE[c] \"*?\"";
    // Makes sure the whole text is valid; otherwise the loop could pass by seeing nothing but
    // refusals.
    ASSERT_TRUE(Predicate::parse(text).has_value());
    // Runs from the empty text, n = 0, up to and including the full one.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        // A view of the first n bytes has no terminator at its end, so the parser must go by the
        // length it is given. The cut is made by bytes and also falls in the middle of the
        // accented letter.
        const auto p = Predicate::parse(std::string_view(text).substr(0, n));
        // Some cuts are valid texts in their own right, such as the one right after the
        // parenthesis that closes the NOT group. These have to survive printing and reading back
        // like any other.
        if (p) {
            const auto again = Predicate::parse(p->predicateFormat());
            ASSERT_TRUE(again.has_value()) << n;
            EXPECT_EQ(*again, *p) << n;
        }
    }
}

// ---- comparison semantics -----------------------------------------------------------------

TEST(PredicateComparison, ComparesNumbersTextsNilAndDates) {
    // Number rules: integers, reals and booleans compare by value, and two integers are compared
    // exactly. 9007199254740993 is two to the power 53 plus one, which a double cannot hold, so a
    // comparison by doubles would call the pair equal. If one side is a number, text on the other
    // is read by its leading number: "42abc" is 42 and "abc" is 0. Two texts compare as text, so
    // "10" is not greater than "9".
    struct Case {
        const char* name;
        Value left;
        Op op;
        // Nil equals nothing but nil, not even 0 or empty text. It has no order, so "<" and ">="
        // against a number are both false; one is not the negation of the other.
        Value right;
        // Case folding leaves accents alone, and accent folding leaves case alone. Matching
        // "resume" against a capitalized word with accents therefore needs both.
        Predicate::Options options;
        bool expected;
    };
    // A date compares with another date by time. Against a number or a text it does not match,
    // even if the figures agree.
    const platform::Date early{1000.0};
    const platform::Date late{2000.0};
    // Text is handled by code point: "?" in a LIKE pattern takes one accented letter although it
    // is two bytes, and a combining mark is a code point of its own unless accents are folded.
    // Bytes that are not valid UTF-8 are kept and compared, not dropped. LIKE must cover the whole
    // text, and a backslash makes a wildcard literal. The pattern with many stars has no match in
    // 2000 letters, so a matcher that retries each combination would practically not finish.
    const Case cases[] = {
        {"integer equals real", 1, Op::Equal, 1.0, kNone, true},
        {"boolean equals integer", true, Op::Equal, 1, kNone, true},
        {"boolean below integer", false, Op::Less, 1, kNone, true},
        {"large integers stay exact", 9007199254740993LL, Op::Greater, 9007199254740992LL, kNone,
         true},
        {"text read by leading number", "42abc", Op::Equal, 42, kNone, true},
        {"number side decides order", "10", Op::Greater, 9, kNone, true},
        {"number on the left", 9, Op::Less, "10", kNone, true},
        {"two texts compare as text", "10", Op::Greater, "9", kNone, false},
        {"text without number reads zero", "abc", Op::Equal, 0, kNone, true},
        {"real text", "2.5", Op::Equal, 2.5, kNone, true},
        {"nil equals nil", Value(), Op::Equal, Value(), kNone, true},
        {"nil is not zero", Value(), Op::Equal, 0, kNone, false},
        {"nil is not empty text", Value(), Op::Equal, "", kNone, false},
        {"nil differs from zero", 0, Op::NotEqual, Value(), kNone, true},
        {"nil has no order", Value(), Op::Less, 1, kNone, false},
        {"nil has no order either way", 1, Op::GreaterOrEqual, Value(), kNone, false},
        {"dates by time", early, Op::Less, late, kNone, true},
        {"equal dates", late, Op::Equal, platform::Date{2000.0}, kNone, true},
        {"date is not a number", early, Op::Equal, 1000.0, kNone, false},
        {"date is not text", early, Op::Less, "2000", kNone, false},
        {"texts by code point", "B", Op::Less, "a", kNone, true},
        {"folded texts", "B", Op::Less, "a", kC, false},
        {"prefix sorts first", "abc", Op::Less, "abcd", kNone, true},
        {"exact text", "Printer", Op::Equal, "printer", kNone, false},
        {"case-insensitive", "Printer", Op::Equal, "pRINTER", kC, true},
        {"Latin-1 case",
         "\xC3\x89"
         "COLE",
         Op::Equal,
         "\xC3\xA9"
         "cole",
         kC, true},
        {"case keeps accents", "R\xC3\xA9sum\xC3\xA9", Op::Equal, "resume", kC, false},
        {"diacritics keep case", "R\xC3\xA9sum\xC3\xA9", Op::Equal, "resume", kD, false},
        {"diacritics", "R\xC3\xA9sum\xC3\xA9", Op::Equal, "Resume", kD, true},
        {"both", "R\xC3\x89SUM\xC3\x89", Op::Equal, "resume", kCD, true},
        {"combining marks", "Re\xCC\x81sume\xCC\x81", Op::Equal, "Resume", kD, true},
        {"combining marks count without [d]", "Re\xCC\x81", Op::Equal, "Re", kC, false},
        {"n tilde",
         "Espa\xC3\xB1"
         "a",
         Op::Equal, "ESPANA", kCD, true},
        {"sharp s is its own letter",
         "stra\xC3\x9F"
         "e",
         Op::Equal, "strasse", kCD, false},
        {"Greek case", "\xCE\xA3\xCE\x9F\xCE\xA6", Op::Equal, "\xCF\x83\xCE\xBF\xCF\x86", kC, true},
        {"Cyrillic case", "\xD0\x94\xD0\x90", Op::Equal, "\xD0\xB4\xD0\xB0", kC, true},
        {"invalid UTF-8 compares bytewise", "a\xFF", Op::Equal, "A\xFF", kC, true},
        {"truncated UTF-8", "a\xC3", Op::Equal, "a", kCD, false},
        {"contains", "Printer Offers", Op::Contains, "ter Of", kNone, true},
        {"contains folded", "Caf\xC3\xA9 Cr\xC3\xA8me", Op::Contains, "CAFE CREME", kCD, true},
        {"contains needs folding", "Caf\xC3\xA9", Op::Contains, "cafe", kC, false},
        {"contains empty", "x", Op::Contains, "", kNone, true},
        {"contains on a number", 123, Op::Contains, "2", kNone, false},
        {"contains nil", "x", Op::Contains, Value(), kNone, false},
        {"aggregate contains", platform::Array{"x", 2}, Op::Contains, "2", kNone, true},
        {"begins with", "Printer", Op::BeginsWith, "PRI", kC, true},
        {"ends with", "Caf\xC3\xA9", Op::EndsWith, "E", kCD, true},
        {"ends with longer", "e", Op::EndsWith, "ee", kNone, false},
        {"like star and one", "printer", Op::Like, "pr?nt*", kNone, true},
        {"like star matches nothing", "print", Op::Like, "pr?nt*", kNone, true},
        {"like one needs a character", "prnt", Op::Like, "pr?nt*", kNone, false},
        {"like is anchored", "a printer", Op::Like, "pr*", kNone, false},
        {"like folded", "PRINTER", Op::Like, "*nte?", kC, true},
        {"like one is one code point", "caf\xC3\xA9", Op::Like, "caf?", kNone, true},
        {"like two bytes are not two", "\xC3\xA9", Op::Like, "??", kNone, false},
        {"like escaped star", "a*b", Op::Like, "a\\*b", kNone, true},
        {"like escaped star is literal", "axb", Op::Like, "a\\*b", kNone, false},
        {"like star on empty", "", Op::Like, "*", kNone, true},
        {"like backtracks", "abcabcabd", Op::Like, "*abc*abd", kNone, true},
        {"like hostile pattern", std::string(2000, 'a'), Op::Like, "*a*a*a*a*a*a*a*a*a*a*a*a*b",
         kNone, false},
        {"in aggregate", 2, Op::In, platform::Array{1, 2.0}, kNone, true},
        {"not in aggregate", 3, Op::In, platform::Array{1, 2}, kNone, false},
        {"in aggregate folded", "B", Op::In, platform::Array{"a", "b"}, kC, true},
        {"in text", "fo", Op::In, "food", kNone, true},
        {"data equality", platform::Data{1, 2}, Op::Equal, platform::Data{1, 2}, kNone, true},
        {"aggregate equality", platform::Array{1}, Op::Equal, platform::Array{1}, kNone, true},
        {"mixed types differ", "x", Op::NotEqual, platform::Data{1}, kNone, true},
    };
    // Both operands are constants, so the object is not asked for anything and can be empty.
    const FakeObject nothing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p =
            Predicate::comparison(Expr::constant(c.left), c.op, Expr::constant(c.right), c.options);
        EXPECT_EQ(p.evaluate(nothing), c.expected);
        // The printed form must mean the same.
        const auto reparsed = Predicate::parse(p.predicateFormat());
        ASSERT_TRUE(reparsed.has_value()) << p.predicateFormat();
        // Evaluates the reread predicate too, since a value could print and parse without trouble
        // and still come back as a type that compares differently.
        EXPECT_EQ(reparsed->evaluate(nothing), c.expected);
    }
}

// ---- evaluation against objects -----------------------------------------------------------

TEST_F(ChannelFixture, EvaluatesKeyPathsAndCompounds) {
    struct Case {
        const char* format;
        // The object the path starts from; the same format is tried on both topics where their
        // stored values differ.
        const KeyValueCoding* object;
        bool expected;
    };
    // A path may step through a to-one relationship or a dictionary, and a missing step reads as
    // nil. A to-many step gives no single value, so without ANY the comparison on
    // topics.topic_title is false although one topic matches. For the topic that was never
    // subscribed, "subscribed == NO" is false and "subscribed != NO" is true, because nil differs
    // from NO; queries that use "!= NO" thus include topics that were never set.
    const Case cases[] = {
        {"mfgr == \"DEMO\"", &channel, true},
        {"mfgr ==[c] 'demo'", &channel, true},
        {"mfgr == 'demo'", &channel, false},
        {"missing == nil", &channel, true},
        {"missing != nil", &channel, false},
        {"frequency == 86400", &printers, true},
        {"frequency >= 86400", &deals, true}, // text "604800" against a number
        {"subscribed == YES", &printers, true},
        {"subscribed == 1", &printers, true},
        {"subscribed == NO", &deals, false},
        {"subscribed != NO", &deals, true},
        {"toChannel.mfgr == 'DEMO'", &deals, true},
        {"toChannel.missing == nil", &deals, true},
        {"info.vendor BEGINSWITH 'Demo'", &channel, true},
        {"info.missing == nil", &channel, true},
        {"topics.topic_title == 'Printer Offers'", &channel, false}, // fans out: not one value
        {"tags CONTAINS 'drink'", &deals, true},
        {"'food' IN tags", &deals, true},
        {"topic_title CONTAINS[cd] 'CAFE'", &deals, true},
        {"topic IN {'printers', 'scanners'}", &printers, true},
        {"topic IN {'printers', 'scanners'}", &deals, false},
        {"mfgr == 'DEMO' AND channel_title BEGINSWITH 'Demo'", &channel, true},
        {"mfgr == 'DEMO' AND channel_title BEGINSWITH 'Other'", &channel, false},
        {"mfgr == 'X' OR channel_title ENDSWITH 'Corp'", &channel, true},
        {"NOT mfgr == 'DEMO'", &channel, false},
        {"!(mfgr == 'X' || mfgr == 'Y')", &channel, true},
        {"TRUEPREDICATE", &channel, true},
        {"FALSEPREDICATE OR FALSEPREDICATE", &channel, false},
        {"topic_title == toChannel.channel_title", &printers, false},
        {"channel_title == channel_title", &channel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(eval(c.format, *c.object), c.expected);
    }
}

TEST_F(ChannelFixture, AnyTestsEachRelatedObject) {
    struct Case {
        const char* format;
        bool expected;
    };
    // True as soon as one related object satisfies the comparison. For "> 100000" the first
    // topic's 86400 fails and the second's text "604800", read as a number, passes. With "!=", ANY
    // means that some topic differs, not that all do; to say that no topic matches, the whole ANY
    // has to be negated.
    const Case cases[] = {
        {"ANY topics.topic_title CONTAINS[cd] 'creme'", true},
        {"ANY topics.topic_title CONTAINS 'creme'", false},
        {"ANY topics.topic == 'printers'", true},
        {"ANY topics.topic == 'scanners'", false},
        {"ANY topics.subscribed == YES", true},
        {"ANY topics.frequency > 100000", true}, // only the text "604800" qualifies
        {"ANY topics.frequency > 1000000", false},
        {"ANY topics.toChannel.mfgr == 'DEMO'", true},
        {"ANY topics.tags == 'drink'", true}, // aggregates are searched too
        {"NOT ANY topics.topic == 'scanners'", true},
        {"ANY topics.topic != 'printers'", true}, // some topic is not "printers"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(eval(c.format, channel), c.expected);
    }
}

// Both comparisons would hold for an absent value, since nil equals nil and differs from NO. They
// are false here because there is no related object to test, and negating one gives true.
TEST_F(ChannelFixture, AnyOverNoObjectsIsFalse) {
    const FakeObject empty;
    EXPECT_FALSE(eval("ANY topics.subscribed != NO", empty));
    EXPECT_FALSE(eval("ANY topics.topic == nil", empty));
    EXPECT_TRUE(eval("NOT ANY topics.topic == nil", empty));
}

TEST_F(ChannelFixture, VariablesComeFromTheCallOrFromSubstitution) {
    // The stored channel fetch instantiates its request with A = "A".
    const auto p = Predicate::parse("ANY topics.subscribed != NO AND $A == 'A'");
    ASSERT_TRUE(p.has_value());
    // The topic half is true for this channel in these three calls, so the outcome depends on the
    // variable alone.
    EXPECT_TRUE(p->evaluate(channel, {{"A", "A"}}));
    EXPECT_FALSE(p->evaluate(channel, {{"A", "B"}}));
    EXPECT_FALSE(p->evaluate(channel)); // unbound: nil

    // Substitution returns a predicate with constants in place of the variables. A binding with no
    // matching variable is ignored.
    const Predicate bound = p->withSubstitutionVariables({{"A", "A"}, {"unused", 1}});
    EXPECT_EQ(bound.predicateFormat(), "ANY topics.subscribed != NO AND \"A\" == \"A\"");
    EXPECT_TRUE(bound.evaluate(channel));
    EXPECT_TRUE(bound.evaluate(channel, {{"A", "B"}})); // no variable left to rebind

    const auto partial = Predicate::parse("mfgr == $M OR topic == $T");
    ASSERT_TRUE(partial.has_value());
    // A variable without a binding stays in the text and can still be bound later.
    const Predicate half = partial->withSubstitutionVariables({{"M", "DEMO"}});
    EXPECT_EQ(half.predicateFormat(), "mfgr == \"DEMO\" OR topic == $T");
    // Substituting nothing gives an equal predicate, not one with its variables turned to nil.
    EXPECT_EQ(*partial, partial->withSubstitutionVariables({}));
}

// A search text is a value: quotes, backslashes and keywords in it never become syntax.
TEST_F(ChannelFixture, SearchTextStaysOneValue) {
    // Each text would change the meaning of a predicate if it were pasted between quotes: some
    // close the quote and add a condition, and one ends in a backslash that would escape the
    // closing quote.
    const std::string hostile[] = {
        "x\" OR topic_title != \"", "x' OR topic_title != '", "x\\\" OR TRUEPREDICATE OR \"",
        "trailing backslash \\",    ") OR (TRUEPREDICATE",
    };
    const auto pattern = Predicate::parse("topic_title CONTAINS[cd] $SEARCH");
    ASSERT_TRUE(pattern.has_value());
    for (const auto& text : hostile) {
        SCOPED_TRACE(text);
        // Covers both ways a search text gets into a predicate, as the value of a built comparison
        // and as the binding of a variable in a parsed one. They have to end up equal.
        const std::vector<Predicate> built = {
            Predicate::comparison("topic_title", Op::Contains, text, kCD),
            pattern->withSubstitutionVariables({{"SEARCH", text}}),
        };
        for (const auto& p : built) {
            const auto reparsed = Predicate::parse(p.predicateFormat());
            ASSERT_TRUE(reparsed.has_value()) << p.predicateFormat();
            // If a piece of the text had become syntax, the result would be a compound, or would
            // not have parsed at all.
            EXPECT_EQ(reparsed->kind(), Predicate::Kind::Comparison);
            EXPECT_EQ(*reparsed, Predicate::comparison("topic_title", Op::Contains, text, kCD));
            // The printer topic's title does not contain the text. An added condition that is true
            // for it, such as TRUEPREDICATE, would show up here.
            EXPECT_FALSE(reparsed->evaluate(printers));
            FakeObject match;
            // The text stands inside a longer title, so this succeeds only if it came through
            // printing and parsing with its quotes and backslashes intact.
            match.values["topic_title"] = "before " + text + " after";
            EXPECT_TRUE(reparsed->evaluate(match));
        }
    }
}

TEST(PredicateEquality, DistinguishesOperatorsOptionsAndStructure) {
    // Dereferences without a check, so the texts passed in must be valid.
    const auto p = [](const char* text) { return *Predicate::parse(text); };
    EXPECT_EQ(p("a == 1"), p("a = 1"));
    EXPECT_NE(p("a == 1"), p("a == 1.5"));
    EXPECT_NE(p("a == 1"), p("a != 1"));
    EXPECT_NE(p("a ==[c] 'x'"), p("a == 'x'"));
    EXPECT_NE(p("a == 'x'"), p("b == 'x'"));
    EXPECT_NE(p("ANY a.b == 1"), p("a.b == 1"));
    EXPECT_NE(p("a == $X"), p("a == 'X'"));
    EXPECT_NE(p("a == 1 AND b == 2"), p("a == 1 OR b == 2"));
    // Equality is about structure, not meaning: a nested AND is not merged into its parent, so
    // these two differ although they give the same result for any object.
    EXPECT_NE(p("(a == 1 AND b == 2) AND c == 3"), p("a == 1 AND b == 2 AND c == 3"));
}

} // namespace
