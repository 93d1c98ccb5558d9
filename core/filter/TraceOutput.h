#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace filter {

// The trace lines of the filter language ("Added function ...", "sexp_header Returning ..."):
// where they go, for the whole process (standard output unless set; nullptr silences them),
// and how they are written: each line in one write, so that the stream is locked once and
// lines from threads never interleave.
class TraceOutput {
public:
    static void set(std::FILE* output) {
        sOutput.store(output, std::memory_order_relaxed);
        sToStandardOutput.store(false, std::memory_order_release);
    }
    static std::FILE* current() {
        return sToStandardOutput.load(std::memory_order_acquire)
                   ? stdout
                   : sOutput.load(std::memory_order_relaxed);
    }

    // Writes one line made of the parts: string literals (which hold no zero byte) as they
    // are, other texts up to their first zero byte, as C strings would end.
    template <typename... Parts>
    static void writeLine(const Parts&... parts) {
        if (std::FILE* const output = current()) {
            writeLineTo(output, parts...);
        }
    }

    // The same for parts known only when running; each ends at its first zero byte.
    static void write(std::initializer_list<std::string_view> parts);

    // While one is open on a thread, the lines written on that thread are collected and go
    // out together, in order, when it closes (or fills up): for a stretch of code that writes
    // nothing else, such as making a Parser and adding its functions. Opens only when lines
    // are written at all and no other is open on the thread.
    class Batch {
    public:
        Batch() {
            if (sOpenBatch == nullptr && current() != nullptr) {
                sOpenBatch = this;
                mOpen = true;
            }
        }
        ~Batch() { close(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Writes what was collected and stops collecting.
        void close() {
            if (mOpen) {
                sOpenBatch = nullptr;
                mOpen = false;
                flush();
            }
        }

    private:
        friend class TraceOutput;

        void flush();

        bool mOpen = false;
        std::FILE* mOutput = nullptr;
        std::size_t mUsed = 0;
        char mLines[512];
    };

private:
    template <typename... Parts>
    static void writeLineTo(std::FILE* output, const Parts&... parts) {
        char buffer[256];
        char* const start = room(output, (sizeOf(parts) + ...), buffer, sizeof buffer);
        if (start == nullptr) {
            writeLong(output, {std::string_view(parts)...});
            return;
        }
        char* end = start;
        ((end = put(end, parts)), ...);
        commit(output, start, end, buffer);
    }

    template <std::size_t N>
    static constexpr std::size_t sizeOf(const char (&)[N]) {
        return N - 1;
    }
    static std::size_t sizeOf(std::string_view text) { return text.size(); }

    template <std::size_t N>
    static char* put(char* out, const char (&literal)[N]) {
        std::memcpy(out, literal, N - 1);
        return out + N - 1;
    }
    // Texts of up to eight bytes are copied here, in at most two words.
    static char* put(char* out, std::string_view text) {
        const std::size_t size = text.size();
        if (size >= 4 && size <= 8) {
            std::uint32_t head = 0;
            std::uint32_t tail = 0;
            std::memcpy(&head, text.data(), sizeof head);
            std::memcpy(&tail, text.data() + size - 4, sizeof tail);
            if (!hasZeroByte(head) && !hasZeroByte(tail)) {
                std::memcpy(out, &head, sizeof head);
                std::memcpy(out + size - 4, &tail, sizeof tail);
                return out + size;
            }
        } else if (size < 4) {
            // Bytes 0, size / 2 and size - 1 are together every byte of the text.
            if (size == 0) {
                return out;
            }
            const char first = text[0];
            const char middle = text[size / 2];
            const char last = text[size - 1];
            if (first != '\0' && middle != '\0' && last != '\0') {
                out[0] = first;
                out[size / 2] = middle;
                out[size - 1] = last;
                return out + size;
            }
        }
        return out + copyUpToZero(out, text);
    }
    static bool hasZeroByte(std::uint32_t word) {
        return ((word - 0x01010101U) & ~word & 0x80808080U) != 0;
    }
    static std::size_t copyUpToZero(char* out, std::string_view text);

    // Where a line of at most size bytes is put together: at the end of the open batch (written
    // out first when it has not that much room left), else in the buffer; null when neither
    // can hold it.
    static char* room(std::FILE* output, std::size_t size, char* buffer, std::size_t capacity) {
        if (Batch* const batch = sOpenBatch) {
            if (batch->mOutput != output || size > sizeof batch->mLines - batch->mUsed) {
                batch->flush();
                batch->mOutput = output;
            }
            return size <= sizeof batch->mLines ? batch->mLines + batch->mUsed : nullptr;
        }
        return size <= capacity ? buffer : nullptr;
    }
    static void commit(std::FILE* output, const char* start, const char* end, const char* buffer) {
        if (start == buffer) {
            std::fwrite(start, 1, static_cast<std::size_t>(end - start), output);
        } else {
            sOpenBatch->mUsed = static_cast<std::size_t>(end - sOpenBatch->mLines);
        }
    }
    static void writeLong(std::FILE* output, std::initializer_list<std::string_view> parts);

    static inline std::atomic<bool> sToStandardOutput{true};
    static inline std::atomic<std::FILE*> sOutput{nullptr};
    static inline thread_local Batch* sOpenBatch = nullptr;
};

} // namespace filter
