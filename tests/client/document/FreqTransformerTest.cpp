/*
 * Tests a lookup over two lists, seconds and words, that are paired by position and searched in
 * either direction. Two tests use the lists of PrefsController, one builds lists of unequal length
 * to pin down duplicates and missing partners, and the last takes the registered instance by name,
 * for which PrefsController::initialize has to run first.
 */
#include "client/document/FreqTransformer.h"

#include "client/document/PrefsController.h"
#include "core/store/ValueTransformer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace client;

namespace {

using platform::Value;

FreqTransformer tableTransformer() {
    return FreqTransformer(PrefsController::secondsArray(), PrefsController::scheduleArray());
}

TEST(FreqTransformerTest, SecondsBecomeTheWordOfTheirRow) {
    struct Case {
        const char* name;
        Value seconds;
        std::optional<std::string> word;
    };
    // Values are neither rounded nor parsed: 604800.0 equals a row, 86400.5 does not fall back to
    // 86400, and the text "86400" is refused. Zero is an entry of its own and must not be confused
    // with null, which finds nothing.
    const Case cases[] = {
        {"daily", Value(86400), "Daily"},
        {"weekly", Value(604800), "Weekly"},
        {"monthly", Value(2592000), "Monthly"},
        {"never", Value(0), "Never"},
        {"an hour is not in the table", Value(3600), std::nullopt},
        {"a real compares numerically", Value(604800.0), "Weekly"},
        {"a fraction matches nothing", Value(86400.5), std::nullopt},
        {"text is not a number", Value("86400"), std::nullopt},
        {"null", Value(), std::nullopt},
    };
    const FreqTransformer transformer = tableTransformer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transformer.transformedValue(c.seconds), c.word);
    }
}

TEST(FreqTransformerTest, WordsBecomeTheirSecondsIgnoringCase) {
    struct Case {
        Value word;
        std::optional<Value> seconds;
    };
    // Case is ignored but the whole word has to match, so a trailing blank is enough to miss. The
    // number 86400 fails too, because this direction takes words.
    const Case cases[] = {
        {Value("monthly"), Value(2592000)},
        {Value("WEEKLY"), Value(604800)},
        {Value("Daily"), Value(86400)},
        {Value("nEVER"), Value(0)},
        {Value("Hourly"), std::nullopt},
        {Value("Daily "), std::nullopt},
        {Value(""), std::nullopt},
        {Value(86400), std::nullopt},
        {Value(), std::nullopt},
    };
    const FreqTransformer transformer = tableTransformer();
    for (const auto& c : cases) {
        // The input may be a number or null, so the trace prints its description and not its text.
        SCOPED_TRACE(c.word.description());
        EXPECT_EQ(transformer.reverseTransformedValue(c.word), c.seconds);
    }
}

TEST(FreqTransformerTest, FirstMatchingRowWinsAndUnpairedEntriesAreNeverFound) {
    // Duplicates answer the first row; a word or seconds entry without a partner is ignored.
    const FreqTransformer transformer({60, 60, 120}, {"Minute", "Again"});
    // Rows 0 and 1 both hold 60, so 60 gives "Minute" while "again" still leads back to 60. The
    // two directions are not exact inverses when seconds repeat. 120 sits in row 2, which has no
    // word.
    EXPECT_EQ(transformer.transformedValue(Value(60)), "Minute");
    EXPECT_EQ(transformer.transformedValue(Value(120)), std::nullopt);
    EXPECT_EQ(transformer.reverseTransformedValue(Value("again")), Value(60));

    const FreqTransformer wordsOnly({}, {"Daily"});
    EXPECT_EQ(wordsOnly.reverseTransformedValue(Value("Daily")), std::nullopt);
}

TEST(FreqTransformerTest, InitializeRegistersTheTableUnderItsName) {
    PrefsController::initialize();
    const auto registered = std::dynamic_pointer_cast<FreqTransformer>(
        store::ValueTransformer::valueTransformerForName("FreqTransformer"));
    // The cast gives null both for an unknown name and for a transformer of another class, so this
    // has to stop the test before the pointer is used.
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->transformedValue(Value(2592000)), "Monthly");
    EXPECT_EQ(registered->reverseTransformedValue(Value("never")), Value(0));
    // It converts frequencies, not predicates.
    const auto predicate = store::Predicate::truePredicate();
    EXPECT_EQ(registered->transformedValue(&predicate), std::nullopt);
    EXPECT_TRUE(FreqTransformer::allowsReverseTransformation());
}

} // namespace
