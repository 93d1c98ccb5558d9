// Arbitrary bytes as Base64 text and as bytes to encode. Decoding either fails with a reason or
// gives bytes that encode back to the same text (up to padding and unused low bits of the last
// character); encoding always decodes back; buffers of exactly the needed size are never
// overrun; a usage-log file's text never fails loudly.

#include "navigator/devices/AppletBase64Utility.h"
#include "navigator/devices/Base64.h"
#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace navigator;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::string_view withoutPadding(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    // As bytes to encode.
    const std::string text = encodeBase64(data);
    check(text.size() == (size + 2) / 3 * 4);
    const auto back = decodeBase64(text);
    check(back &&
          std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == data);

    // As text to decode, into a buffer of exactly the decoded size and its zero byte.
    Base64Error error = Base64Error::None;
    const auto decoded = decodeBase64(data, &error);
    check(decoded.has_value() == (error == Base64Error::None));
    if (decoded) {
        std::vector<std::uint8_t> exact(decoded->size() + 1);
        check(DecodeBase64(data.data(), size, exact.data(), exact.size()) == decoded->size());
        check(exact.back() == 0);
        check(DecodeBase64(data.data(), size, exact.data(), exact.size() - 1, &error) == 0 &&
              error == Base64Error::BufferTooSmall);

        const std::string again = encodeBase64(
            std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
        const std::string_view bare = withoutPadding(data);
        const std::string_view bareAgain = withoutPadding(again);
        check(bare.size() == bareAgain.size());
        if (!bare.empty()) {
            check(bare.substr(0, bare.size() - 1) == bareAgain.substr(0, bare.size() - 1));
        }
    } else {
        check(error == Base64Error::BadCharacter || error == Base64Error::BadPadding);
    }

    // As the text of a usage-log file.
    FwlError fileError;
    if (const auto plist = AppletBase64Utility::decodeText(data, &fileError)) {
        check(!plist->empty());
        (void)platform::PropertyList::parse(*plist);
    } else {
        check(fileError.domain == AppletBase64Utility::kErrorDomain);
    }
    return 0;
}
