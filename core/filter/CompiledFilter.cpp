#include "core/filter/CompiledFilter.h"

#include "core/filter/ParserError.h"
#include "core/filter/SexpReader.h"
#include "core/filter/SexpStream.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace filter {

// Reads the text as Parser::evaluate(SexpStream&) does on a counter at 0, noting calls instead
// of making them. From a counter at 0 the counter always equals the number of lists open, so
// every nesting error, and the end of the evaluation, follows from the text.
class CompiledFilter::Builder {
public:
    explicit Builder(CompiledFilter& filter)
        : mFilter(filter), mLists(tStacks.lists), mArgs(tStacks.args), mResults(tStacks.results) {
        // Every call closes a list that a "(" opened: room for all at once, and no moves.
        std::size_t opens = 0;
        const std::string_view text = filter.mText;
        for (std::size_t at = text.find('('); at != std::string_view::npos;
             at = text.find('(', at + 1)) {
            ++opens;
        }
        mFilter.mCalls.reserve(opens);
    }
    // The stacks are emptied for the next build; kept unless a large text grew them.
    ~Builder() {
        constexpr std::size_t kKept = 64;
        const auto reset = [](auto& stack) {
            stack.clear();
            if (stack.capacity() > kKept) {
                std::remove_reference_t<decltype(stack)>().swap(stack);
            }
        };
        reset(mLists);
        reset(mArgs);
        reset(mResults);
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void build() {
        SexpStream in(mFilter.mText);
        SexpReader reader(in);
        std::string scratch;
        openList();
        try {
            for (;;) {
                std::string_view text;
                switch (reader.next(text, scratch)) {
                case TokenType::ATOM:
                    addLiteral(text);
                    break;
                case TokenType::OPEN_PAREN:
                    ++mNesting;
                    openList();
                    break;
                case TokenType::CLOSE_PAREN:
                    --mNesting;
                    if (mNesting < 0) {
                        return raise("Too many closing parenthesis");
                    }
                    if (!mLists.back().hasName) {
                        return raise("Empty function call");
                    }
                    closeList();
                    break;
                case TokenType::END_OF_INPUT:
                    return end();
                }
            }
        } catch (const ParserError& error) {
            raise(error.message());
        }
    }

private:
    // A list being read, its first item the function name, the others its arguments. The
    // arguments of the lists open are kept on one stack, and so are the calls whose results
    // are their items (with the item: 0 is the name); each list knows where its own start.
    struct List {
        bool hasName = false;
        std::string name;
        std::size_t firstArg = 0;
        std::size_t firstResult = 0;
    };

    void openList() { mLists.push_back({false, {}, mArgs.size(), mResults.size()}); }

    // Of the innermost list.
    std::size_t items() const {
        const List& list = mLists.back();
        return (list.hasName ? 1 : 0) + mArgs.size() - list.firstArg;
    }

    void addLiteral(std::string_view text) {
        List& list = mLists.back();
        if (list.hasName) {
            mArgs.emplace_back(text);
        } else {
            list.name.assign(text);
            list.hasName = true;
        }
    }

    void addResult(std::uint32_t call) {
        mResults.emplace_back(call, static_cast<std::uint32_t>(items()));
        List& list = mLists.back();
        if (list.hasName) {
            mArgs.emplace_back();
        } else {
            list.hasName = true;
        }
    }

    // The innermost list becomes the next call; the calls whose results are its items learn
    // where they go, and its own result becomes an item of the enclosing list.
    void closeList() {
        const auto index = static_cast<std::uint32_t>(mFilter.mCalls.size());
        List& list = mLists.back();
        Call& call = mFilter.mCalls.emplace_back();
        call.name = std::move(list.name);
        call.nameKey = FunctionTable::keyOf(call.name);
        const auto args = mArgs.begin() + static_cast<std::ptrdiff_t>(list.firstArg);
        call.args.assign(std::make_move_iterator(args), std::make_move_iterator(mArgs.end()));
        mArgs.erase(args, mArgs.end());
        call.nesting = mNesting;
        const auto results = mResults.begin() + static_cast<std::ptrdiff_t>(list.firstResult);
        for (auto it = results; it != mResults.end(); ++it) {
            const auto [source, item] = *it;
            Call& earlier = mFilter.mCalls[source];
            earlier.destinationCall = index;
            if (item == 0) {
                earlier.destination = Destination::Name;
                call.nameFilled = true;
            } else {
                earlier.destination = Destination::Argument;
                earlier.destinationArg = item - 1;
            }
        }
        mResults.erase(results, mResults.end());
        mLists.pop_back(); // never the top level: the counter, still at least 0, counts it out
        addResult(index);
    }

    void end() {
        if (items() > 1 || mNesting > 0) {
            return raise("Malformed s-expression.  Missing closing parenthesis?");
        }
        // The top level, holding at most one value.
        mFilter.mEndNesting = mNesting;
        if (!mResults.empty()) {
            mFilter.mCalls[mResults.front().first].destination = Destination::Value;
        } else {
            mFilter.mEnd = mLists.back().name;
        }
    }

    void raise(std::string message) {
        mFilter.mRaises = true;
        mFilter.mEnd = std::move(message);
        mFilter.mEndNesting = mNesting;
    }

    // Stack storage kept per thread from one build to the next (a build calls nothing that
    // could build again).
    struct Stacks {
        std::vector<List> lists;
        std::vector<std::string> args;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> results;
    };
    static thread_local Stacks tStacks;

    CompiledFilter& mFilter;
    std::vector<List>& mLists;
    std::vector<std::string>& mArgs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& mResults;
    std::int32_t mNesting = 0; // cannot wrap: the text is shorter than its range
};

thread_local CompiledFilter::Builder::Stacks CompiledFilter::Builder::tStacks;

CompiledFilter::CompiledFilter(std::string_view text) : mText(text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("Filter text too long to compile");
    }
    Builder(*this).build();
}

