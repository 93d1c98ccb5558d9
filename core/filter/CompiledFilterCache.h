#pragma once

#include "core/filter/CompiledFilter.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

// The compiled forms of the last few filter texts evaluated on one thread: the client
// evaluates each channel's and topic's filter for record after record. Bounded: at most
// kEntries texts, each of at most kMaxTextSize bytes (longer ones are read every time).
class CompiledFilterCache {
public:
    static constexpr std::size_t kEntries = 8;
    static constexpr std::size_t kMaxTextSize = 512;

    // One compiled filter out for one run, back in the cache when the lease goes.
    class Lease {
    public:
        Lease() = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (mInUse != nullptr) {
                *mInUse = false;
            }
        }

        explicit operator bool() const { return mFilter != nullptr; }
        CompiledFilter& operator*() const { return *mFilter; }

    private:
        friend class CompiledFilterCache;
        Lease(CompiledFilter* filter, bool* inUse) : mFilter(filter), mInUse(inUse) {
            *mInUse = true;
        }

        CompiledFilter* mFilter = nullptr;
        bool* mInUse = nullptr;
    };

    static CompiledFilterCache& forThisThread();

    // The compiled form of the text, compiled now when the cache does not hold it; an empty
    // lease for a text longer than kMaxTextSize, and while the text's compiled form is out on
    // a run further up this thread's stack.
    Lease lease(std::string_view text);

private:
    struct Slot {
        std::unique_ptr<CompiledFilter> filter;
        bool inUse = false;
    };

    std::array<Slot, kEntries> mSlots;
    std::size_t mLastUsed = 0;
    std::size_t mNextReplaced = 0;
};
