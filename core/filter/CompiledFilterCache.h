#pragma once

#include "core/filter/CompiledFilter.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The last few filter texts evaluated for records on one thread, as evaluateFilterForRecord
// is given them (the client evaluates each channel's and topic's filter for record after
// record): whether each is 7-bit ASCII and, if it is, the compiled form of its part up to its
// first zero byte. Bounded: at most kEntries texts of at most kMaxTextSize bytes each; longer
// texts are read every time.
class CompiledFilterCache {
    struct Slot {
        bool used = false;
        bool inUse = false;
        std::string text;
        std::unique_ptr<CompiledFilter> filter; // null when the text is not 7-bit ASCII
    };

public:
    static constexpr std::size_t kEntries = 8;
    static constexpr std::size_t kMaxTextSize = 512;

    // One cached text out for one evaluation, back in the cache when the lease goes.
    class Lease {
    public:
        Lease() = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (mSlot != nullptr) {
                mSlot->inUse = false;
            }
        }

        explicit operator bool() const { return mSlot != nullptr; }
        bool sevenBitAscii() const { return mSlot->filter != nullptr; }
        // Only for a 7-bit ASCII text.
        CompiledFilter& filter() const { return *mSlot->filter; }

    private:
        friend class CompiledFilterCache;
        explicit Lease(Slot& slot) : mSlot(&slot) { slot.inUse = true; }

        Slot* mSlot = nullptr;
    };

    static CompiledFilterCache& forThisThread();

    // The text's entry, made now when the cache does not hold it; an empty lease for a text
    // longer than kMaxTextSize, and while the text's entry is out on an evaluation further up
    // this thread's stack.
    Lease lease(std::string_view text);

private:
    std::array<Slot, kEntries> mSlots;
    std::size_t mLastUsed = 0;
    std::size_t mNextReplaced = 0;
};
