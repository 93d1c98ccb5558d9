#include "core/filter/FilterEvaluation.h"

#include "core/filter/CompiledFilterCache.h"
#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/filter/RecordSexpHook.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpStream.h"
#include "core/filter/TraceOutput.h"

#include <cstdint>
#include <cstring>

namespace {

// What evaluating a text needs to know first, found in one pass eight bytes at a time: whether
// every byte is 7-bit ASCII, and where the first zero byte is.
struct TextScan {
    bool sevenBit = true;
    std::size_t firstZero = std::string_view::npos;
};

TextScan scanText(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    TextScan scan;
    std::uint64_t seen = 0;
    const auto scanWord = [&](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        seen |= word;
        // Non-zero exactly when some byte of the word is zero.
        if (scan.firstZero == std::string_view::npos && ((word - kOnes) & ~word & kHighBits) != 0) {
            scan.firstZero = text.find('\0', at);
        }
    };
    if (text.size() >= sizeof(std::uint64_t)) {
        std::size_t at = 0;
        for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
            scanWord(at);
        }
        if (at != text.size()) {
            scanWord(text.size() - sizeof(std::uint64_t)); // the last bytes, overlapping
        }
    } else {
        for (std::size_t at = 0; at < text.size(); ++at) {
            seen |= static_cast<unsigned char>(text[at]);
            if (text[at] == '\0' && scan.firstZero == std::string_view::npos) {
                scan.firstZero = at;
            }
        }
    }
    scan.sevenBit = (seen & kHighBits) == 0;
    return scan;
}

} // namespace

std::string evaluateFilterForRecord(std::string_view filter, const RecordFieldSource* record) {
    const TextScan scan = scanText(filter);
    if (!scan.sevenBit) {
        throw ParserError("Filter text is not 7-bit ASCII");
    }
    filter = filter.substr(0, scan.firstZero);
    // The registrations' trace lines go out in one write, before any line of the evaluation.
    TraceOutput::Batch registrationLines;
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    RecordSexpHook hook(parser, record);
    registrationLines.close();
    // The same few filters are evaluated record after record: each is read only once.
    if (CompiledFilterCache::Lease compiled = CompiledFilterCache::forThisThread().lease(filter)) {
        return parser.evaluate(*compiled);
    }
    SexpStream in(filter);
    return parser.evaluate(in);
}
