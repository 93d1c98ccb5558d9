#include "core/store/TopicPredicateTransformer.h"

#include <algorithm>
#include <string_view>

namespace store {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<Predicate> TopicPredicateTransformer::transformedValue(const Predicate* value) const {
    if (value == nullptr) {
        return std::nullopt;
    }
    // The conversion works on the text form: whatever follows the first "ANY topics." is read
    // as the topic predicate.
    static constexpr std::string_view prefix = "any topics.";
    const std::string text = value->predicateFormat();
    const auto found = std::search(text.begin(), text.end(), prefix.begin(), prefix.end(),
                                   [](char a, char b) { return lower(a) == b; });
    if (found == text.end()) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(found - text.begin()) + prefix.size();
    return Predicate::parse(std::string_view(text).substr(start));
}

} // namespace store
