#pragma once

#include "navigator/devices/Base64.h"
#include "navigator/workflow/FwlError.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Files of the usage log: a dictionary as an XML property list, wrapped in one line of Base64
// text (no line breaks, no final newline).
class AppletBase64Utility {
public:
    // Error domain and codes of the decoding operations.
    static constexpr std::string_view kErrorDomain = "_Fetchwell.AppletBase64Utility";
    enum ErrorCode : int {
        kErrorEmptyPath = 1,
        kErrorUnreadable = 2, // the file cannot be read
        kErrorEmptyText = 3,  // nothing but line breaks
        kErrorNotBase64 = 4,  // userInfo "reason" says why
        kErrorNotPropertyList = 5,
        kErrorNotDictionary = 6,
    };

    // Serialises the dictionary, encodes it and writes the text atomically. False when the path
    // is empty or a step fails; error is never filled.
    static bool encodeDictionary(const platform::Dictionary& dictionary,
                                 const std::filesystem::path& path, FwlError* error = nullptr);

    // Reads the file, removes its line breaks, decodes the text and parses it as a property
    // list. Absent when the path or the text is empty, the text is not Base64, the bytes
    // decode to nothing or are not a property list holding a dictionary; the error then says
    // which.
    static std::optional<platform::Dictionary>
    decodeDictionaryFromFilePath(const std::filesystem::path& path, FwlError* error = nullptr);

    // The same, with the decoded bytes answered as text.
    static std::optional<std::string> decodeStringFromFilePath(const std::filesystem::path& path,
                                                               FwlError* error = nullptr);

    // The text of a file in this form, as bytes (line breaks removed first); absent as above.
    static std::optional<std::string> decodeText(std::string_view text, FwlError* error = nullptr);
};

} // namespace navigator
