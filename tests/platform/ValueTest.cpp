#include "platform/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kInt32Min = std::numeric_limits<std::int32_t>::min();

TEST(ValueTest, TextIsReadByItsLeadingNumber) {
    struct Case {
        const char* text;
        std::int64_t integer;
        double real;
        bool boolean;
    };
    const Case cases[] = {
        {"42abc", 42, 42.0, true},
        {"  -7 apples", -7, -7.0, true},
        {"+12", 12, 12.0, true},
        {"3.9", 3, 3.9, true},
        {"0.5", 0, 0.5, false},
        {"-.5", 0, -0.5, false},
        {"007", 7, 7.0, true},
        {" 2.5e1x", 2, 25.0, true},
        {"abc", 0, 0.0, false},
        {"", 0, 0.0, false},
        {"-", 0, 0.0, false},
        {"YES", 0, 0.0, true},
        {"yes", 0, 0.0, true},
        {"true", 0, 0.0, true},
        {"no", 0, 0.0, false},
        {"0", 0, 0.0, false},
        {"99999999999999999999", kInt64Max, 1e20, true},
        {"-99999999999999999999", kInt64Min, -1e20, true},
        {"-9223372036854775808", kInt64Min, -9223372036854775808.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v(c.text);
        EXPECT_EQ(v.integerValue(), c.integer);
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.real);
        EXPECT_EQ(v.boolValue(), c.boolean);
    }
}

TEST(ValueTest, NumbersConvertBetweenKinds) {
    EXPECT_EQ(Value(true).integerValue(), 1);
    EXPECT_EQ(Value(false).doubleValue(), 0.0);
    EXPECT_EQ(Value(3.9).integerValue(), 3);
    EXPECT_EQ(Value(-3.9).integerValue(), -3);
    EXPECT_EQ(Value(1e30).integerValue(), kInt64Max);
    EXPECT_EQ(Value(-1e30).integerValue(), kInt64Min);
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
    EXPECT_TRUE(Value(0.25).boolValue());
    EXPECT_FALSE(Value(0).boolValue());
    EXPECT_DOUBLE_EQ(Value(7).doubleValue(), 7.0);
}

TEST(ValueTest, NonNumbersReadAsZero) {
    for (const Value& v : {Value(), Value(Array{Value(1)}), Value(Dictionary{{"a", Value(1)}}),
                           Value(Data{1, 2}), Value(Date{5.0})}) {
        SCOPED_TRACE(v.description());
        EXPECT_EQ(v.integerValue(), 0);
        EXPECT_EQ(v.doubleValue(), 0.0);
        EXPECT_FALSE(v.boolValue());
        EXPECT_EQ(v.stringValue(), "");
    }
}

TEST(ValueTest, IntValueKeepsTheLow32Bits) {
    struct Case {
        Value value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {Value(4294967297LL), 1},          {Value(2147483648LL), kInt32Min},
        {Value(-2147483649LL), kInt32Max}, {Value(-1), -1},
        {Value("4294967298"), 2},          {Value(4294967301.0), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.intValue(), c.expected);
    }
}

TEST(ValueTest, FindLooksUpDictionaryKeysOnly) {
    const Value dict(Dictionary{{"k", Value("v")}});
    ASSERT_NE(dict.find("k"), nullptr);
    EXPECT_EQ(*dict.find("k"), Value("v"));
    EXPECT_EQ(dict.find("K"), nullptr);
    EXPECT_EQ(Value(Array{Value("k")}).find("k"), nullptr);
}

TEST(ValueTest, EqualityDistinguishesTypes) {
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(Array{Value(1), Value("a")}), Value(Array{Value(1), Value("a")}));
}

TEST(ValueTest, DescriptionIndentsNestedContainers) {
    const Value v(Dictionary{
        {"list", Value(Array{Value(1), Value("two"), Value(Dictionary{{"k", Value(true)}})})},
        {"bytes", Value(Data{0x00, 0x01, 0xff})},
        {"none", Value()},
        {"when", Value(Date{978307200.0})},
        {"empty", Value(Array{})},
    });
    EXPECT_EQ(v.description(), "{\n"
                               "    bytes = <0001ff>;\n"
                               "    empty = (\n"
                               "    );\n"
                               "    list = (\n"
                               "        1,\n"
                               "        two,\n"
                               "        {\n"
                               "            k = 1;\n"
                               "        }\n"
                               "    );\n"
                               "    none = <null>;\n"
                               "    when = 2001-01-01 00:00:00 +0000;\n"
                               "}");
}

} // namespace
} // namespace platform
