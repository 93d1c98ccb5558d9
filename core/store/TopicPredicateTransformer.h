#pragma once

#include "core/store/Predicate.h"
#include "core/store/ValueTransformer.h"

#include <optional>
#include <string>

namespace store {

// Turns a predicate over channels that tests a topic key through "ANY topics." into the same
// test applied to a topic itself: ANY topics.topic_title CONTAINS[c] "x" becomes
// topic_title CONTAINS[c] "x". One direction only; no state.
class TopicPredicateTransformer : public ValueTransformer {
public:
    // Null, a text without "ANY topics." (found ignoring case) or a remainder that does not
    // parse give nullopt.
    std::optional<Predicate> transformedValue(const Predicate* value) const override;

    // A transformer's class queries; only TopicPredicateTransformerTest reads them.
    static bool allowsReverseTransformation() { return false; }
    static std::string transformedValueClass() { return "Predicate"; }
};

} // namespace store
