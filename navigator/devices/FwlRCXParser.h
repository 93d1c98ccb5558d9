#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// Why an RCX file gives no result, in the order the checks are made.
enum class FwlRCXFailure {
    None,
    Unreadable,       // the file could not be opened or read
    HeaderTooLarge,   // no form feed within FwlRCXParser::kMaxHeaderSize bytes
    NoHeader,         // empty, or the first byte is the form feed
    NotASCII,         // a header byte above 0x7F
    NotRCX,           // the first line that counts is not "RCX"
    NotKavroNetForm,  // the second line that counts is not "MORIN KAVRO KavroNet Form"
    NoSection,        // no section line with a name
    BadHeaderVersion, // "A" "1" is not "2" or "3"
    BadFileType,      // "A" "2" is not "8" or "11"
};

// A readable sentence for a failure, naming the rule that failed.
std::string describeRCXFailure(FwlRCXFailure failure);

// Reads the text header of an RCX file (CR LF lines up to the form feed that ends it) into
// sections of keys. Section and key names are upper-cased; values are the quoted texts.
class FwlRCXParser {
public:
    using Section = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Section>;

    // The header ends at the first form feed; what follows (the firmware image) is never read.
    static constexpr char kFormFeed = '\x0c';
    // Real headers are a few kilobytes; a header that runs on past this without a form feed is
    // refused rather than scanned and held. The image after the form feed may be any size.
    static constexpr std::size_t kMaxHeaderSize = 1024 * 1024;

    static constexpr std::string_view kIdentificationLine = "RCX";
    static constexpr std::string_view kFormLine = "MORIN KAVRO KavroNet Form";

    struct Result {
        std::optional<Sections> sections;
        FwlRCXFailure failure = FwlRCXFailure::None;
        std::string detail; // what was found instead, for people reading a failure
    };

    // The sections of the file contents, or absent when the file gives no result.
    static std::optional<Sections> parseData(std::string_view data);
    // The same with the reason when there is no result.
    static Result parse(std::string_view data);

    struct Header {
        std::string bytes; // the file's bytes up to and including the form feed, if any
        FwlRCXFailure failure = FwlRCXFailure::None;
        std::string reason; // why the file could not be read (Unreadable only)
    };
    // Reads a file only as far as its header goes: up to the first form feed, or to the end,
    // and never more than kMaxHeaderSize bytes before the form feed (HeaderTooLarge).
    static Header readHeader(const std::filesystem::path& path);
};

} // namespace navigator
