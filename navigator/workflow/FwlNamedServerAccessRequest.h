#pragma once

#include "navigator/workflow/FwlServerAccessRequest.h"

#include <optional>
#include <string>
#include <type_traits>

namespace navigator {

// A request whose notifications are named by its class: Derived declares the public constants
// kStartNotificationName and kEndNotificationName. Base is FwlServerAccessRequest or one of its
// subclasses; its constructors are inherited.
template <class Derived, class Base = FwlServerAccessRequest>
class FwlNamedServerAccessRequest : public Base {
    static_assert(std::is_base_of_v<FwlServerAccessRequest, Base>);

public:
    using Base::Base;

    std::optional<std::string> startNotificationName() const override {
        return std::string(Derived::kStartNotificationName);
    }
    std::optional<std::string> endNotificationName() const override {
        return std::string(Derived::kEndNotificationName);
    }
};

} // namespace navigator
