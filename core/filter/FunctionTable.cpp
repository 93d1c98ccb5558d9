/*
 * Enters functions under their names, replacing the call of a name already there. Entries go to
 * the inline table first and to mMore when that refuses them. Names are copied into storage of the
 * table, so the caller's text need not outlive the call.
 */
#include "core/filter/FunctionTable.h"

#include <algorithm>

namespace filter {

void FunctionTable::enter(std::string_view name, func_call call) {
    const std::uint64_t key = keyOf(name);
    const std::size_t slot = mInline.slotFor(key, name);
    // Slots hold the entry's index plus one, so 0 means no entry.
    if (const std::uint8_t index = mInline.slots[slot]; index != 0) {
        mInline.entries[index - 1].call = call;
        return;
    }
    // A name already in mMore must be replaced there: the search stops at the first match, so a
    // second entry would never be found.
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
    const std::size_t size = name.size();
    if (size > sizeof mNames - mNamesUsed) {
        return keepLongName(name);
    }
    char* const kept = mNames + mNamesUsed;
    mNamesUsed += size;
    // Names are short: two overlapping words, or bytes, cost less than a call to copy them.
    if (size >= 4 && size <= 8) {
        // For 6 bytes, head covers bytes 0 to 3 and tail bytes 2 to 5.
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, name.data(), sizeof head);
        std::memcpy(&tail, name.data() + size - 4, sizeof tail);
        std::memcpy(kept, &head, sizeof head);
        std::memcpy(kept + size - 4, &tail, sizeof tail);
    } else {
        std::copy(name.begin(), name.end(), kept);
    }
    return kept;
}

const char* FunctionTable::keepLongName(std::string_view name) {
    // Each long name has its own allocation, so its address holds when mLongNames grows.
    mLongNames.push_back(std::make_unique<char[]>(name.size()));
    std::memcpy(mLongNames.back().get(), name.data(), name.size());
    return mLongNames.back().get();
}

} // namespace filter
