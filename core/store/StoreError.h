#pragma once

#include "platform/Error.h"

#include <string>
#include <utility>

namespace store {

// An error of the store: a name (the kind) and a reason for the log. The keyed setters and the
// document's opening and saving answer it; a platform::Error from below (a store file that
// cannot be read or written) becomes one with fromError.
struct StoreError {
    std::string name;
    std::string reason;

    // A store error of the kind `name` for an error from below; its message is the reason.
    static StoreError fromError(std::string name, const platform::Error& error) {
        return StoreError{std::move(name), error.message};
    }
};

} // namespace store
