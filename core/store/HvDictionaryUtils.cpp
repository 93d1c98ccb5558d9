#include "core/store/HvDictionaryUtils.h"

namespace store::HvDictionaryUtils {

platform::Dictionary rekeyDictionary(const platform::Dictionary& dictionary, const KeyMap& map) {
    platform::Dictionary result;
    for (const auto& [key, value] : dictionary) {
        const auto it = map.find(key);
        result.insert_or_assign(it == map.end() ? key : it->second, value);
    }
    return result;
}

} // namespace store::HvDictionaryUtils