// The result is made right in its slot: the slot's text goes first, and no string is moved.
template <typename Make>
[[gnu::always_inline]] inline void CompiledFilter::placeResult(std::string& slot,
                                                               const Make& make) {
    std::destroy_at(&slot);
    try {
        ::new (static_cast<void*>(&slot)) std::string(make());
    } catch (...) {
        ::new (static_cast<void*>(&slot)) std::string();
        throw;
    }
    if (slot.capacity() > kKeptResultCapacity) {
        mHoldsLargeResults = true;
    }
}

// Large results are let go once a run is over, so that a compiled filter kept for later runs
// does not keep large values.
void CompiledFilter::releaseLargeResults() {
    const auto release = [](std::string& text) {
        if (text.capacity() > kKeptResultCapacity) {
            std::string().swap(text);
        }
    };
    for (Call& call : mCalls) {
        if (call.nameFilled) {
            release(call.name);
        }
        std::for_each(call.args.begin(), call.args.end(), release);
    }
    mHoldsLargeResults = false;
}

std::string CompiledFilter::run(const FunctionTable& functions, std::int32_t& nesting) {
    struct RunDone {
        CompiledFilter& filter;
        ~RunDone() {
            if (filter.mHoldsLargeResults) {
                filter.releaseLargeResults();
            }
        }
    } done{*this};
    for (Call& call : mCalls) {
        nesting = call.nesting;
        const std::uint64_t key = call.nameFilled ? FunctionTable::keyOf(call.name) : call.nameKey;
        const func_call* found = functions.find(call.name, key);
        if (found == nullptr) {
            throw ParserError("Unrecognized function " + call.name);
        }
        // A copy: the function may add to the table.
        const func_call target = *found;
        const auto make = [&call, target] { return target.function(call.args, target.context); };
        switch (call.destination) {
        case Destination::Value:
            return make(); // the last call, its ")" closing the top level: nesting is final
        case Destination::Argument:
            placeResult(mCalls[call.destinationCall].args[call.destinationArg], make);
            break;
        case Destination::Name:
            placeResult(mCalls[call.destinationCall].name, make);
            break;
        case Destination::Nowhere:
            make();
            break;
        }
    }
    nesting = mEndNesting;
    if (mRaises) {
        throw ParserError(mEnd);
    }
    return mEnd;
}

} // namespace filter
