#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace filter {

// A function callable from a filter expression: the evaluated arguments and the context
// given at registration in, the result text out. It may raise ParserError.
using sexp_function = std::string (*)(const std::vector<std::string>& args, void* context);

struct func_call {
    sexp_function function = nullptr;
    void* context = nullptr;
};

// The function table of a Parser: names (exact, case-sensitive) to calls; entering a name again
// replaces its call. The first eight entries live in place, found through a small open-addressing
// index, and their names (a built-in's literal, or the table's own copy) need no allocation
// either, so that a table per record is cheap; further entries and long names go to the heap.
class FunctionTable {
public:
    struct Entry {
        std::uint64_t key = 0;
        const char* name = nullptr;
        std::size_t size = 0;
        func_call call;
    };

    // The entries in place and their index, trivially copyable so that a table of built-ins is
    // made once, at compile time, and copied into every new table.
    struct Inline {
        static constexpr std::size_t kEntries = 8;
        static constexpr std::size_t kSlots = 16; // a power of two, at least twice kEntries

        Entry entries[kEntries]{};
        std::uint8_t slots[kSlots]{}; // 1 + index into entries; 0 is free
        std::size_t count = 0;

        // The slot of the entry with the name, or else the free slot where it would go.
        constexpr std::size_t slotFor(std::uint64_t key, std::string_view name) const {
            std::size_t slot = slotOf(key);
            while (slots[slot] != 0 && !matches(entries[slots[slot] - 1], key, name)) {
                slot = (slot + 1) % kSlots;
            }
            return slot;
        }
        // Enters a name not in the table at its free slot; false when no place is left.
        constexpr bool insert(std::size_t freeSlot, const Entry& entry) {
            if (count == kEntries) {
                return false;
            }
            entries[count] = entry;
            slots[freeSlot] = static_cast<std::uint8_t>(++count);
            return true;
        }
    };

    // The key of a name: its size and all its bytes for a name of up to seven bytes, so that
    // equal keys mean equal names; the marker 0xFF in the top byte and the first seven bytes
    // for a longer one, whose remaining bytes are then compared.
    static constexpr std::uint64_t keyOf(std::string_view name) {
        const std::uint64_t size = name.size();
        if (size == 0) {
            return 0;
        }
        if (size < 4) {
            // Bytes 0, size / 2 and size - 1 are together every byte of the name.
            return size << 56 | byteAt(name, 0) | byteAt(name, size / 2) << 8 |
                   byteAt(name, size - 1) << 16;
        }
        const std::uint64_t head = load32(name.data());
        if (size >= 8) {
            return std::uint64_t{0xFF} << 56 | head | (load32(name.data() + 3) >> 8) << 32;
        }
        // Bytes 4 to size - 1: the last four bytes without those already in head.
        const std::uint64_t tail = load32(name.data() + size - 4);
        return size << 56 | head | (tail >> (8 * (8 - size))) << 32;
    }

    explicit FunctionTable(const Inline& initial) : mInline(initial) {}
    FunctionTable(const FunctionTable&) = delete;
    FunctionTable& operator=(const FunctionTable&) = delete;

    // The call entered under the name, or null; key is keyOf(name).
    const func_call* find(std::string_view name) const { return find(name, keyOf(name)); }
    const func_call* find(std::string_view name, std::uint64_t key) const {
        if (const std::uint8_t index = mInline.slots[mInline.slotFor(key, name)]; index != 0) {
            return &mInline.entries[index - 1].call;
        }
        return mMore.empty() ? nullptr : findMore(key, name);
    }

    void enter(std::string_view name, func_call call);

private:
    static constexpr std::size_t slotOf(std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 60) % Inline::kSlots;
    }
    static constexpr std::uint64_t byteAt(std::string_view text, std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    }
    // Four bytes in little-endian order, whatever the machine's.
    static constexpr std::uint64_t load32(const char* p) {
        if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
            std::uint32_t word = 0;
            std::memcpy(&word, p, sizeof word);
            return word;
        }
        return static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[1])) << 8 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[2])) << 16 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[3])) << 24;
    }
    static constexpr bool matches(const Entry& entry, std::uint64_t key, std::string_view name) {
        return entry.key == key &&
               (name.size() < 8 ||
                (entry.size == name.size() && std::string_view(entry.name, entry.size) == name));
    }

    const func_call* findMore(std::uint64_t key, std::string_view name) const;
    const char* keepName(std::string_view name);
    const char* keepLongName(std::string_view name);

    Inline mInline;
    std::vector<Entry> mMore;
    char mNames[32];
    std::size_t mNamesUsed = 0;
    std::vector<std::unique_ptr<char[]>> mLongNames;
};

} // namespace filter
