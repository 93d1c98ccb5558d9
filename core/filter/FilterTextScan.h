#pragma once

#include <cstddef>
#include <string_view>

namespace filter {

// What evaluating a filter text for a record needs to know first, found in one pass eight bytes
// at a time: whether every byte is 7-bit ASCII, and where the first zero byte is (the text is
// read as a zero-terminated text would be: up to it).
struct FilterTextScan {
    bool sevenBitAscii = true;
    std::size_t firstZero = std::string_view::npos;

    static FilterTextScan of(std::string_view text);
};

} // namespace filter
