/*
 * Reads the text lists of the update server. parse first checks that the whole body is UTF-8, then
 * cuts it at each "[" and keeps the chunks whose header carries the wanted architecture; the
 * caller looks up keys in a finished chunk with value, and sizeInMebibytes turns a byte count into
 * display text. Malformed chunks and lines are skipped without notice. Only a body that is not
 * UTF-8 gives an absent result, so an unreadable list can be told from one with no matching chunk,
 * which gives an empty vector.
 */
#include "navigator/workflow/FwlListTextParser.h"

#include "navigator/workflow/NSStringExtension.h"
#include "platform/Value.h"

#include <cstdio>

namespace navigator {

std::optional<std::string> FwlListTextParser::Chunk::value(std::string_view key) const {
    // Searching from the back lets a later line win: after "V=1" and "V=2" the value of "V" is
    // "2".
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return std::nullopt;
}

bool FwlListTextParser::isUTF8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        // The bytes 0xC0 and 0xC1 could only begin overlong two-byte forms, so they are left out
        // here and the overlong test below needs to look at three and four bytes only.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
            // 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::vector<FwlListTextParser::Chunk>>
FwlListTextParser::parse(std::string_view body, std::string_view architecture) {
    if (!isUTF8(body))
        return std::nullopt;
    std::vector<Chunk> chunks;
    std::size_t start = 0;
    // The last chunk sets start to size + 1, which ends the loop. A start equal to the size, from
    // an empty body or a final "[", still gives one empty text, which is skipped for want of a
    // "]".
    while (start <= body.size()) {
        const std::size_t bracket = body.find('[', start);
        const std::string_view text = body.substr(
            start, bracket == std::string_view::npos ? std::string_view::npos : bracket - start);
        start = bracket == std::string_view::npos ? body.size() + 1 : bracket + 1;
        if (text.find(']') == std::string_view::npos)
            continue;
        const std::vector<std::string> lines =
            NSStringExtension::componentsSeparatedByParagraph(text);
        // The "]" must close the first line; any text after it on that line drops the whole chunk.
        if (lines.empty() || lines.front().empty() || lines.front().back() != ']')
            continue;
        const std::string_view header =
            std::string_view(lines.front()).substr(0, lines.front().size() - 1);
        Chunk chunk;
        bool counted = false;
        std::size_t fieldStart = 0;
        // For "Tool;a;b" the first field becomes the name, and "a" and "b" are compared exactly
        // with the architecture. A header without a semicolon has no label, so its chunk does not
        // count.
        for (bool first = true;; first = false) {
            const std::size_t semicolon = header.find(';', fieldStart);
            const std::string_view field = header.substr(
                fieldStart, semicolon == std::string_view::npos ? std::string_view::npos
                                                                : semicolon - fieldStart);
            if (first)
                chunk.name = std::string(field);
            else if (field == architecture)
                counted = true;
            if (semicolon == std::string_view::npos)
                break;
            fieldStart = semicolon + 1;
        }
        if (!counted)
            continue;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t equals = line.find('=');
            // "A=b=c" and a line without "=" are skipped, while "A=" is kept with an empty value.
            if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
                continue;
            chunk.values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::string FwlListTextParser::sizeInMebibytes(std::string_view byteCount) {
    const float bytes = static_cast<float>(platform::leadingDouble(byteCount));
    // "1572864" gives 1536 after the first division and 1.5 after the second, printed as "1.5".
    const float mebibytes = bytes / 1024.0f / 1024.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(mebibytes));
    return text;
}

} // namespace navigator
