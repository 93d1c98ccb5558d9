/*
 * Converts between a dictionary and a file of Base64 text holding its XML property list. Writing
 * goes from dictionary to XML to Base64 to an atomic file write, and stops at the first step that
 * yields nothing. Reading runs the other way through readText and decodeText;
 * decodeDictionaryFromFilePath then parses the bytes, while decodeStringFromFilePath returns them
 * as they are. In reading, the step that fails fills the error, and the callers above it just pass
 * the absent result on.
 */
#include "navigator/devices/AppletBase64Utility.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

namespace navigator {

namespace {

// The error may be null, in which case nothing is recorded. The user info is left out altogether
// when there is no reason, so readers of the error must not count on finding one.
bool fail(FwlError* error, int code, std::string_view reason = {}) {
    if (error) {
        std::optional<platform::Dictionary> info;
        if (!reason.empty()) {
            info = platform::Dictionary{{"reason", std::string(reason)}};
        }
        *error = FwlError(std::string(AppletBase64Utility::kErrorDomain), code, std::move(info));
    }
    return false;
}

// The file's bytes, refusing anything longer than the encoded text may be.
std::optional<std::string> readText(const std::filesystem::path& path, FwlError* error) {
    if (path.empty()) {
        fail(error, AppletBase64Utility::kErrorEmptyPath);
        return std::nullopt;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        fail(error, AppletBase64Utility::kErrorUnreadable, ec.message());
        return std::nullopt;
    }
    // The size is checked before reading, so an overlong file is refused without being loaded. The
    // limit of 4294967295 bytes applies to the raw file, line breaks included.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        fail(error, AppletBase64Utility::kErrorNotBase64,
             describeBase64Error(Base64Error::TooLong));
        return std::nullopt;
    }
    // The read can still fail after the size was found, for instance when the file vanishes in
    // between. It gives the same code as a failed size query, but no reason.
    platform::Result<std::string> read = platform::readWholeFile(path);
    if (!read) {
        fail(error, AppletBase64Utility::kErrorUnreadable);
        return std::nullopt;
    }
    std::string text = std::move(read).value();
    return text;
}

} // namespace

bool AppletBase64Utility::encodeDictionary(const platform::Dictionary& dictionary,
                                           const std::filesystem::path& path, FwlError*) {
    if (path.empty()) {
        return false;
    }
    // Running out of memory in any step is answered as an ordinary failure; other exceptions pass
    // through to the caller.
    try {
        const std::string xml = platform::PropertyList::toXml(platform::Value(dictionary));
        if (xml.empty()) {
            return false;
        }
        const std::string text = encodeBase64(xml);
        if (text.empty()) {
            return false;
        }
        return platform::writeFileAtomically(path, text, platform::Links::Replace).has_value();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<std::string> AppletBase64Utility::decodeText(std::string_view text, FwlError* error) {
    try {
        // Line breaks of either convention are what a wrapped text may add; nothing else is
        // skipped.
        std::string joined;
        joined.reserve(text.size());
        // The 11 characters "QUJD\r\nREVG\n" become the 8 of "QUJDREVG". Blanks and tabs are kept
        // and reach the decoder.
        std::copy_if(text.begin(), text.end(), std::back_inserter(joined),
                     [](char c) { return c != '\n' && c != '\r'; });
        if (joined.empty()) {
            fail(error, kErrorEmptyText);
            return std::nullopt;
        }
        Base64Error reason = Base64Error::None;
        const auto bytes = decodeBase64(joined, &reason);
        if (!bytes) {
            fail(error, kErrorNotBase64, describeBase64Error(reason));
            return std::nullopt;
        }
        // Callers can rely on a present result holding at least one byte.
        if (bytes->empty()) {
            fail(error, kErrorNotBase64, "no bytes");
            return std::nullopt;
        }
        // Built from the byte range and not from a C string, so zero bytes inside the data
        // survive.
        return std::string(bytes->begin(), bytes->end());
    } catch (const std::bad_alloc&) {
        fail(error, kErrorNotBase64, "out of memory");
        return std::nullopt;
    }
}

std::optional<platform::Dictionary>
AppletBase64Utility::decodeDictionaryFromFilePath(const std::filesystem::path& path,
                                                  FwlError* error) {
    const auto text = readText(path, error);
    if (!text) {
        return std::nullopt;
    }
    const auto bytes = decodeText(*text, error);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        auto value = platform::PropertyList::parse(*bytes);
        if (!value) {
            fail(error, kErrorNotPropertyList);
            return std::nullopt;
        }
        if (!value->isDictionary()) {
            // The reason names the type that was found at the top of the property list instead.
            fail(error, kErrorNotDictionary, value->typeName());
            return std::nullopt;
        }
        // The parsed value is local and not used again, so its dictionary can be moved out.
        return std::move(*value->asDictionary());
    } catch (const std::bad_alloc&) {
        // Shares its code with a failed parse, as the handler in decodeText does with bad Base64;
        // only the reason tells them apart.
        fail(error, kErrorNotPropertyList, "out of memory");
        return std::nullopt;
    }
}

std::optional<std::string>
AppletBase64Utility::decodeStringFromFilePath(const std::filesystem::path& path, FwlError* error) {
    const auto text = readText(path, error);
    if (!text) {
        return std::nullopt;
    }
    // No parsing follows, so bytes that are no property list are accepted here.
    return decodeText(*text, error);
}

} // namespace navigator
