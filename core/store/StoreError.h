#pragma once

#include <string>

namespace store {

// An error of the store: a name (the kind) and a reason for the log.
struct StoreError {
    std::string name;
    std::string reason;
};

} // namespace store
