#pragma once

#include "platform/Bundle.h"

#include <string>

namespace store {

// Localised texts by key from the application folder's default table; empty text when a key
// has none.
class LocStrings {
public:
    explicit LocStrings(const platform::Bundle& bundle) : bundle_(&bundle) {}

    std::string valueForKey(const std::string& key) const {
        return bundle_->localizedString(key).value_or(std::string());
    }

private:
    const platform::Bundle* bundle_;
};

} // namespace store
