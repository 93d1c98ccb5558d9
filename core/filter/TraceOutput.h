#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string_view>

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

    // Writes the parts as one line; each part ends at its first zero byte, as a C string would.
    static void write(std::initializer_list<std::string_view> parts) {
        if (std::FILE* output = current()) {
            writeLine(output, parts);
        }
    }

    // While one is open on a thread, the lines written on that thread are collected and go
    // out together, in order, when it closes (or fills up): for a stretch of code that writes
    // nothing else, such as making a Parser and adding its functions. Opens only when lines
    // are written at all and no other is open on the thread.
    class Batch {
    public:
        Batch();
        ~Batch() { close(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Writes what was collected and stops collecting.
        void close();

    private:
        friend class TraceOutput;

        void add(std::FILE* output, std::initializer_list<std::string_view> parts);
        void flush();

        bool mOpen = false;
        std::FILE* mOutput = nullptr;
        std::size_t mUsed = 0;
        char mLines[512];
    };

private:
    static void writeLine(std::FILE* output, std::initializer_list<std::string_view> parts);

    static inline std::atomic<bool> sToStandardOutput{true};
    static inline std::atomic<std::FILE*> sOutput{nullptr};
};
