#include "core/filter/Parser.h"

#include "core/filter/ParserError.h"
#include "core/filter/SexpBuiltins.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> gTraceToStandardOutput{true};
std::atomic<std::FILE*> gTraceOutput{nullptr};

bool isSpace(int c) {
    // Only these six, whatever the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes that end a run of plain bytes: in a bare word white space, ")" and the backslash; in a
// quoted string the double quote and the backslash.
struct StopTables {
    std::array<bool, 256> bare{};
    std::array<bool, 256> quoted{};
    constexpr StopTables() {
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r', ')', '\\'}) {
            bare[static_cast<unsigned char>(c)] = true;
        }
        quoted[static_cast<unsigned char>('"')] = true;
        quoted[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr StopTables kStops;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsLowered(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

// The length, first and last byte of a name in one word: names with different keys differ.
constexpr std::uint64_t nameKey(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    return (static_cast<std::uint64_t>(name.size()) << 16) |
           (static_cast<std::uint64_t>(static_cast<unsigned char>(name.front())) << 8) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(name.back()));
}

bool sameName(std::string_view a, std::uint64_t aKey, std::string_view b, std::uint64_t bKey) {
    return aKey == bKey &&
           (a.size() <= 2 || std::memcmp(a.data() + 1, b.data() + 1, a.size() - 2) == 0);
}

// The counter is 32 bits wide by definition; wrap instead of overflowing.
std::int32_t stepped(std::int32_t value, std::int32_t delta) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(delta));
}

std::size_t plainRun(std::string_view text, std::size_t from, bool quoted) {
    const std::array<bool, 256>& stops = quoted ? kStops.quoted : kStops.bare;
    std::size_t end = from;
    while (end < text.size() && !stops[static_cast<unsigned char>(text[end])]) {
        ++end;
    }
    return end;
}

// The rest of an atom that holds escapes, read byte by byte into scratch.
void readEscapedRest(SexpStream& in, bool quoted, std::string& scratch) {
    const int terminator = quoted ? '"' : ' ';
    for (;;) {
        const int c = in.get();
        if (c == SexpStream::kEof || c == terminator) {
            return;
        }
        if (!quoted && (isSpace(c) || c == ')')) {
            in.putback(static_cast<char>(c));
            return;
        }
        if (c == '\\') {
            const int next = in.get();
            switch (next) {
            case SexpStream::kEof:
                throw ParserError("Invalid escape");
            case '"':
            case '\\':
                scratch.push_back(static_cast<char>(next));
                break;
            case 'n':
                scratch.push_back('\n');
                break;
            case 't':
                scratch.push_back('\t');
                break;
            default:
                throw ParserError(std::string("Invalid escape \\") + static_cast<char>(next));
            }
        } else {
            scratch.push_back(static_cast<char>(c));
        }
        const std::string_view more = in.remaining();
        const std::size_t run = plainRun(more, 0, quoted);
        scratch.append(more.data(), run);
        in.skip(run);
    }
}

// Reads one token. An atom's text is left in text: a view into the input when the atom holds
// no escape, else a view of scratch, where the resolved text was built.
// Inlined: it runs once per token.
[[gnu::always_inline]] inline TokenType readToken(SexpStream& in, std::string_view& text,
                                                  std::string& scratch) {
    const std::string_view rest = in.remaining();
    std::size_t start = 0;
    while (start < rest.size() && isSpace(rest[start])) {
        ++start;
    }
    if (start == rest.size()) {
        in.skip(start);
        in.peek(); // notes the end, as reading on would
        return TokenType::END_OF_INPUT;
    }
    const char first = rest[start];
    if (first == '(' || first == ')') {
        in.skip(start + 1);
        return first == '(' ? TokenType::OPEN_PAREN : TokenType::CLOSE_PAREN;
    }
    const bool quoted = first == '"';
    // The first byte of a bare word is taken literally, even a backslash.
    const std::size_t begin = quoted ? start + 1 : start;
    const std::size_t end = plainRun(rest, start + 1, quoted);
    text = rest.substr(begin, end - begin);
    if (end == rest.size()) {
        in.skip(end);
        in.get(); // reading on meets the end
        return TokenType::ATOM;
    }
    const char stop = rest[end];
    if (stop == (quoted ? '"' : ' ')) {
        in.skip(end + 1); // the terminator is consumed
        return TokenType::ATOM;
    }
    in.skip(end);
    if (stop != '\\') {
        return TokenType::ATOM; // white space or ")" after a bare word starts the next token
    }
    scratch.assign(text);
    readEscapedRest(in, quoted, scratch);
    text = scratch;
    return TokenType::ATOM;
}

