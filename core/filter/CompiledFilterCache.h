#pragma once

#include "core/filter/CompiledFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace filter {

// The last few filter texts evaluated for records on one thread, as evaluateFilterForRecord
// is given them (the client evaluates each channel's and topic's filter for record after
// record): whether each is 7-bit ASCII, where its first zero byte is, and, once it keeps
// coming back, its compiled form. Compiling costs about two readings of a text, so a text is
// compiled on its kCompiledFrom-th evaluation in the cache: texts evaluated only once or
// twice cost no more than reading them. Bounded: at most kEntries texts of at most
// kMaxTextSize bytes each; longer texts are checked and read every time.
class CompiledFilterCache {
    struct Slot {
        bool used = false;
        bool inUse = false;
        bool sevenBitAscii = false;
        std::uint8_t evaluations = 0; // up to kCompiledFrom
        std::size_t firstZero = 0;
        std::string text;
        std::unique_ptr<CompiledFilter> filter;
    };

public:
    static constexpr std::size_t kEntries = 8;
    static constexpr std::size_t kMaxTextSize = 512;
    static constexpr std::uint8_t kCompiledFrom = 3;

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
        bool sevenBitAscii() const { return mSlot->sevenBitAscii; }
        // The text's part up to its first zero byte, which is what is evaluated.
        std::string_view evaluated(std::string_view text) const {
            return text.substr(0, mSlot->firstZero);
        }
        // Null until the text has come back often enough.
        CompiledFilter* compiled() const { return mSlot->filter.get(); }

    private:
        friend class CompiledFilterCache;
        explicit Lease(Slot& slot) : mSlot(&slot) { slot.inUse = true; }

        Slot* mSlot = nullptr;
    };

    static CompiledFilterCache& forThisThread();

    // The text's entry, made now when the cache does not hold it (and compiled now when this
    // is its kCompiledFrom-th evaluation); an empty lease for a text longer than kMaxTextSize,
    // and while the text's entry is out on an evaluation further up this thread's stack.
    Lease lease(std::string_view text);

private:
    std::array<Slot, kEntries> mSlots;
    std::size_t mLastUsed = 0;
    std::size_t mNextReplaced = 0;
};

} // namespace filter
