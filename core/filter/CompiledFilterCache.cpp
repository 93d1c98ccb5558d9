/*
 * Lends out one thread's cached filter texts, each for a single evaluation. A hit counts the
 * evaluation and may compile the text; a miss scans the text and overwrites a slot, taking the
 * slots in rotation. The lease marks its slot inUse until it is destroyed, so a slot that is out
 * is neither lent again nor overwritten.
 */
#include "core/filter/CompiledFilterCache.h"

#include "core/filter/FilterTextScan.h"

namespace filter {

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
                // Back at the starting slot, so all the slots are out on evaluations; the caller
                // gets an empty lease.
                if (found == mNextReplaced) {
                    return {};
                }
            }
            mNextReplaced = (found + 1) % kEntries;
            const FilterTextScan scan = FilterTextScan::of(text);
            Slot& slot = mSlots[found];
            slot.used = false; // until the slot is whole again
            slot.filter.reset();
            slot.text.assign(text);
            slot.sevenBitAscii = scan.sevenBitAscii;
            slot.firstZero = scan.firstZero;
            slot.evaluations = 1;
            slot.used = true;
            mLastUsed = found;
            return Lease(slot);
        }
        mLastUsed = found;
    }
    Slot& slot = mSlots[mLastUsed];
    if (slot.inUse) {
        return {};
    }
    // The miss that filled the slot counted 1, so the second lease makes it 2 and the third makes
    // it 3 and compiles. If compiling throws, the count stays at 3 and the next lease tries again.
    if (slot.filter == nullptr && slot.sevenBitAscii) {
        if (slot.evaluations < kCompiledFrom) {
            ++slot.evaluations;
        }
        if (slot.evaluations == kCompiledFrom) {
            slot.filter = std::make_unique<CompiledFilter>(text.substr(0, slot.firstZero));
        }
    }
    return Lease(slot);
}

} // namespace filter
