#include "core/filter/FunctionTable.h"

#include <algorithm>

void FunctionTable::enter(std::string_view name, func_call call) {
    const std::uint64_t key = keyOf(name);
    const std::size_t slot = mInline.slotFor(key, name);
    if (const std::uint8_t index = mInline.slots[slot]; index != 0) {
        mInline.entries[index - 1].call = call;
        return;
    }
    if (const func_call* entered = mMore.empty() ? nullptr : findMore(key, name)) {
        *const_cast<func_call*>(entered) = call;
        return;
    }
    const Entry added{key, keepName(name), name.size(), call};
    if (!mInline.insert(slot, added)) {
        mMore.push_back(added);
    }
}

const func_call* FunctionTable::findMore(std::uint64_t key, std::string_view name) const {
    const auto more = std::find_if(mMore.begin(), mMore.end(), [key, name](const Entry& entry) {
        return matches(entry, key, name);
    });
    return more != mMore.end() ? &more->call : nullptr;
}

const char* FunctionTable::keepName(std::string_view name) {
    if (name.size() > sizeof mNames - mNamesUsed) {
        return keepLongName(name);
    }
    char* const kept = mNames + mNamesUsed;
    if (!name.empty()) {
        std::memcpy(kept, name.data(), name.size());
        mNamesUsed += name.size();
    }
    return kept;
}

const char* FunctionTable::keepLongName(std::string_view name) {
    mLongNames.push_back(std::make_unique<char[]>(name.size()));
    std::memcpy(mLongNames.back().get(), name.data(), name.size());
    return mLongNames.back().get();
}