// The items of one list being read: the first is the function name, the rest its arguments.
// A name read from the input is kept as a view of it; a name that is the value of a nested
// list is kept in nameStorage (and the view follows it when the frame moves).
struct Frame {
    bool hasName = false;
    bool nameInStorage = false;
    std::string_view name;
    std::string nameStorage;
    std::vector<std::string> args;

    Frame() = default;
    Frame(Frame&& other) noexcept
        : hasName(other.hasName), nameInStorage(other.nameInStorage), name(other.name),
          nameStorage(std::move(other.nameStorage)), args(std::move(other.args)) {
        if (nameInStorage) {
            name = nameStorage;
        }
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    Frame& operator=(Frame&&) = delete;

    void add(std::string_view item, bool itemIsStable) {
        if (hasName) {
            args.emplace_back(item);
        } else if (itemIsStable) {
            name = item;
            hasName = true;
        } else {
            nameStorage.assign(item);
            setStoredName();
        }
    }
    void add(std::string&& item) {
        if (hasName) {
            args.push_back(std::move(item));
        } else {
            nameStorage = std::move(item);
            setStoredName();
        }
    }
    std::size_t count() const { return (hasName ? 1 : 0) + args.size(); }
    void clear() {
        hasName = false;
        nameInStorage = false;
        name = {};
        args.clear();
    }

private:
    void setStoredName() {
        name = nameStorage;
        hasName = true;
        nameInStorage = true;
    }
};

// Frame storage is kept per thread between evaluations, since the client makes a fresh Parser
// for every record. An evaluation started from inside a called function takes a set of its
// own; a set grown by deep input is let go instead of kept.
class FramePool {
public:
    FramePool() {
        std::vector<std::vector<Frame>>& spare = spareSets();
        if (!spare.empty()) {
            mFrames = std::move(spare.back());
            spare.pop_back();
        }
        if (mFrames.empty()) {
            mFrames.resize(kKeptFrames);
        }
        mFrames[0].clear();
    }
    ~FramePool() {
        if (mFrames.size() > kKeptFrames) {
            return;
        }
        try {
            spareSets().push_back(std::move(mFrames));
        } catch (const std::bad_alloc&) {
            // Not kept, then; the next evaluation makes a new set.
        }
    }
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    std::vector<Frame>& frames() { return mFrames; }

private:
    static constexpr std::size_t kKeptFrames = 16;

    static std::vector<std::vector<Frame>>& spareSets() {
        thread_local std::vector<std::vector<Frame>> sets;
        return sets;
    }

    std::vector<Frame> mFrames;
};

struct Builtin {
    std::string_view name;
    std::uint64_t key;
    sexp_function function;
};

constexpr Builtin kBuiltins[] = {
    {"and", nameKey("and"), sexp_and},       {"or", nameKey("or"), sexp_or},
    {"not", nameKey("not"), sexp_not},       {"eq", nameKey("eq"), sexp_eq},
    {"match", nameKey("match"), sexp_match},
};

// The trace lines of the built-ins' registration, in their order, written at once.
constexpr std::string_view kBuiltinTrace = "Added function and\n"
                                           "Added function or\n"
                                           "Added function not\n"
                                           "Added function eq\n"
                                           "Added function match\n";

} // namespace

Parser::Parser() {
    for (const Builtin& builtin : kBuiltins) {
        Entry& entry = mFunctions[mFunctionCount++];
        entry.name = builtin.name;
        entry.key = builtin.key;
        entry.call = func_call{builtin.function, nullptr};
    }
    writeTrace({kBuiltinTrace});
}

Parser::~Parser() = default;

void Parser::addFunction(std::string_view name, sexp_function function, void* context) {
    Entry* entry = findEntry(name);
    if (entry == nullptr) {
        entry = mFunctionCount < mFunctions.size()
                    ? &mFunctions[mFunctionCount++]
                    : mMoreFunctions.emplace_back(std::make_unique<Entry>()).get();
        entry->storage.assign(name);
        entry->name = entry->storage;
        entry->key = nameKey(name);
    }
    entry->call = func_call{function, context};
    writeTrace({"Added function ", name, "\n"});
}

Parser::Entry* Parser::findEntry(std::string_view name) {
    const std::uint64_t key = nameKey(name);
    for (std::size_t i = 0; i < mFunctionCount; ++i) {
        if (sameName(mFunctions[i].name, mFunctions[i].key, name, key)) {
            return &mFunctions[i];
        }
    }
    for (const std::unique_ptr<Entry>& entry : mMoreFunctions) {
        if (sameName(entry->name, entry->key, name, key)) {
            return entry.get();
        }
    }
    return nullptr;
}

