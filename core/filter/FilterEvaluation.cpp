#include "core/filter/FilterEvaluation.h"

#include "core/filter/CompiledFilterCache.h"
#include "core/filter/FilterTextScan.h"
#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/filter/RecordSexpHook.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpStream.h"
#include "core/filter/TraceOutput.h"
#include "platform/DebugLog.h"

namespace filter {

std::string evaluateFilterForRecord(std::string_view filter, const RecordFieldSource* record) {
    // The same few filters are evaluated record after record: each is checked once, and
    // compiled once it comes back.
    const CompiledFilterCache::Lease cached = CompiledFilterCache::forThisThread().lease(filter);
    bool sevenBitAscii = true;
    if (cached) {
        sevenBitAscii = cached.sevenBitAscii();
        filter = cached.evaluated(filter);
    } else {
        const FilterTextScan scan = FilterTextScan::of(filter);
        sevenBitAscii = scan.sevenBitAscii;
        filter = filter.substr(0, scan.firstZero);
    }
    if (!sevenBitAscii) {
        throw ParserError("Filter text is not 7-bit ASCII");
    }
    // The evaluation's trace lines go out together when it ends (also by an error), unless the
    // trace log is on: its lines, on standard error, then come between them in order. Without
    // it nothing else is written while the lines are held.
    TraceOutput::Batch traceLines;
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    RecordSexpHook hook(parser, record);
    if (platform::debugLogLevel() == 1) {
        traceLines.close();
    }
    if (CompiledFilter* compiled = cached ? cached.compiled() : nullptr) {
        return parser.evaluate(*compiled);
    }
    SexpStream in(filter);
    return parser.evaluate(in);
}

} // namespace filter
