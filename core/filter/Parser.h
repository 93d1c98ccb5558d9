#pragma once

#include "core/filter/FunctionTable.h"
#include "core/filter/SexpStream.h"
#include "core/filter/SexpToken.h"
#include "core/filter/TraceOutput.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace filter {

class CompiledFilter;

// The filter-expression evaluator: a prefix language of parenthesised lists in which every
// value is text and functions are looked up by name (exact, case-sensitive) in a table.
class Parser {
public:
    // Registers "and", "or", "not", "eq" and "match".
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Enters the name, replacing an earlier registration of the same name.
    void addFunction(std::string_view name, sexp_function function, void* context);

    // Evaluates a zero-terminated text (null reads as empty). May raise ParserError.
    std::string evaluate(const char* text);
    // Evaluates the stream up to its end; the top level must hold exactly one value.
    std::string evaluate(SexpStream& in);
    // Evaluates a compiled text as evaluate(SexpStream&) over the text would, calling the same
    // functions with the same arguments in the same order, without reading it again (by
    // reading it when the nesting counter is not 0, which the compiled form assumes).
    std::string evaluate(CompiledFilter& filter);

    SexpToken get_token(SexpStream& in);

    // Empty, "0", "false", "no" and "n" (any letter case) are false; every other text is true.
    static bool cast_bool(std::string_view text) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
        switch (text.size()) {
        case 0:
            return false;
        case 1:
            return text[0] != '0' && lower(text[0]) != 'n';
        case 2:
            return !(lower(text[0]) == 'n' && lower(text[1]) == 'o');
        case 5:
            return !(lower(text[0]) == 'f' && lower(text[1]) == 'a' && lower(text[2]) == 'l' &&
                     lower(text[3]) == 's' && lower(text[4]) == 'e');
        default:
            return true;
        }
    }

    // Raised at every "(" and lowered at every ")" read by any evaluation on this Parser;
    // never reset.
    std::int32_t nesting() const { return mNesting; }

    // Where the trace lines ("Added function ...", "sexp_header Returning ...") go, for the
    // whole process: standard output unless set; nullptr silences them.
    static void setTraceOutput(std::FILE* output) { TraceOutput::set(output); }
    static std::FILE* traceOutput() { return TraceOutput::current(); }
    // Writes the parts as one trace line; each part ends at its first zero byte, as a C
    // string would.
    static void writeTrace(std::initializer_list<std::string_view> parts) {
        TraceOutput::write(parts);
    }

private:
    FunctionTable mFunctions;
    std::int32_t mNesting = 0;
};

} // namespace filter
