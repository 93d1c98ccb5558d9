#include "core/filter/FilterEvaluation.h"

#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/filter/RecordSexpHook.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpStream.h"

#include <cstdint>
#include <cstring>

namespace {

bool isSevenBitAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string evaluateFilterForRecord(std::string_view filter, const RecordFieldSource* record) {
    if (!isSevenBitAscii(filter)) {
        throw ParserError("Filter text is not 7-bit ASCII");
    }
    if (const auto end = filter.find('\0'); end != std::string_view::npos) {
        filter = filter.substr(0, end);
    }
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    RecordSexpHook hook(parser, record);
    SexpStream in(filter);
    return parser.evaluate(in);
}
