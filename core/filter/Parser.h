#pragma once

#include "core/filter/SexpStream.h"
#include "core/filter/SexpToken.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A function callable from a filter expression: the evaluated arguments and the context
// given at registration in, the result text out. It may raise ParserError.
using sexp_function = std::string (*)(const std::vector<std::string>& args, void* context);

struct func_call {
    sexp_function function = nullptr;
    void* context = nullptr;
};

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

    SexpToken get_token(SexpStream& in);

    // Empty, "0", "false", "no" and "n" (any letter case) are false; every other text is true.
    static bool cast_bool(std::string_view text);

    // Raised at every "(" and lowered at every ")" read by any evaluation on this Parser;
    // never reset.
    std::int32_t nesting() const { return mNesting; }

    // Where the trace lines ("Added function ...", "sexp_header Returning ...") go, for the
    // whole process: standard output unless set; nullptr silences them.
    static void setTraceOutput(std::FILE* output);
    static std::FILE* traceOutput();
    // Writes the parts as one trace line; each part ends at its first zero byte, as a C
    // string would.
    static void writeTrace(std::initializer_list<std::string_view> parts);

private:
    // A table entry names its function by a view: of a built-in's literal name, or of the
    // entry's own copy of a name given to addFunction. Entries therefore never move.
    struct Entry {
        std::string_view name;
        std::uint64_t key = 0; // length, first and last byte of the name, to compare quickly
        std::string storage;
        func_call call;
    };

    Entry* findEntry(std::string_view name);
    const func_call* findFunction(std::string_view name) const;

    // The built-ins and the two functions the client adds fit inline, so making a Parser per
    // record costs no allocation; further functions go to mMoreFunctions.
    static constexpr std::size_t kInlineFunctions = 8;
    std::array<Entry, kInlineFunctions> mFunctions;
    std::size_t mFunctionCount = 0;
    std::vector<std::unique_ptr<Entry>> mMoreFunctions;
    std::int32_t mNesting = 0;
};
