#include "core/filter/FilterTextScan.h"

#include <cstdint>
#include <cstring>

namespace filter {

FilterTextScan FilterTextScan::of(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    // Every byte ORed together, and for each word a mark in the high bit of some byte
    // exactly when the word has a zero byte, ORed together.
    std::uint64_t seen = 0;
    std::uint64_t zeros = 0;
    const auto scanWord = [&](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        seen |= word;
        zeros |= (word - kOnes) & ~word;
    };
    const char* const end = text.data() + text.size();
    if (text.size() >= sizeof(std::uint64_t)) {
        const char* at = text.data();
        for (; end - at >= 16; at += 16) {
            scanWord(at);
            scanWord(at + 8);
        }
        if (end - at > 8) {
            scanWord(at);
        }
        if (at != end) {
            scanWord(end - 8); // the last bytes, overlapping
        }
    } else {
        for (const char c : text) {
            seen |= static_cast<unsigned char>(c);
            zeros |= c == '\0' ? kHighBits : 0;
        }
    }
    FilterTextScan scan;
    scan.sevenBitAscii = (seen & kHighBits) == 0;
    if ((zeros & kHighBits) != 0) {
        scan.firstZero = text.find('\0');
    }
    return scan;
}

} // namespace filter
