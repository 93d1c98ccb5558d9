/*
 * Looks a value up in one of two parallel lists and answers with the entry at the same index of
 * the other, by a linear scan in either direction. Both scans stop at the length of the shorter
 * list, so lists of unequal length never lead to an index out of range. A miss gives an empty
 * optional rather than a default.
 */
#include "client/document/FreqTransformer.h"

#include "core/store/TextCompare.h"

#include <algorithm>

namespace client {

FreqTransformer::FreqTransformer(std::vector<std::int64_t> intervals,
                                 std::vector<std::string> words)
    : mIntervals(std::move(intervals)), mIntervalWords(std::move(words)) {}

std::optional<std::string> FreqTransformer::transformedValue(const platform::Value& seconds) const {
    if (!seconds.isNumber()) {
        return std::nullopt;
    }
    const double value = seconds.doubleValue();
    const std::size_t pairs = std::min(mIntervals.size(), mIntervalWords.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        // Compared as doubles: 3600 and 3600.0 both match an entry of 3600, while 3600.5 matches
        // none.
        if (static_cast<double>(mIntervals[i]) == value) {
            return mIntervalWords[i];
        }
    }
    return std::nullopt;
}

std::optional<platform::Value>
FreqTransformer::reverseTransformedValue(const platform::Value& word) const {
    const std::string* text = word.asString();
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::size_t pairs = std::min(mIntervals.size(), mIntervalWords.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (store::equalsIgnoringCase(mIntervalWords[i], *text)) {
            return platform::Value(static_cast<long long>(mIntervals[i]));
        }
    }
    return std::nullopt;
}

std::optional<store::Predicate>
FreqTransformer::transformedValue(const store::Predicate* /*value*/) const {
    return std::nullopt;
}

} // namespace client
