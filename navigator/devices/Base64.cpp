/*
 * Converts bytes to Base64 text and back, through routines on caller buffers and wrappers that own
 * theirs. A wrapper asks the matching length routine for a buffer size, where 0 means the input is
 * too long, then runs the buffer routine and cuts the result to the count it returns. That count
 * is also 0 for empty input, so only the error value tells a failed decoding from an empty one.
 * Decoding checks length, padding and buffer size before it writes anything, and checks characters
 * while it converts.
 */
#include "navigator/devices/Base64.h"

#include <array>
#include <limits>

namespace navigator {

namespace {

// Held in 64 bits so that a computed size past the limit can still be compared before it is
// narrowed to std::size_t.
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
// Valid values end at 63, so among the table's entries only this mark has bit 7 set; the decoder
// relies on that when it tests with 0x80.
constexpr std::uint8_t kInvalid = 0xFF;

// Character -> 6-bit value, kInvalid for everything outside the alphabet (including "=").
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

// Exact sizes, with the zero byte.
constexpr std::uint64_t encodedSize(std::uint64_t length) {
    // Adding 2 before dividing rounds up to whole groups: 4 bytes give 6 / 3 * 4 + 1 = 9, two
    // groups and the zero byte.
    return (length + 2) / 3 * 4 + 1;
}

// Returning 0 lets a caller record the reason and leave in one statement; a null error pointer
// just drops the reason.
std::size_t failWith(Base64Error* error, Base64Error reason) {
    if (error) {
        *error = reason;
    }
    return 0;
}

// The reason a text of the given data part (padding removed) fails a length or padding check:
// a character outside the alphabet counts first, as it is the plainer fault.
Base64Error firstFault(const std::uint8_t* data, std::size_t length, Base64Error otherwise) {
    for (std::size_t i = 0; i < length; ++i) {
        if (kDecodeTable[data[i]] == kInvalid) {
            return data[i] == kPad ? Base64Error::BadPadding : Base64Error::BadCharacter;
        }
    }
    return otherwise;
}

} // namespace

std::size_t EncodeBase64Length(std::size_t length) {
    if (length > kMaxSize) {
        return 0;
    }
    const std::uint64_t n = length;
    // The result is never below encodedSize: 4 bytes give 6 characters, then 4 + 5 = 9, which is
    // exact. Whole groups get 4 to spare, as 3 bytes give 4 characters and a size of 9 where 5
    // would do.
    const std::uint64_t characters = (8 * n + 5) / 6; // ceil(8n / 6)
    const std::uint64_t size = characters / 4 * 4 + 5;
    return size > kMaxSize ? 0 : static_cast<std::size_t>(size);
}

std::size_t EncodeBase64(const std::uint8_t* input, std::size_t length, char* output,
                         std::size_t outputSize) {
    // A null input is accepted with length 0, which is what an empty string_view may hand over;
    // the output then holds just the zero byte.
    if (!output || (!input && length > 0) || length > kMaxSize ||
        outputSize < encodedSize(length)) {
        return 0;
    }
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (std::uint32_t{input[i]} << 16) |
                                (std::uint32_t{input[i + 1]} << 8) | std::uint32_t{input[i + 2]};
        // v has 24 bits, so the top shift leaves 6 bits and needs no mask, unlike the three below.
        output[o] = kAlphabet[v >> 18];
        output[o + 1] = kAlphabet[(v >> 12) & 0x3F];
        output[o + 2] = kAlphabet[(v >> 6) & 0x3F];
        output[o + 3] = kAlphabet[v & 0x3F];
        o += 4;
    }
    // One or two bytes can remain, and the absent ones count as zero bits. The single byte 0x41
    // gives v = 0x410000, whose first two 6-bit values are both 16, so the text is "QQ==".
    const std::size_t left = length - i;
    if (left > 0) {
        std::uint32_t v = std::uint32_t{input[i]} << 16;
        if (left == 2) {
            v |= std::uint32_t{input[i + 1]} << 8;
        }
        output[o] = kAlphabet[v >> 18];
        output[o + 1] = kAlphabet[(v >> 12) & 0x3F];
        output[o + 2] = left == 2 ? kAlphabet[(v >> 6) & 0x3F] : kPad;
        output[o + 3] = kPad;
        o += 4;
    }
    output[o] = '\0';
    return o;
}

std::size_t DecodeBase64Length(std::size_t length) {
    if (length > kMaxSize) {
        return 0;
    }
    // Padding characters are counted as data here, so the size is an upper bound: "QQ==" asks for
    // 4 bytes although 1 byte and the zero byte are stored.
    const std::uint64_t size = (6 * std::uint64_t{length} + 7) / 8 + 1; // ceil(6n / 8) + 1
    return size > kMaxSize ? 0 : static_cast<std::size_t>(size);
}

