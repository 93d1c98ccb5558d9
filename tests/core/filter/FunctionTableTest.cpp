/*
 * Checks that a function table finds each entry by its exact name, keeps similar names apart,
 * replaces a repeated name's call and needs none of the caller's strings afterwards. The tests
 * start from the same empty inline state, enter names with a function and a context pointer, then
 * look them up. The function is not called here; the context pointer tells which entry a lookup
 * found.
 */
#include "core/filter/FunctionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace filter;

namespace {

std::string answer(const std::vector<std::string>& /*args*/, void* /*context*/) {
    return {};
}

// Names that differ from each other in one byte at one position, or only in length, for
// every length up to past the seven bytes the key holds in full.
std::vector<std::string> nearNames() {
    std::vector<std::string> names;
    for (std::size_t size = 0; size <= 12; ++size) {
        const std::string base(size, 'n');
        names.push_back(base);
        for (std::size_t at = 0; at < size; ++at) {
            std::string changed = base;
            // For size 2 the loop yields "nn", "mn", "\0n", "nm" and "n\0", so the names also
            // cover embedded zero bytes, which a comparison that stops at zero would confuse.
            changed[at] = 'm';
            names.push_back(changed);
            changed[at] = '\0';
            names.push_back(changed);
        }
    }
    return names;
}

constexpr FunctionTable::Inline kEmpty{};

TEST(FilterFunctionTable, FindsEachOfManyNearNamesAsEntered) {
    const std::vector<std::string> names = nearNames();
    FunctionTable table(kEmpty);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The context is a tag that is not dereferenced; adding 1 keeps the first one from being
        // null.
        table.enter(names[i], {answer, reinterpret_cast<void*>(i + 1)});
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const func_call* found = table.find(names[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->context, reinterpret_cast<void*>(i + 1)) << i;
        // A lookup with the key worked out beforehand must reach the very same entry, not just an
        // equal one.
        EXPECT_EQ(table.find(names[i], FunctionTable::keyOf(names[i])), found);
    }
    EXPECT_EQ(table.find("nnnnnnnnnnnnn"), nullptr);
    EXPECT_EQ(table.find("o"), nullptr);
}

TEST(FilterFunctionTable, FewNamesOfEveryLengthStayApart) {
    // Up to eight entries live in place; their names are copied into the table itself until
    // they no longer fit.
    for (std::size_t size = 0; size <= 12; ++size) {
        const std::string base(size, 'k');
        std::vector<std::string> names = {base, base + "k"};
        if (size > 0) {
            names.push_back(std::string(size - 1, 'k') + "j");
        }
        // At size 1 this name would be "j" again, and entering it twice would replace the context
        // expected for the earlier one.
        if (size > 1) {
            names.push_back("j" + std::string(size - 1, 'k'));
        }
        FunctionTable table(kEmpty);
        for (std::size_t i = 0; i < names.size(); ++i) {
            table.enter(names[i], {answer, reinterpret_cast<void*>(i + 1)});
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_NE(table.find(names[i]), nullptr) << names[i];
            EXPECT_EQ(table.find(names[i])->context, reinterpret_cast<void*>(i + 1)) << names[i];
        }
    }
}

TEST(FilterFunctionTable, EnteringANameAgainReplacesItsCallOnly) {
    FunctionTable table(kEmpty);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("function" + std::to_string(i));
        table.enter(names.back(), {answer, nullptr});
    }
    // Replacing entries in place and past them: the others are untouched.
    for (const int replaced : {0, 7, 8, 11}) {
        int context = replaced;
        table.enter(names[replaced], {answer, &context});
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(table.find(names[i])->context, i == replaced ? &context : nullptr) << i;
        }
        // Puts null back before the local context goes out of scope; the next round expects null
        // for the other names.
        table.enter(names[replaced], {answer, nullptr});
    }
}

TEST(FilterFunctionTable, NamesGivenAreCopied) {
    FunctionTable table(kEmpty);
    {
        std::string name = "transient";
        table.enter(name, {answer, nullptr});
        std::string longName(100, 'z');
        table.enter(longName, {answer, nullptr});
        // Same length, so the bytes are overwritten where they stand: a table that kept a pointer
        // to them would now see question marks.
        name.assign(name.size(), '?');
        longName.assign(longName.size(), '?');
    }
    EXPECT_NE(table.find("transient"), nullptr);
    EXPECT_NE(table.find(std::string(100, 'z')), nullptr);
}

} // namespace
