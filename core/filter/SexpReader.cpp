/*
 * Builds the text of an atom that holds escapes, taking over from next() at the first backslash
 * and alternating single special bytes with whole runs of plain ones.
 */
#include "core/filter/SexpReader.h"

#include "core/filter/ParserError.h"

namespace filter {

void SexpReader::readEscapedRest(bool quoted, std::string& scratch) {
    const char terminator = quoted ? '"' : ' ';
    for (;;) {
        if (mNext == mEnd) {
            // An unterminated atom keeps the text gathered so far; store() turns this state into a
            // read past the end on the stream.
            mState = State::ReadPastEnd;
            return;
        }
        const char c = *mNext++;
        if (c == terminator) {
            return;
        }
        // Only a plain space is consumed as a bare word's terminator. A tab or ")" is left unread,
        // so that ")" still comes out as its own token.
        if (!quoted && (isSpace(c) || c == ')')) {
            --mNext; // put back: the next token starts with it
            return;
        }
        if (c == '\\') {
            if (mNext == mEnd) {
                mState = State::ReadPastEnd;
                throw ParserError("Invalid escape");
            }
            const char escaped = *mNext++;
            switch (escaped) {
            case '"':
            case '\\':
                scratch.push_back(escaped);
                break;
            case 'n':
                scratch.push_back('\n');
                break;
            case 't':
                scratch.push_back('\t');
                break;
            default:
                throw ParserError(std::string("Invalid escape \\") + escaped);
            }
        } else {
            scratch.push_back(c);
        }
        const char* const run = plainRun(mNext, quoted);
        scratch.append(mNext, run);
        mNext = run;
    }
}

} // namespace filter
