#pragma once

#include "platform/Value.h"

#include <string>
#include <string_view>

namespace store {

// Equality of two texts with ASCII letter case ignored (identifiers, codes and keys of the
// store are ASCII by convention).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text a value stands for when it is compared as an identifier: strings as they are,
// numbers in decimal, null as empty text.
std::string identifierText(const platform::Value& value);

} // namespace store
