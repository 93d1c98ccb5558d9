#include "core/store/TextCompare.h"

#include <cctype>

namespace store {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string identifierText(const platform::Value& value) {
    if (const auto* s = value.asString()) {
        return *s;
    }
    if (value.isNull()) {
        return {};
    }
    return value.description();
}

} // namespace store
