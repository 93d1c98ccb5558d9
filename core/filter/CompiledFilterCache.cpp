#include "core/filter/CompiledFilterCache.h"

CompiledFilterCache& CompiledFilterCache::forThisThread() {
    thread_local CompiledFilterCache cache;
    return cache;
}

CompiledFilterCache::Lease CompiledFilterCache::lease(std::string_view text) {
    if (text.size() > kMaxTextSize) {
        return {};
    }
    const auto holds = [text](const Slot& slot) {
        return slot.filter != nullptr && slot.filter->text() == text;
    };
    // The filter of the last evaluation first: the usual case.
    if (!holds(mSlots[mLastUsed])) {
        std::size_t found = 0;
        while (found < kEntries && !holds(mSlots[found])) {
            ++found;
        }
        if (found == kEntries) {
            // Compiled into the next slot that no run holds; none free only deep in reentry.
            found = mNextReplaced;
            while (mSlots[found].inUse) {
                found = (found + 1) % kEntries;
                if (found == mNextReplaced) {
                    return {};
                }
            }
            mNextReplaced = (found + 1) % kEntries;
            mSlots[found].filter = std::make_unique<CompiledFilter>(text);
        }
        mLastUsed = found;
    }
    Slot& slot = mSlots[mLastUsed];
    if (slot.inUse) {
        return {};
    }
    return Lease(slot.filter.get(), &slot.inUse);
}
