#pragma once

#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/filter/RecordFieldSource.h"
#include "core/filter/RecordSexpHook.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpStream.h"

#include <string>
#include <string_view>

namespace filtertest {

using namespace filter;

// What evaluateFilterForRecord must give, for tests and fuzzing to compare with: the text read
// by Parser::evaluate on a fresh Parser set up as the client sets it up, after the same
// check of the text (7-bit ASCII, read up to its first zero byte).
inline std::string readDirectly(std::string_view text, const RecordFieldSource* record) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            throw ParserError("Filter text is not 7-bit ASCII");
        }
    }
    text = text.substr(0, text.find('\0'));
    Parser parser;
    parser.addFunction("header", sexp_header, nullptr);
    RecordSexpHook hook(parser, record);
    SexpStream in(text);
    return parser.evaluate(in);
}

} // namespace filtertest
