/*
 * Tests Base64 at two levels: EncodeBase64 and DecodeBase64 fill a buffer of the caller's and
 * answer a count, while encodeBase64 and decodeBase64 return their own containers. The length
 * routines serve the first pair, giving a size with room for the result and a closing zero byte. A
 * count of 0 is both the refusal and the right answer for empty input, so the tests also look at
 * Base64Error or at guard bytes to tell the two apart.
 */
#include "navigator/devices/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace navigator;

namespace {

// Differs from the zero byte the routines append, so a written slot can be told from an untouched
// one. It is below 0x80 and so compares equal as char and as std::uint8_t.
constexpr char kGuard = '\x5a';

// Gives the same bytes on each run: 7, 158, 53, 204 and so on. As 151 is odd, no value repeats
// within the first 256, and the values above 127 would expose sign extension in the encoder.
std::string bytesOf(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 151 + 7) & 0xFF);
    }
    return bytes;
}

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(Base64Test, RFC4648TestVectors) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // Every character of the alphabet, the last two included.
        {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                     "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                     "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                     48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeBase64(c.bytes), c.text);
        // Starts from a wrong value, so the None expected below must come from the call.
        Base64Error error = Base64Error::BadCharacter;
        const auto decoded = decodeBase64(c.text, &error);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(error, Base64Error::None);
        EXPECT_EQ(asText(*decoded), c.bytes);
    }
}

// Every length mod 3, with buffers of exactly the sizes the length routines give: the text and
// the bytes come back, a zero byte follows each, and nothing is written past the buffer.
TEST(Base64Test, RoundTripsOfEveryLengthFitTheirBuffers) {
    for (std::size_t length = 0; length <= 200; ++length) {
        SCOPED_TRACE(length);
        const std::string bytes = bytesOf(length);
        // Groups of three bytes, rounded up, at four characters each: 4 bytes give (4 + 2) / 3 * 4
        // = 8.
        const std::size_t textLength = (length + 2) / 3 * 4;

        const std::size_t encodeSize = EncodeBase64Length(length);
        // A lower bound and not an equality: for 3 bytes the routine gives 9 where 5 would do.
        ASSERT_GE(encodeSize, textLength + 1);
        // One byte more than the routine is told about, which stays kGuard unless it writes too
        // far.
        std::string encoded(encodeSize + 1, kGuard);
        const std::size_t written =
            EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), length,
                         encoded.data(), encodeSize);
        ASSERT_EQ(written, textLength);
        EXPECT_EQ(encoded[written], '\0');
        EXPECT_EQ(encoded[encodeSize], kGuard);
        const std::string text = encoded.substr(0, written);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789+/="),
                  std::string::npos);
        // Padding takes 3 - length % 3 characters: for length 4 the text has 8 characters and the
        // first "=" stands at 8 - 2 = 6.
        EXPECT_EQ(text.find('='),
                  length % 3 == 0 ? std::string::npos : (length + 2) / 3 * 4 - (3 - length % 3));

        const std::size_t decodeSize = DecodeBase64Length(written);
        ASSERT_GE(decodeSize, length + 1);
        std::vector<std::uint8_t> decoded(decodeSize + 1, kGuard);
        Base64Error error = Base64Error::BadCharacter;
        const std::size_t count =
            DecodeBase64(text.data(), text.size(), decoded.data(), decodeSize, &error);
        EXPECT_EQ(error, Base64Error::None);
        ASSERT_EQ(count, length);
        EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + count), bytes);
        EXPECT_EQ(decoded[count], 0);
        EXPECT_EQ(decoded[decodeSize], kGuard);

        // Without its padding the text reads the same.
        const std::string bare = text.substr(0, text.find('='));
        const auto unpadded = decodeBase64(bare);
        ASSERT_TRUE(unpadded);
        EXPECT_EQ(asText(*unpadded), bytes);
    }
}

// One byte short of the text (or the bytes) and its zero byte is refused before anything is
// written.
TEST(Base64Test, BuffersOneByteShortAreRefused) {
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 64u}) {
        SCOPED_TRACE(length);
        const std::string bytes = bytesOf(length);
        // The text and its zero byte. For length 0 this is 1, so even empty text needs a buffer of
        // one byte.
        const std::size_t need = (length + 2) / 3 * 4 + 1;
        std::string out(need, kGuard);
        EXPECT_EQ(EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), length,
                               out.data(), need - 1),
                  0u);
        EXPECT_EQ(out, std::string(need, kGuard));
        EXPECT_EQ(EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), length,
                               out.data(), need),
                  need - 1);

        const std::string text = encodeBase64(bytes);
        // Exactly the bytes and the zero byte, which can be less than DecodeBase64Length gives:
        // the 8 characters for 4 bytes would get 7, yet 5 are enough.
        std::vector<std::uint8_t> decoded(length + 1, kGuard);
        Base64Error error = Base64Error::None;
        EXPECT_EQ(DecodeBase64(text.data(), text.size(), decoded.data(), length, &error), 0u);
        EXPECT_EQ(error, Base64Error::BufferTooSmall);
        EXPECT_EQ(decoded, std::vector<std::uint8_t>(length + 1, kGuard));
        EXPECT_EQ(DecodeBase64(text.data(), text.size(), decoded.data(), length + 1, &error),
                  length);
        EXPECT_EQ(error, Base64Error::None);
    }
}

