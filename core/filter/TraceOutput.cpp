#include "core/filter/TraceOutput.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

thread_local TraceOutput::Batch* tOpenBatch = nullptr;

// Whether some byte of the word is zero (exactly: the lowest set bit marks the first one).
template <typename Word>
bool hasZeroByte(Word word) {
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word kHighBits = static_cast<Word>(0x8080808080808080ULL);
    return ((word - kOnes) & ~word & kHighBits) != 0;
}

template <typename Word>
bool copyWord(char* out, const char* in) {
    Word word;
    std::memcpy(&word, in, sizeof word);
    std::memcpy(out, &word, sizeof word);
    return !hasZeroByte(word);
}

// Copies text up to its first zero byte to out, which has room for all of it, and answers how
// many bytes that is. Parts of trace lines are short: words at a time (the last one
// overlapping) cost less than finding the zero byte and copying with two calls.
std::size_t copyUpToZero(char* out, std::string_view text) {
    const char* const in = text.data();
    const std::size_t size = text.size();
    bool whole = true;
    if (size >= 8) {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            whole = copyWord<std::uint64_t>(out + at, in + at) && whole;
        }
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
    if (whole) {
        return size;
    }
    return static_cast<std::size_t>(static_cast<const char*>(std::memchr(in, '\0', size)) - in);
}

// Appends the parts to buffer[used..capacity), each up to its first zero byte; false, with
// used unchanged, when they do not fit.
bool compose(char* buffer, std::size_t capacity, std::size_t& used,
             std::initializer_list<std::string_view> parts) {
    std::size_t at = used;
    for (const std::string_view part : parts) {
        if (part.size() > capacity - at) {
            return false;
        }
        at += copyUpToZero(buffer + at, part);
    }
    used = at;
    return true;
}

} // namespace

void TraceOutput::writeLine(std::FILE* output, std::initializer_list<std::string_view> parts) {
    if (Batch* batch = tOpenBatch) {
        batch->add(output, parts);
        return;
    }
    char buffer[256];
    std::size_t used = 0;
    if (compose(buffer, sizeof buffer, used, parts)) {
        std::fwrite(buffer, 1, used, output);
        return;
    }
    std::string line;
    for (const std::string_view part : parts) {
        line.append(part.substr(0, part.find('\0')));
    }
    std::fwrite(line.data(), 1, line.size(), output);
}

TraceOutput::Batch::Batch() {
    if (tOpenBatch == nullptr && current() != nullptr) {
        tOpenBatch = this;
        mOpen = true;
    }
}

void TraceOutput::Batch::close() {
    if (mOpen) {
        tOpenBatch = nullptr;
        mOpen = false;
        flush();
    }
}

void TraceOutput::Batch::add(std::FILE* output, std::initializer_list<std::string_view> parts) {
    if (output != mOutput) {
        flush();
        mOutput = output;
    }
    if (compose(mLines, sizeof mLines, mUsed, parts)) {
        return;
    }
    flush();
    if (!compose(mLines, sizeof mLines, mUsed, parts)) {
        tOpenBatch = nullptr; // a line longer than the batch goes out on its own
        writeLine(output, parts);
        tOpenBatch = this;
    }
}

void TraceOutput::Batch::flush() {
    if (mUsed != 0) {
        std::fwrite(mLines, 1, mUsed, mOutput);
        mUsed = 0;
    }
}
