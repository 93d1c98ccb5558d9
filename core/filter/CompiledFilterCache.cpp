#include "core/filter/CompiledFilterCache.h"

#include "core/filter/FilterTextScan.h"

#include <utility>

CompiledFilterCache& CompiledFilterCache::forThisThread() {
    thread_local CompiledFilterCache cache;
    return cache;
}

CompiledFilterCache::Lease CompiledFilterCache::lease(std::string_view text) {
    if (text.size() > kMaxTextSize) {
        return {};
    }
    const auto holds = [text](const Slot& slot) { return slot.used && slot.text == text; };
    // The text of the last evaluation first: the usual case.
    if (!holds(mSlots[mLastUsed])) {
        std::size_t found = 0;
        while (found < kEntries && !holds(mSlots[found])) {
            ++found;
        }
        if (found == kEntries) {
            // Into the next slot no evaluation holds; none is free only deep in reentry.
            found = mNextReplaced;
            while (mSlots[found].inUse) {
                found = (found + 1) % kEntries;
                if (found == mNextReplaced) {
                    return {};
                }
            }
            mNextReplaced = (found + 1) % kEntries;
            const FilterTextScan scan = FilterTextScan::of(text);
            std::unique_ptr<CompiledFilter> filter =
                scan.sevenBitAscii
                    ? std::make_unique<CompiledFilter>(text.substr(0, scan.firstZero))
                    : nullptr;
            std::string key(text);
            Slot& slot = mSlots[found];
            slot.used = true;
            slot.text = std::move(key);
            slot.filter = std::move(filter);
        }
        mLastUsed = found;
    }
    Slot& slot = mSlots[mLastUsed];
    if (slot.inUse) {
        return {};
    }
    return Lease(slot);
}
