#pragma once

#include "platform/Value.h"

#include <map>
#include <string>

namespace store {

using KeyMap = std::map<std::string, std::string, std::less<>>;

namespace HvDictionaryUtils {

// Every entry of the dictionary, under the map's name for its key where the map has one,
// else under its own key.
platform::Dictionary rekeyDictionary(const platform::Dictionary& dictionary, const KeyMap& map);

} // namespace HvDictionaryUtils

} // namespace store
