#include "core/filter/Parser.h"

#include "core/filter/CompiledFilter.h"
#include "core/filter/ParserError.h"
#include "core/filter/SexpBuiltins.h"
#include "core/filter/SexpReader.h"

#include <utility>

namespace filter {

namespace {

// The counter is 32 bits wide by definition; wrap instead of overflowing.
std::int32_t stepped(std::int32_t value, std::int32_t delta) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(delta));
}

// The items of one list being read: the first is the function name, the rest its arguments.
// A name read from the input is kept as a view of it; a name that is the value of a nested
// list, or that was built from escapes, is kept in nameStorage (and the view follows it when
// the frame moves).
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
// for every record. An evaluation started from inside a called function, while the thread's
// set is in use, takes a set of its own; a set grown by deep input is let go instead of kept.
class FramePool {
public:
    FramePool() {
        if (!tSpare.inUse) {
            tSpare.inUse = true;
            mFrames = &tSpare.frames;
        } else {
            mFrames = &mOwnFrames;
        }
        if (mFrames->empty()) {
            mFrames->resize(kKeptFrames);
        }
        mFrames->front().clear();
    }
    ~FramePool() {
        if (mFrames != &tSpare.frames) {
            return;
        }
        if (mFrames->size() > kKeptFrames) {
            std::vector<Frame>().swap(*mFrames);
        }
        tSpare.inUse = false;
    }
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    std::vector<Frame>& frames() { return *mFrames; }

private:
    static constexpr std::size_t kKeptFrames = 16;

    struct Spare {
        std::vector<Frame> frames;
        bool inUse = false;
    };
    static thread_local Spare tSpare;

    std::vector<Frame>* mFrames;
    std::vector<Frame> mOwnFrames;
};

thread_local FramePool::Spare FramePool::tSpare;

// The table every Parser starts with: the built-ins, in the order they are registered.
constexpr FunctionTable::Inline kBuiltinTable = [] {
    FunctionTable::Inline table;
    const std::pair<std::string_view, sexp_function> builtins[] = {
        {"and", sexp_and}, {"or", sexp_or},       {"not", sexp_not},
        {"eq", sexp_eq},   {"match", sexp_match},
    };
    for (const auto& [name, function] : builtins) {
        const std::uint64_t key = FunctionTable::keyOf(name);
        table.insert(table.slotFor(key, name),
                     {key, name.data(), name.size(), {function, nullptr}});
    }
    return table;
}();

// The trace lines of the built-ins' registration, in their order, written at once.
constexpr char kBuiltinTrace[] = "Added function and\n"
                                 "Added function or\n"
                                 "Added function not\n"
                                 "Added function eq\n"
                                 "Added function match\n";

} // namespace

Parser::Parser() : mFunctions(kBuiltinTable) {
    TraceOutput::writeLine(kBuiltinTrace);
}

Parser::~Parser() = default;

void Parser::addFunction(std::string_view name, sexp_function function, void* context) {
    mFunctions.enter(name, {function, context});
    TraceOutput::writeLine("Added function ", name, "\n");
}

std::string Parser::evaluate(const char* text) {
    SexpStream in(text != nullptr ? std::string_view(text) : std::string_view());
    return evaluate(in);
}

// Reads list after list with an explicit stack instead of recursing, so that deeply nested
// input cannot exhaust the call stack. A nested list behaves exactly as a recursive
// evaluation of the rest of the stream would: its value is appended to the enclosing list.
// (Such an evaluation would give empty text if it started at the end of the stream, but a
// "(" just read never leaves the stream there.)
std::string Parser::evaluate(SexpStream& in) {
    if (in.eof() || in.fail()) {
        return {};
    }
    SexpReader reader(in);
    FramePool pool;
    std::vector<Frame>& frames = pool.frames();
    std::size_t depth = 0;
    Frame* frame = &frames[0];
    std::string scratch;
    for (;;) {
        std::string_view text;
        switch (reader.next(text, scratch)) {
        case TokenType::ATOM:
            // Text in scratch is overwritten by the next escaped atom; input text stays.
            frame->add(text, text.data() != scratch.data());
            break;
        case TokenType::OPEN_PAREN:
            mNesting = stepped(mNesting, 1);
            ++depth;
            if (depth == frames.size()) {
                frames.emplace_back();
            }
            frame = &frames[depth];
            frame->clear();
            break;
        case TokenType::CLOSE_PAREN: {
            mNesting = stepped(mNesting, -1);
            if (mNesting < 0) {
                throw ParserError("Too many closing parenthesis");
            }
            if (!frame->hasName) {
                throw ParserError("Empty function call");
            }
            const func_call* found = mFunctions.find(frame->name);
            if (found == nullptr) {
                throw ParserError("Unrecognized function " + std::string(frame->name));
            }
            // A copy: the function may add to the table.
            const func_call call = *found;
            reader.store();
            if (depth == 0) {
                return call.function(frame->args, call.context);
            }
            Frame& parent = frames[depth - 1];
            parent.add(call.function(frame->args, call.context));
            reader.load();
            --depth;
            frame = &parent;
            break;
        }
        case TokenType::END_OF_INPUT: {
            if (frame->count() > 1 || mNesting > 0) {
                throw ParserError("Malformed s-expression.  Missing closing parenthesis?");
            }
            std::string result = frame->hasName ? std::string(frame->name) : std::string();
            if (depth == 0) {
                return result;
            }
            --depth;
            frame = &frames[depth];
            frame->add(std::move(result));
            break;
        }
        }
    }
}

std::string Parser::evaluate(CompiledFilter& filter) {
    if (mNesting != 0) {
        SexpStream in(filter.text());
        return evaluate(in);
    }
    return filter.run(mFunctions, mNesting);
}

SexpToken Parser::get_token(SexpStream& in) {
    std::string_view text;
    std::string scratch;
    SexpReader reader(in);
    const TokenType type = reader.next(text, scratch);
    return {type, type == TokenType::ATOM ? std::string(text) : std::string()};
}

} // namespace filter
