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

std::string evaluateFilterForRecord(std::string_view filter, const RecordFieldSource* record) {
    // The same few filters are evaluated record after record: each is checked and read once.
    const CompiledFilterCache::Lease compiled = CompiledFilterCache::forThisThread().lease(filter);
    const bool sevenBitAscii = compiled ? compiled.sevenBitAscii() : [&filter] {
        const FilterTextScan scan = FilterTextScan::of(filter);
        filter = filter.substr(0, scan.firstZero);
        return scan.sevenBitAscii;
    }();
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
    if (compiled) {
        return parser.evaluate(compiled.filter());
    }
    SexpStream in(filter);
    return parser.evaluate(in);
}
