/*
 * Reads the text header of an RCX file, which ends at the first form feed or at the end of the
 * data, into sections of keys and values. readHeader fetches no more of a file than it needs to
 * find that end, and parse does the checking and splitting on bytes from any source. Size,
 * emptiness and 7-bit ASCII are checked first, then two fixed identification lines, and only then
 * are section and key lines taken in. The first broken rule ends the work with a failure code,
 * which describeRCXFailure turns into text.
 */
#include "navigator/devices/FwlRCXParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace navigator {

namespace {

// Only this pair ends a line; a lone CR or LF stays inside the line as an ordinary character.
constexpr std::string_view kLineEnd = "\r\n";

// Changes only the letters a to z, whatever the locale. Section and key names pass through it, so
// "[a]" and "[A]" name the same section.
std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks only gives an empty view; without this test, substr would be called with npos
    // and throw.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A header line as people read it: control characters escaped, long lines shortened.
std::string quotedLine(std::string_view line) {
    // The limit counts characters of the line, not of the output: 60 control characters can become
    // 240 once escaped.
    constexpr std::size_t kShown = 60;
    std::string out = "\"";
    for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
        const char c = line[i];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            // The byte 0x1B becomes the four characters \x1B, which fit the buffer with their
            // terminator.
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped.data();
        } else {
            out += c;
        }
    }
    out += line.size() > kShown ? "\"..." : "\"";
    return out;
}

std::string foundLine(std::string_view line, std::size_t number) {
    std::string detail = "line " + std::to_string(number) + " is " + quotedLine(line);
    // A file saved with plain LF endings arrives as one long line and fails the first
    // identification check, so the message names the likely cause.
    if (line.find('\n') != std::string_view::npos) {
        detail += "; it holds a lone LF, which does not end a line: lines end with CR LF";
    }
    return detail;
}

// The first piece of a key line's second part that stands between double quotes.
std::optional<std::string_view> quotedValue(std::string_view part) {
    // Text outside the first pair of quotes is ignored. An empty pair gives an empty value, which
    // still counts as present, while a single quote gives none.
    const auto open = part.find('"');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const auto close = part.find('"', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return part.substr(open + 1, close - open - 1);
}

} // namespace

std::string describeRCXFailure(FwlRCXFailure failure) {
    // There is no default label, so a value without a case reaches the last return.
    switch (failure) {
    case FwlRCXFailure::None:
        return "the header is valid";
    case FwlRCXFailure::Unreadable:
        return "the file cannot be read";
    case FwlRCXFailure::HeaderTooLarge:
        return "no form feed within the first " + std::to_string(FwlRCXParser::kMaxHeaderSize) +
               " bytes: the header is too large";
    case FwlRCXFailure::NoHeader:
        return "the file is empty or begins with the form feed: it has no header";
    case FwlRCXFailure::NotASCII:
        return "the header holds a byte that is not 7-bit ASCII";
    case FwlRCXFailure::NotRCX:
        return "the first line is not \"RCX\" (empty lines and lines beginning with \"#\" do "
               "not count)";
    case FwlRCXFailure::NotKavroNetForm:
        return "the second line is not \"MORIN KAVRO KavroNet Form\"";
    case FwlRCXFailure::NoSection:
        return "the header has no section";
    case FwlRCXFailure::BadHeaderVersion:
        return "[A] 1 (header version) is not \"2\" or \"3\"";
    case FwlRCXFailure::BadFileType:
        return "[A] 2 (file type) is not \"8\" or \"11\"";
    }
    return "unknown failure";
}

std::optional<FwlRCXParser::Sections> FwlRCXParser::parseData(std::string_view data) {
    return parse(data).sections;
}