// Bad characters are reported ahead of bad padding: "Zm 9v" has five characters, which would also
// leave a lone last one, but the answer is BadCharacter. The case with a zero byte is built with
// its length, as the zero would otherwise end the string.
TEST(Base64Test, DecodingRefusesBadCharactersAndWrongPadding) {
    const struct {
        std::string text;
        Base64Error error;
    } cases[] = {
        {"Zm9v!A==", Base64Error::BadCharacter},
        {"Zm 9v", Base64Error::BadCharacter},
        {"Zm9v\n", Base64Error::BadCharacter},
        {"Zm9vYmFy\r\n", Base64Error::BadCharacter},
        {"Zm-_", Base64Error::BadCharacter}, // the URL alphabet is another alphabet
        {"Zm9v\xff", Base64Error::BadCharacter},
        {std::string("Zg\0=", 4), Base64Error::BadCharacter},
        {"Z", Base64Error::BadPadding}, // a last group of one character completes no byte
        {"Zm9vY", Base64Error::BadPadding},
        {"Zg=", Base64Error::BadPadding},   // too little padding
        {"Zg===", Base64Error::BadPadding}, // too much
        {"Zm8==", Base64Error::BadPadding},
        {"Zm9v=", Base64Error::BadPadding}, // padding after a whole group
        {"Zm9v====", Base64Error::BadPadding},
        {"=", Base64Error::BadPadding},
        {"====", Base64Error::BadPadding},
        {"Zg==Zg==", Base64Error::BadPadding}, // "=" before the end
        {"Zm=v", Base64Error::BadPadding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Base64Error error = Base64Error::None;
        EXPECT_FALSE(decodeBase64(c.text, &error));
        EXPECT_EQ(error, c.error) << describeBase64Error(error);

        // Large enough for a text of this size, so the 0 comes from the text and not from a small
        // buffer. The error argument may be left out, as here.
        std::vector<std::uint8_t> out(DecodeBase64Length(c.text.size()), kGuard);
        EXPECT_EQ(DecodeBase64(c.text.data(), c.text.size(), out.data(), out.size()), 0u);
    }
}

TEST(Base64Test, MissingBuffersAndSizesBeyond32Bits) {
    std::uint8_t bytes[8] = {};
    char text[16] = {};
    Base64Error error = Base64Error::None;
    EXPECT_EQ(EncodeBase64(bytes, 3, nullptr, 100), 0u);
    EXPECT_EQ(EncodeBase64(nullptr, 3, text, sizeof text), 0u);
    EXPECT_EQ(DecodeBase64("Zm9v", 4, nullptr, 100, &error), 0u);
    EXPECT_EQ(error, Base64Error::MissingBuffer);
    EXPECT_EQ(DecodeBase64(nullptr, 4, bytes, sizeof bytes, &error), 0u);
    EXPECT_EQ(error, Base64Error::MissingBuffer);

    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    // The largest input whose encoded text still fits 32 bits, and the one after it.
    constexpr std::size_t kLargestEncodable = 3221225468;
    // ceil(8n/6) is 4294967291, rounded down to 4294967288, plus 5. One byte more gives 4294967292
    // + 5 = 4294967297, which no longer fits 32 bits, so the answer is 0.
    EXPECT_EQ(EncodeBase64Length(kLargestEncodable), 4294967293u);
    EXPECT_EQ(EncodeBase64Length(kLargestEncodable + 1), 0u);
    EXPECT_EQ(EncodeBase64Length(kMax), 0u);
    EXPECT_EQ(DecodeBase64Length(kMax), 3221225473u);
    EXPECT_EQ(DecodeBase64Length(kMax + std::size_t{1}), 0u);
    // For this length 6n would wrap even in 64 bits, so the range has to be checked before
    // multiplying.
    EXPECT_EQ(DecodeBase64Length(std::numeric_limits<std::size_t>::max()), 0u);
    // Refused from the lengths alone: the buffers are never read.
    EXPECT_EQ(EncodeBase64(bytes, kMax + std::size_t{1}, text, sizeof text), 0u);
    EXPECT_EQ(DecodeBase64(text, kMax + std::size_t{1}, bytes, sizeof bytes, &error), 0u);
    EXPECT_EQ(error, Base64Error::TooLong);
}

// For n = 100, 800 / 6 rounds up to 134, then down to 132, and 5 more make 137; 600 / 8 is 75, and
// 1 more makes 76. Even n = 0 gives 5 and 1, which leaves 0 free to mean a length out of range.
TEST(Base64Test, LengthRoutinesFollowTheirFormulas) {
    // ceil(8n/6) rounded down to a multiple of 4, plus 5; ceil(6n/8) + 1.
    const struct {
        std::size_t n;
        std::size_t encode;
        std::size_t decode;
    } cases[] = {{0, 5, 1},  {1, 5, 2},  {2, 5, 3},  {3, 9, 4},  {4, 9, 4},     {5, 9, 5},
                 {6, 13, 6}, {7, 13, 7}, {8, 13, 7}, {9, 17, 8}, {100, 137, 76}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(EncodeBase64Length(c.n), c.encode);
        EXPECT_EQ(DecodeBase64Length(c.n), c.decode);
    }
}
