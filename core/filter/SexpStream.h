#pragma once

#include <cstddef>
#include <string_view>

namespace filter {

// A byte stream over text that the caller keeps alive, with the reading semantics the
// tokenizer relies on from an input stream: get() past the end sets both the end and the
// failed state, peek() at the end sets only the end state, putback() clears the end state
// and steps back over the byte just read. Far cheaper to make than a string stream.
class SexpStream {
public:
    static constexpr int kEof = -1;

    SexpStream() = default;
    explicit SexpStream(std::string_view text) : mText(text) {}

    // The next byte as 0..255, or kEof (setting end and failed state).
    int get() {
        if (mFail) {
            return kEof;
        }
        if (mPos >= mText.size()) {
            mEof = true;
            mFail = true;
            return kEof;
        }
        return static_cast<unsigned char>(mText[mPos++]);
    }

    // The next byte without consuming it, or kEof (setting the end state).
    int peek() {
        if (mFail) {
            return kEof;
        }
        if (mPos >= mText.size()) {
            mEof = true;
            return kEof;
        }
        return static_cast<unsigned char>(mText[mPos]);
    }

    // Steps back over the last byte read, which must be c; fails the stream otherwise.
    SexpStream& putback(char c);

    // The bytes not yet read (none once failed), for scanning ahead; skip() then consumes a
    // prefix of them.
    std::string_view remaining() const {
        return mFail ? std::string_view()
                     : std::string_view(mText.data() + mPos, mText.size() - mPos);
    }
    void skip(std::size_t count) { mPos += count; }

    bool eof() const { return mEof; }
    bool fail() const { return mFail; }
    bool good() const { return !mEof && !mFail; }
    std::size_t position() const { return mPos; }

private:
    std::string_view mText;
    std::size_t mPos = 0;
    bool mEof = false;
    bool mFail = false;
};

} // namespace filter