std::size_t DecodeBase64(const char* input, std::size_t length, std::uint8_t* output,
                         std::size_t outputSize, Base64Error* error) {
    if (error) {
        *error = Base64Error::None;
    }
    if (!output || (!input && length > 0)) {
        return failWith(error, Base64Error::MissingBuffer);
    }
    if (length > kMaxSize) {
        return failWith(error, Base64Error::TooLong);
    }
    const auto* in = reinterpret_cast<const std::uint8_t*>(input);

    // Padding is only ever the last one or two characters of the last group of four.
    std::size_t padding = 0;
    // Counting stops at 3, which is enough to refuse the text because no case below accepts more
    // than two.
    while (padding < length && padding < 3 && in[length - 1 - padding] == kPad) {
        ++padding;
    }
    const std::size_t data = length - padding;
    // A rest of 1 carries only 6 bits, less than a byte. "QQ=" has a rest of 2 with one pad and
    // fails, while "QQ" and "QQ==" both pass.
    const std::size_t rest = data % 4;
    const bool paddingFits =
        padding == 0 || (rest == 2 && padding == 2) || (rest == 3 && padding == 1);
    if (rest == 1 || !paddingFits) {
        return failWith(error, firstFault(in, data, Base64Error::BadPadding));
    }

    // A rest of 2 adds one byte and a rest of 3 adds two, so "QUI=" gives 0 + 3 - 1 = 2. This
    // check precedes the character checks, so a short buffer is reported even when the text also
    // holds a bad character.
    const std::size_t decoded = data / 4 * 3 + (rest == 0 ? 0 : rest - 1);
    if (outputSize < decoded + 1) {
        return failWith(error, Base64Error::BufferTooSmall);
    }

    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 4 <= data; i += 4) {
        const std::uint32_t a = kDecodeTable[in[i]];
        const std::uint32_t b = kDecodeTable[in[i + 1]];
        const std::uint32_t c = kDecodeTable[in[i + 2]];
        const std::uint32_t d = kDecodeTable[in[i + 3]];
        // One test covers all four values, since an invalid one brings bit 7 into the combined
        // value. The failure clears only the first output byte; bytes decoded from earlier groups
        // may remain behind it.
        if ((a | b | c | d) & 0x80) {
            output[0] = 0;
            return failWith(error, firstFault(in + i, 4, Base64Error::BadCharacter));
        }
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        output[o] = static_cast<std::uint8_t>(v >> 16);
        output[o + 1] = static_cast<std::uint8_t>(v >> 8);
        output[o + 2] = static_cast<std::uint8_t>(v);
        o += 3;
    }
    if (rest > 0) {
        const std::uint32_t a = kDecodeTable[in[i]];
        const std::uint32_t b = kDecodeTable[in[i + 1]];
        const std::uint32_t c = rest == 3 ? kDecodeTable[in[i + 2]] : 0;
        if ((a | b | c) & 0x80) {
            output[0] = 0;
            return failWith(error, firstFault(in + i, rest, Base64Error::BadCharacter));
        }
        // Bits that do not fill a byte are dropped, so "QQ==" and "QR==" both decode to 0x41.
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
        output[o++] = static_cast<std::uint8_t>(v >> 16);
        if (rest == 3) {
            output[o++] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    output[o] = 0;
    return o;
}

std::string encodeBase64(std::string_view bytes) {
    const std::size_t size = EncodeBase64Length(bytes.size());
    if (size == 0) {
        return {};
    }
    std::string text(size, '\0');
    const std::size_t written = EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size(), text.data(), text.size());
    // Cuts off the zero byte and the spare room that the length routine may have added.
    text.resize(written);
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, Base64Error* error) {
    const std::size_t size = DecodeBase64Length(text.size());
    if (size == 0) {
        failWith(error, Base64Error::TooLong);
        return std::nullopt;
    }
    // The size is at least 1 even for an empty text, so the decoder gets a real buffer and does
    // not report MissingBuffer.
    std::vector<std::uint8_t> bytes(size);
    // A local reason is needed because the caller may pass no error pointer, and the returned
    // count alone does not show a failure.
    Base64Error reason = Base64Error::None;
    const std::size_t decoded =
        DecodeBase64(text.data(), text.size(), bytes.data(), bytes.size(), &reason);
    if (error) {
        *error = reason;
    }
    if (reason != Base64Error::None) {
        return std::nullopt;
    }
    bytes.resize(decoded);
    return bytes;
}

std::string_view describeBase64Error(Base64Error error) {
    switch (error) {
    case Base64Error::None:
        return "no error";
    case Base64Error::MissingBuffer:
        return "no buffer";
    case Base64Error::BufferTooSmall:
        return "the output buffer is too small";
    case Base64Error::TooLong:
        return "longer than 4294967295 bytes";
    case Base64Error::BadCharacter:
        return "a character outside the Base64 alphabet";
    case Base64Error::BadPadding:
        return "wrong \"=\" padding or length";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "unknown error";
}

} // namespace navigator
