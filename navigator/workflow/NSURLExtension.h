#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The navigator's operations on addresses.
namespace NSURLExtension {

// The address with every space escaped as "%20" (nothing else); absent without a text.
std::optional<std::string> replaceSpaceURLWithString(std::optional<std::string_view> text);

} // namespace NSURLExtension

} // namespace navigator
