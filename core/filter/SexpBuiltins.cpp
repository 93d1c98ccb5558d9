/*
 * Carries out the boolean, comparison, pattern and header functions on arguments already reduced
 * to text. Each function checks its argument count first, and the boolean ones leave truth to
 * Parser::cast_bool, so "no" counts as false. Matching goes through a per-thread cache of compiled
 * patterns and a limited match context, while header lookups go through the application delegate.
 */
#include "core/filter/SexpBuiltins.h"

#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/filter/TraceOutput.h"

// PCRE2 needs this before its header; 8 makes the generic names stand for the byte-wide functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <optional>

namespace filter {

namespace {

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up pass through unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Expressions come from the channel server, so a pattern that backtracks without end is
// cut short by these limits and reported as an error instead of hanging the client.
constexpr std::uint32_t kMatchLimit = 200'000;
constexpr std::uint32_t kDepthLimit = 10'000;
// PCRE2 counts this limit in KiB, so 16 * 1024 is 16 MiB.
constexpr std::uint32_t kHeapLimitKiB = 16 * 1024;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// Per-thread matching state: the last few compiled patterns (filters repeat the same few
// patterns record after record), one match-data block and the limited match context.
class RegexCache {
public:
    // One offset pair is enough, as only the result code of a match is read.
    RegexCache()
        : mMatchData(pcre2_match_data_create(1, nullptr)),
          mContext(pcre2_match_context_create(nullptr)) {
        if (mContext) {
            pcre2_set_match_limit(mContext.get(), kMatchLimit);
            pcre2_set_depth_limit(mContext.get(), kDepthLimit);
            pcre2_set_heap_limit(mContext.get(), kHeapLimitKiB);
        }
    }

    // The compiled pattern, or null when it does not compile.
    const pcre2_code* compiled(const std::string& pattern) {
        for (const Entry& entry : mEntries) {
            // An unfilled slot holds an empty pattern, which would equal an empty argument, so the
            // code pointer is tested first.
            if (entry.code && entry.pattern == pattern) {
                return entry.code.get();
            }
        }
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                                   &errorCode, &errorOffset, nullptr));
        if (!code) {
            return nullptr;
        }
        // Slots are refilled in turn: with 16 entries, the seventeenth distinct pattern replaces
        // the first and frees its code, so a returned pointer must not be kept across later calls.
        // A pattern that failed to compile takes no slot.
        Entry& slot = mEntries[mNext];
        mNext = (mNext + 1) % mEntries.size();
        slot.pattern = pattern;
        slot.code = std::move(code);
        return slot.code.get();
    }

    pcre2_match_data* matchData() const { return mMatchData.get(); }
    pcre2_match_context* context() const { return mContext.get(); }

private:
    struct Entry {
        std::string pattern;
        CodePtr code;
    };
    std::array<Entry, 16> mEntries;
    std::size_t mNext = 0;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> mMatchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> mContext;
};

// The application delegate's header supplier's value for the name, if there is one.
std::optional<std::string> askHeaderSupplier(const std::string& name) {
    if (HeaderMgrProvider* delegate = applicationDelegate()) {
        if (HeaderMgr* headers = delegate->getHeaderMgr()) {
            return headers->getHeader(name);
        }
    }
    return std::nullopt;
}

// Built on a thread's first match; PCRE2 match data must not serve two threads at once, and a
// thread-local cache needs no lock.
RegexCache& regexCache() {
    thread_local RegexCache cache;
    return cache;
}

} // namespace

std::string sexp_and(const std::vector<std::string>& args, void* /*context*/) {
    if (args.empty()) {
        throw ParserError("At least one parameter required for and");
    }
    // The arguments were evaluated before the call, so stopping at the first false one skips no
    // nested function.
    for (const std::string& arg : args) {
        if (!Parser::cast_bool(arg)) {
            return "0";
        }
    }
    return "1";
}

std::string sexp_or(const std::vector<std::string>& args, void* /*context*/) {
    if (args.empty()) {
        throw ParserError("At least one parameter required for or");
    }
    for (const std::string& arg : args) {
        if (Parser::cast_bool(arg)) {
            return "1";
        }
    }
    return "0";
}

std::string sexp_not(const std::vector<std::string>& args, void* /*context*/) {
    if (args.size() != 1) {
        throw ParserError("Exactly one parameter required for not");
    }
    return Parser::cast_bool(args[0]) ? "0" : "1";
}

std::string sexp_eq(const std::vector<std::string>& args, void* /*context*/) {
    if (args.size() != 2) {
        throw ParserError("Exactly two parameters required for eq");
    }
    const std::string& a = args[0];
    const std::string& b = args[1];
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size()) {
        return "0";
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && lower(a[i]) != lower(b[i])) {
            return "0";
        }
    }
    return "1";
}

std::string sexp_match(const std::vector<std::string>& args, void* /*context*/) {
    if (args.size() != 2) {
        throw ParserError("Exactly two parameters required for match");
    }
    const std::string& pattern = args[0];
    const std::string& subject = args[1];
    RegexCache& cache = regexCache();
    const pcre2_code* code = cache.compiled(pattern);
    if (code == nullptr) {
        throw ParserError("Unable to compile regular expression '" + pattern + "'");
    }
    // Without match data the match is skipped and an error code takes its place, which ends in the
    // throw below instead of a "0".
    const int rc = cache.matchData() != nullptr
                       ? pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                     subject.size(), 0, 0, cache.matchData(), cache.context())
                       : PCRE2_ERROR_NOMEMORY;
    // Zero is a match too: it says the offset pairs were too few for the captures, as for "(a)" on
    // "a" with the single pair used here.
    if (rc >= 0) {
        return "1";
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return "0";
    }
    // Reaching the match, depth or heap limit ends here, as does any other PCRE2 error code.
    throw ParserError("Internal error processing regular expression '" + pattern + "'");
}

std::string sexp_header(const std::vector<std::string>& args, void* /*context*/) {
    if (args.size() != 1) {
        throw ParserError("Exactly one parameter required for header");
    }
    std::string name = args[0];
    // HeaderMgr caches by exact spelling, so lowering first gives "OSYS" and "osys" one entry.
    for (char& c : name) {
        c = lower(c);
    }
    std::optional<std::string> answer = askHeaderSupplier(name);
    if (!answer) {
        answer.emplace();
    }
    TraceOutput::writeLine("sexp_header Returning ", *answer, " for ", name, "\n");
    return std::move(*answer);
}

} // namespace filter
