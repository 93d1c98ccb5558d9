#pragma once

#include "core/store/ValueTransformer.h"
#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace client {

// Converts a topic's check frequency in seconds to the word shown to the user and back,
// through two parallel columns (word i belongs to seconds i). Registered under the name
// "FreqTransformer" so that the preferences find it by name; it converts no predicates.
class FreqTransformer : public store::ValueTransformer {
public:
    // Keeps both columns; a word without seconds (or seconds without a word) is never found.
    FreqTransformer(std::vector<std::int64_t> intervals, std::vector<std::string> words);

    static std::string transformedValueClass() { return "String"; }
    // A transformer's class query; only FreqTransformerTest reads it.
    static bool allowsReverseTransformation() { return true; }

    // The word at the index of the first seconds entry numerically equal to the value; absent
    // for a value that is not a number or not in the column (3600).
    std::optional<std::string> transformedValue(const platform::Value& seconds) const;
    // The seconds at the index of the first word equal to the text ignoring case; absent for
    // a value that is not text or not in the column.
    std::optional<platform::Value> reverseTransformedValue(const platform::Value& word) const;

    // Not a predicate transformer: always absent.
    std::optional<store::Predicate> transformedValue(const store::Predicate* value) const override;

    const std::vector<std::int64_t>& intervals() const { return mIntervals; }
    const std::vector<std::string>& intervalWords() const { return mIntervalWords; }

private:
    std::vector<std::int64_t> mIntervals;
    std::vector<std::string> mIntervalWords;
};

} // namespace client
