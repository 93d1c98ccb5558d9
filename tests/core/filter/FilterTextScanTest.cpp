#include "core/filter/FilterTextScan.h"

#include <gtest/gtest.h>

#include <string>

using namespace filter;

namespace {

// Against a byte-by-byte reading, for texts of every length up to past two words and back,
// with a byte above 0x7F or a zero byte (or both) at every place.
TEST(FilterTextScan, FindsWhatReadingByteByByteFinds) {
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t high = 0; high <= size; ++high) {
            for (std::size_t zero = 0; zero <= size; zero += (size > 12 ? 5 : 1)) {
                std::string text(size, 'a');
                if (high < size) {
                    text[high] = static_cast<char>(0x80 + high % 0x80);
                }
                if (zero < size) {
                    text[zero] = '\0';
                }
                bool sevenBit = true;
                for (const char c : text) {
                    sevenBit = sevenBit && static_cast<unsigned char>(c) < 0x80;
                }
                const FilterTextScan scan = FilterTextScan::of(text);
                EXPECT_EQ(scan.sevenBitAscii, sevenBit) << size << " " << high << " " << zero;
                EXPECT_EQ(scan.firstZero, text.find('\0')) << size << " " << high << " " << zero;
            }
        }
    }
}

} // namespace
