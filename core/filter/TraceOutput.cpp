/*
 * Assembles trace lines in a stack buffer or in the open batch, so that a line is never written in
 * pieces. write() adds up the part sizes as an upper bound, gets space from room(), has put()
 * append each part and lets commit() write the line or leave it in the batch. Lines that fit
 * neither place go through writeLong().
 */
#include "core/filter/TraceOutput.h"

#include <string>

namespace filter {

namespace {

// Copies first and then tells whether the word was free of zero bytes. A byte 0x00 minus 0x01
// borrows and sets its high bit, which ~word lets through; a byte 0x80 has its high bit masked out
// by ~word.
template <typename Word>
bool copyWord(char* out, const char* in) {
    Word word;
    std::memcpy(&word, in, sizeof word);
    std::memcpy(out, &word, sizeof word);
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word kHighBits = static_cast<Word>(0x8080808080808080ULL);
    return ((word - kOnes) & ~word & kHighBits) == 0;
}

// Needs a text that holds a zero byte, since a null result from memchr would make the subtraction
// meaningless.
std::size_t sizeUpToZero(std::string_view text) {
    const void* const zero = std::memchr(text.data(), '\0', text.size());
    return static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
}

} // namespace

// The texts of trace lines are short: words at a time (the last one overlapping) cost less
// than finding the zero byte and copying with two calls.
std::size_t TraceOutput::copyUpToZero(char* out, std::string_view text) {
    const char* const in = text.data();
    const std::size_t size = text.size();
    bool whole = true;
    if (size >= 8) {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            whole = copyWord<std::uint64_t>(out + at, in + at) && whole;
        }
        // For 13 bytes the loop copies 0 to 7 and this word copies 5 to 12.
        if (at != size) {
            whole = copyWord<std::uint64_t>(out + size - 8, in + size - 8) && whole;
        }
    } else if (size >= 4) {
        whole = copyWord<std::uint32_t>(out, in) &&
                copyWord<std::uint32_t>(out + size - 4, in + size - 4);
    } else {
        for (std::size_t at = 0; at < size; ++at) {
            out[at] = in[at];
            whole = whole && in[at] != '\0';
        }
    }
    return whole ? size : sizeUpToZero(text);
}

void TraceOutput::write(std::initializer_list<std::string_view> parts) {
    std::FILE* const output = current();
    if (output == nullptr) {
        return;
    }
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    char buffer[256];
    char* const start = room(output, size, buffer, sizeof buffer);
    if (start == nullptr) {
        writeLong(output, parts);
        return;
    }
    char* end = start;
    for (const std::string_view part : parts) {
        end = put(end, part);
    }
    commit(output, start, end, buffer);
}

void TraceOutput::writeLong(std::FILE* output, std::initializer_list<std::string_view> parts) {
    std::string line;
    for (const std::string_view part : parts) {
        line.append(part.substr(0, part.find('\0')));
    }
    // room() has already flushed an open batch, so this line keeps its place in the order.
    std::fwrite(line.data(), 1, line.size(), output);
}

void TraceOutput::Batch::flush() {
    if (mUsed != 0) {
        std::fwrite(mLines, 1, mUsed, mOutput);
        mUsed = 0;
    }
}

} // namespace filter
