#pragma once

#include "core/store/Predicate.h"

#include <memory>
#include <optional>
#include <string>

namespace store {

// A named conversion of predicates, looked up by name in a process-wide registry (as interface
// bindings name their transformers).
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    // The converted value; nullopt when `value` is null or cannot be converted.
    virtual std::optional<Predicate> transformedValue(const Predicate* value) const = 0;

    // Looked up by name: "FreqTransformer" by PrefsController, the topic one by StartupTest.
    // Registers `transformer` under `name`, replacing an earlier one; null removes the name.
    static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer,
                                    const std::string& name);
    // The transformer registered under `name`, or null.
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const std::string& name);
};

} // namespace store
