#pragma once

#include "platform/Value.h"

#include <string>
#include <vector>

namespace store {

// Keyed access to an object's attributes and relationships, as predicates and bindings use it.
class KeyValueCoding {
public:
    virtual ~KeyValueCoding() = default;
    virtual platform::Value valueForKey(const std::string& key) const = 0;
    // Objects reached through a relationship or derived key ("topics" of a channel); empty when
    // none.
    virtual std::vector<const KeyValueCoding*> objectsForKey(const std::string& /*key*/) const {
        return {};
    }
};

} // namespace store
