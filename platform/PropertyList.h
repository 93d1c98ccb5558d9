#pragma once

#include "platform/Error.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Property lists through libplist: XML or binary on read, the XML form version 1.0 on write.
// Null values have no property-list form; they are left out of dictionaries and arrays.
namespace PropertyList {

std::optional<Value> parse(std::string_view bytes);
std::optional<Value> readFile(const std::filesystem::path& path);
std::string toXml(const Value& value);
// Written atomically (writeFileAtomically, whose errors it answers).
Result<void> writeFile(const std::filesystem::path& path, const Value& value);

} // namespace PropertyList

} // namespace platform