FwlRCXParser::Result FwlRCXParser::parse(std::string_view data) {
    // Only the first kMaxHeaderSize + 1 bytes are looked at for the form feed.
    const std::string_view window = data.substr(0, kMaxHeaderSize + 1);
    // The extra byte leaves room for a form feed right after a header of exactly kMaxHeaderSize
    // bytes. Shorter data without a form feed is taken whole as the header.
    const auto formFeed = window.find(kFormFeed);
    if (formFeed == std::string_view::npos && data.size() > kMaxHeaderSize) {
        return {std::nullopt, FwlRCXFailure::HeaderTooLarge, {}};
    }
    const std::string_view header = window.substr(0, formFeed);
    if (header.empty()) {
        return {std::nullopt, FwlRCXFailure::NoHeader, {}};
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        // Without the cast, a signed char above 0x7f would be negative and pass the test.
        const auto byte = static_cast<unsigned char>(header[i]);
        if (byte > 0x7f) {
            std::array<char, 64> detail{};
            std::snprintf(detail.data(), detail.size(), "byte 0x%02X at offset %zu",
                          static_cast<unsigned>(byte), i);
            return {std::nullopt, FwlRCXFailure::NotASCII, detail.data()};
        }
    }

    Sections sections;
    // Each new section sets this pointer again, so it is not used across an insertion into
    // sections.
    Section* current = nullptr; // the open section; none before the first or after "[]"
    int identificationLines = 0;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto end = header.find(kLineEnd, start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        const std::string_view line = header.substr(start, end - start);
        // For the last line, end is the header size, so start passes it and the loop stops. In a
        // six-byte header "RCX", CR LF, "A", start goes from 0 to 5 to 8.
        start = end + kLineEnd.size();
        ++lineNumber;

        // Skipped lines are still counted, so the number in a message is the line's place in the
        // file. "#" counts only as the very first character.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (identificationLines == 0) {
            // The whole line is compared, so other letter case or a trailing blank is refused.
            if (line != kIdentificationLine) {
                return {std::nullopt, FwlRCXFailure::NotRCX, foundLine(line, lineNumber)};
            }
            ++identificationLines;
            continue;
        }
        if (identificationLines == 1) {
            if (line != kFormLine) {
                return {std::nullopt, FwlRCXFailure::NotKavroNetForm, foundLine(line, lineNumber)};
            }
            ++identificationLines;
            continue;
        }

        // Brackets are looked for before the "=" sign and may stand anywhere in the line, so a
        // line holding "[...]" is taken as a section line even if it also has a key.
        const auto open = line.find('[');
        const auto close =
            open == std::string_view::npos ? std::string_view::npos : line.find(']', open + 1);
        if (close != std::string_view::npos) {
            const std::string name = upperCased(line.substr(open + 1, close - open - 1));
            if (name.empty()) {
                current = nullptr;
            } else {
                // A section name that comes again starts empty, and the keys read under it earlier
                // are lost.
                current = &(sections[name] = Section{});
            }
            continue;
        }
        if (current == nullptr) {
            continue;
        }

        // Key line: the parts between the "=" signs; only the first two are used.
        const auto firstEquals = line.find('=');
        if (firstEquals == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = line.substr(firstEquals + 1);
        // From 3 = "1.0" = "x" only "1.0" is used. The cut ignores quotes, so a value holding "="
        // loses its closing quote and the line is not stored.
        const std::string_view secondPart = rest.substr(0, rest.find('='));
        // The name is trimmed and upper-cased, the value kept as it stands. A repeated key takes
        // the later value, but a line without a quoted value leaves the earlier one.
        if (const auto value = quotedValue(secondPart)) {
            (*current)[upperCased(trimmedSpacesAndTabs(line.substr(0, firstEquals)))] =
                std::string(*value);
        }
    }

    // The loop reports a wrong identification line itself; these tests catch a header that ended
    // before one came.
    if (identificationLines == 0) {
        return {std::nullopt, FwlRCXFailure::NotRCX, "the header has no line that counts"};
    }
    if (identificationLines == 1) {
        return {std::nullopt, FwlRCXFailure::NotKavroNetForm,
                "the header ends after the first line"};
    }
    // A section without keys is enough to pass, but "[]" alone adds none.
    if (sections.empty()) {
        return {std::nullopt, FwlRCXFailure::NoSection, {}};
    }
    return {std::move(sections), FwlRCXFailure::None, {}};
}

FwlRCXParser::Header FwlRCXParser::readHeader(const std::filesystem::path& path) {
    Header header;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        header.failure = FwlRCXFailure::Unreadable;
        header.reason = std::strerror(errno);
        return header;
    }
    // Closes the descriptor on every return below. Error texts are taken from errno before this
    // runs, since close may change it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Zeroed so that S_ISDIR below reads a defined mode even when fstat fails.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        header.failure = FwlRCXFailure::Unreadable;
        header.reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return header;
    }

    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            // A read broken off by a signal is tried again rather than reported as a failure.
            if (errno == EINTR) {
                continue;
            }
            header.failure = FwlRCXFailure::Unreadable;
            header.reason = std::strerror(errno);
            header.bytes.clear();
            return header;
        }
        // The end of the file without a form feed is no failure here; an empty file is refused
        // later by parse.
        if (got == 0) {
            break;
        }
        const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
        const auto formFeed = piece.find(kFormFeed);
        header.bytes.append(
            piece.substr(0, formFeed == std::string_view::npos ? piece.size() : formFeed + 1));
        if (formFeed != std::string_view::npos) {
            break;
        }
        // Checked after each chunk, so memory stays within the limit plus one chunk even for a
        // huge file without a form feed.
        if (header.bytes.size() > kMaxHeaderSize) {
            header.failure = FwlRCXFailure::HeaderTooLarge;
            header.bytes.clear();
            return header;
        }
    }
    // The loop leaves on a form feed before its own size check, so the size is tested again, with
    // one byte more for the form feed kept at the end.
    if (header.bytes.size() > kMaxHeaderSize + 1) {
        // The form feed came, but too late.
        header.failure = FwlRCXFailure::HeaderTooLarge;
        header.bytes.clear();
    }
    return header;
}

} // namespace navigator
