#pragma once

#include "core/filter/SexpStream.h"
#include "core/filter/SexpToken.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace filter {

// The tokenizer of the filter language over a SexpStream. It reads through a pointer pair
// instead of byte by byte, and hands the stream the position and the end state that reading
// byte by byte would have left: reaching the end while skipping white space is a peek at the
// end (end state), running into the end inside an atom a read past it (end and failed state).
// The stream is brought up to date by store() and when the reader goes, also when an error
// leaves; load() reads on from wherever the stream then is.
class SexpReader {
public:
    explicit SexpReader(SexpStream& in) : mIn(in) { load(); }
    ~SexpReader() { store(); }
    SexpReader(const SexpReader&) = delete;
    SexpReader& operator=(const SexpReader&) = delete;

    void store() {
        mIn.skip(static_cast<std::size_t>(mNext - mBegin));
        mBegin = mNext;
        if (mState == State::ReadPastEnd) {
            mIn.get();
        } else if (mState == State::SawEnd) {
            mIn.peek();
        }
        mState = State::Reading;
    }
    void load() {
        const std::string_view rest = mIn.remaining();
        mBegin = rest.data();
        mNext = mBegin;
        mEnd = mBegin + rest.size();
    }

    // Reads one token. An atom's text is left in text: a view into the input when the atom
    // holds no escape, else a view of scratch, where the resolved text was built. Raises
    // ParserError on an invalid escape. Inlined: it runs once per token.
    [[gnu::always_inline]] TokenType next(std::string_view& text, std::string& scratch) {
        const char* p = mNext;
        while (p != mEnd && isSpace(*p)) {
            ++p;
        }
        if (p == mEnd) {
            mNext = p;
            if (mState == State::Reading) {
                mState = State::SawEnd;
            }
            return TokenType::END_OF_INPUT;
        }
        const char first = *p;
        if (first == '(' || first == ')') {
            mNext = p + 1;
            return first == '(' ? TokenType::OPEN_PAREN : TokenType::CLOSE_PAREN;
        }
        const bool quoted = first == '"';
        // The first byte of a bare word is taken literally, even a backslash.
        const char* const begin = quoted ? p + 1 : p;
        const char* const stop = plainRun(p + 1, quoted);
        text = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        if (stop == mEnd) {
            mNext = stop;
            mState = State::ReadPastEnd; // reading on meets the end
            return TokenType::ATOM;
        }
        if (*stop == (quoted ? '"' : ' ')) {
            mNext = stop + 1; // the terminator is consumed
            return TokenType::ATOM;
        }
        mNext = stop;
        if (*stop != '\\') {
            return TokenType::ATOM; // white space or ")" after a bare word starts the next token
        }
        scratch.assign(text);
        readEscapedRest(quoted, scratch);
        text = scratch;
        return TokenType::ATOM;
    }

private:
    enum class State : std::uint8_t { Reading, SawEnd, ReadPastEnd };

    // Byte classes, one table lookup each: white space (only these six, whatever the locale),
    // the bytes that end a run of plain bytes in a bare word (white space, ")" and the
    // backslash) and in a quoted string (the double quote and the backslash).
    enum ByteClass : std::uint8_t { kSpace = 1, kBareStop = 2, kQuotedStop = 4 };
    static constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
        std::array<std::uint8_t, 256> classes{};
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
            classes[static_cast<unsigned char>(c)] = kSpace | kBareStop;
        }
        classes[static_cast<unsigned char>(')')] = kBareStop;
        classes[static_cast<unsigned char>('\\')] = kBareStop | kQuotedStop;
        classes[static_cast<unsigned char>('"')] = kQuotedStop;
        return classes;
    }();

    static bool isSpace(char c) {
        return (kByteClasses[static_cast<unsigned char>(c)] & kSpace) != 0;
    }
    const char* plainRun(const char* from, bool quoted) const {
        const std::uint8_t stops = quoted ? kQuotedStop : kBareStop;
        while (from != mEnd && (kByteClasses[static_cast<unsigned char>(*from)] & stops) == 0) {
            ++from;
        }
        return from;
    }
    // The rest of an atom that holds escapes, from the backslash on, read into scratch.
    void readEscapedRest(bool quoted, std::string& scratch);

    SexpStream& mIn;
    const char* mBegin = nullptr;
    const char* mNext = nullptr;
    const char* mEnd = nullptr;
    State mState = State::Reading;
};

} // namespace filter
