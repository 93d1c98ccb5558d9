#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// Base64 with the standard alphabet of RFC 4648 ("A"-"Z", "a"-"z", "0"-"9", "+", "/") and "="
// padding, on byte buffers. Every routine is told the size of its output buffer and writes
// nothing past it. Sizes are limited to 32 bits, as the usage-log files are.

// Why a text does not decode.
enum class Base64Error {
    None,
    MissingBuffer,  // no input or output buffer
    BufferTooSmall, // the output buffer cannot hold the result and its zero byte
    TooLong,        // a size beyond 32 bits
    BadCharacter,   // a character outside the alphabet
    BadPadding,     // "=" before the end, where the length allows none, too many or too few
                    // of them, or a last group of a single character
};

// Buffer size for the encoded text of length input bytes: ceil(8n/6) rounded down to a multiple
// of 4, plus 5 (room for padding and the zero byte); 0 when that exceeds 4294967295.
std::size_t EncodeBase64Length(std::size_t length);

// Encodes length bytes into output (4 characters per 3 bytes, "=" padding, then a zero byte).
// Answers the number of characters written, without the zero byte; 0 when a buffer is missing,
// the input is longer than 32 bits allow, or outputSize is less than the text and its zero byte.
std::size_t EncodeBase64(const std::uint8_t* input, std::size_t length, char* output,
                         std::size_t outputSize);

// Buffer size for the bytes decoded from length characters: ceil(6n/8) + 1; 0 when that
// exceeds 4294967295.
std::size_t DecodeBase64Length(std::size_t length);

// Decodes length characters into output, followed by a zero byte. The text is the alphabet's
// characters, then at most the padding that completes the last group of four ("==" after two
// characters, "=" after three); a text without padding is read to its end. Any other character,
// "=" anywhere else, or a last group of one character makes it fail. Answers the number of
// bytes decoded; 0 on failure, with the reason in error when given (Base64Error::None for an
// empty text).
std::size_t DecodeBase64(const char* input, std::size_t length, std::uint8_t* output,
                         std::size_t outputSize, Base64Error* error = nullptr);

// The same on owned buffers. encodeBase64 answers an empty text for input beyond 32 bits.
std::string encodeBase64(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text,
                                                      Base64Error* error = nullptr);

// A short description of an error for log lines.
std::string_view describeBase64Error(Base64Error error);

} // namespace navigator
