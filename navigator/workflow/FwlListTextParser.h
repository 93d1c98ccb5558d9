#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navigator {

// The text format shared by the update server's four lists: the body is cut at every "[" into
// chunks; a chunk's first line is its header "name;label;...]" and counts only when one label
// is the navigator's architecture; every further line with exactly one "=" is a key and a
// value, taken as they stand.
class FwlListTextParser {
public:
    // One counted chunk: the header's name and its key-value lines in body order.
    struct Chunk {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;

        // The value of the key's last line; absent when no line has the key.
        std::optional<std::string> value(std::string_view key) const;
    };

    // The chunks of the body for the architecture; absent when the body is not UTF-8 text.
    static std::optional<std::vector<Chunk>> parse(std::string_view body,
                                                   std::string_view architecture);

    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
    // beyond U+10FFFF).
    static bool isUTF8(std::string_view bytes);

    // A byte count as sent by the server in mebibytes with one decimal ("10485760" gives
    // "10.0"), read and divided in single precision; 0.0 for a text without a leading number.
    static std::string sizeInMebibytes(std::string_view byteCount);
};

} // namespace navigator
