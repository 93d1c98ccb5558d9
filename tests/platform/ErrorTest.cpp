#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

Result<int> parsePositive(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return Error{"Parse", EINVAL, "not a number: " + text};
    }
    return std::stoi(text);
}

Result<void> requireEven(int number) {
    if (number % 2 != 0) {
        return Error{"Parse", 0, "odd"};
    }
    return {};
}

TEST(ErrorTest, DescriptionNamesDomainCodeAndMessage) {
    struct Case {
        Error error;
        std::string description;
    };
    const std::vector<Case> cases = {
        {{"AtomicFile", 13, "cannot open /x"}, "AtomicFile (13): cannot open /x"},
        {{"XML-RPC", 0, "no connection"}, "XML-RPC: no connection"},
        {{"Store", 0, ""}, "Store"},
        {{"", 0, "bare message"}, "bare message"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
    }
}

TEST(ErrorTest, FromExceptionKeepsWhatAndNamesUnknownOnes) {
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        EXPECT_EQ(Error::fromException("Store"), (Error{"Store", 0, "disk full"}));
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(Error::fromException("Store").message, "unknown exception");
    }
    EXPECT_EQ(Error::fromException("Store", nullptr).message, "unknown exception");
}

TEST(ResultTest, HoldsTheValueOrTheError) {
    const Result<int> good = parsePositive("42");
    ASSERT_TRUE(good.has_value());
    EXPECT_TRUE(static_cast<bool>(good));
    EXPECT_EQ(good.value(), 42);
    EXPECT_EQ(*good, 42);
    EXPECT_EQ(good.value_or(-1), 42);
    EXPECT_THROW((void)good.error(), BadResultAccess);

    const Result<int> bad = parsePositive("4x");
    ASSERT_FALSE(bad.has_value());
    EXPECT_FALSE(static_cast<bool>(bad));
    EXPECT_EQ(bad.error(), (Error{"Parse", EINVAL, "not a number: 4x"}));
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_THROW((void)bad.value(), BadResultAccess);
}

TEST(ResultTest, VoidResultIsSuccessUnlessMadeFromAnError) {
    const Result<void> even = requireEven(4);
    EXPECT_TRUE(even.has_value());
    EXPECT_NO_THROW(even.value());
    EXPECT_THROW((void)even.error(), BadResultAccess);

    const Result<void> odd = requireEven(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message, "odd");
    EXPECT_THROW(odd.value(), BadResultAccess);
}

TEST(ResultTest, ConvertsFromValuesOfOtherTypesAndMovesOutOnlyTypes) {
    const Result<std::string> text = "literal";
    EXPECT_EQ(text.value(), "literal");
    EXPECT_EQ(text->size(), 7u);

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    std::unique_ptr<int> taken = std::move(owned).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);

    Result<std::string> changed = std::string("a");
    changed.value() += "b";
    EXPECT_EQ(*changed, "ab");
}

} // namespace
} // namespace platform