const func_call* Parser::findFunction(std::string_view name) const {
    Entry* entry = const_cast<Parser*>(this)->findEntry(name);
    return entry != nullptr ? &entry->call : nullptr;
}

std::string Parser::evaluate(const char* text) {
    SexpStream in(text != nullptr ? std::string_view(text) : std::string_view());
    return evaluate(in);
}

// Reads list after list with an explicit stack instead of recursing, so that deeply nested
// input cannot exhaust the call stack. A nested list behaves exactly as a recursive
// evaluation of the rest of the stream would: its value is appended to the enclosing list.
std::string Parser::evaluate(SexpStream& in) {
    if (in.eof() || in.fail()) {
        return {};
    }
    FramePool pool;
    std::vector<Frame>& frames = pool.frames();
    std::size_t depth = 0;
    std::string scratch;
    for (;;) {
        std::string_view text;
        switch (readToken(in, text, scratch)) {
        case TokenType::ATOM:
            // Text in scratch is overwritten by the next escaped atom; input text stays.
            frames[depth].add(text, text.data() != scratch.data());
            break;
        case TokenType::OPEN_PAREN:
            mNesting = stepped(mNesting, 1);
            if (in.eof() || in.fail()) {
                // A nested evaluation that starts at the end of the stream gives empty text.
                frames[depth].add(std::string());
                break;
            }
            ++depth;
            if (depth == frames.size()) {
                frames.emplace_back();
            } else {
                frames[depth].clear();
            }
            break;
        case TokenType::CLOSE_PAREN: {
            mNesting = stepped(mNesting, -1);
            if (mNesting < 0) {
                throw ParserError("Too many closing parenthesis");
            }
            Frame& frame = frames[depth];
            if (!frame.hasName) {
                throw ParserError("Empty function call");
            }
            const func_call* call = findFunction(frame.name);
            if (call == nullptr) {
                throw ParserError("Unrecognized function " + std::string(frame.name));
            }
            std::string result = call->function(frame.args, call->context);
            if (depth == 0) {
                return result;
            }
            frames[--depth].add(std::move(result));
            break;
        }
        case TokenType::END_OF_INPUT: {
            Frame& frame = frames[depth];
            if (frame.count() > 1 || mNesting > 0) {
                throw ParserError("Malformed s-expression.  Missing closing parenthesis?");
            }
            std::string result = frame.hasName ? std::string(frame.name) : std::string();
            if (depth == 0) {
                return result;
            }
            frames[--depth].add(std::move(result));
            break;
        }
        }
    }
}

SexpToken Parser::get_token(SexpStream& in) {
    std::string_view text;
    std::string scratch;
    const TokenType type = readToken(in, text, scratch);
    return {type, type == TokenType::ATOM ? std::string(text) : std::string()};
}

bool Parser::cast_bool(std::string_view text) {
    return !(text.empty() || equalsLowered(text, "0") || equalsLowered(text, "false") ||
             equalsLowered(text, "no") || equalsLowered(text, "n"));
}

void Parser::setTraceOutput(std::FILE* output) {
    gTraceOutput.store(output, std::memory_order_relaxed);
    gTraceToStandardOutput.store(false, std::memory_order_release);
}

std::FILE* Parser::traceOutput() {
    if (gTraceToStandardOutput.load(std::memory_order_acquire)) {
        return stdout;
    }
    return gTraceOutput.load(std::memory_order_relaxed);
}

void Parser::writeTrace(std::initializer_list<std::string_view> parts) {
    std::FILE* output = traceOutput();
    if (output == nullptr) {
        return;
    }
    // One write per line: the stream is locked once, and lines from threads never interleave.
    char buffer[256];
    std::size_t used = 0;
    std::string spill;
    for (std::string_view part : parts) {
        if (const std::size_t end = part.find('\0'); end != std::string_view::npos) {
            part = part.substr(0, end);
        }
        if (spill.empty() && used + part.size() <= sizeof buffer) {
            std::memcpy(buffer + used, part.data(), part.size());
            used += part.size();
        } else {
            if (spill.empty()) {
                spill.assign(buffer, used);
            }
            spill.append(part);
        }
    }
    if (spill.empty()) {
        std::fwrite(buffer, 1, used, output);
    } else {
        std::fwrite(spill.data(), 1, spill.size(), output);
    }
}
