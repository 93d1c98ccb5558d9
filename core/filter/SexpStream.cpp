/*
 * Undoes one read; a refused step keeps the position but still clears the end state.
 */
#include "core/filter/SexpStream.h"

namespace filter {

SexpStream& SexpStream::putback(char c) {
    mEof = false;
    if (mFail || mPos == 0 || mText[mPos - 1] != c) {
        mFail = true;
    } else {
        --mPos;
    }
    return *this;
}

} // namespace filter
