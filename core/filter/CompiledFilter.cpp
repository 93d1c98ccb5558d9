#include "core/filter/CompiledFilter.h"

#include "core/filter/ParserError.h"
#include "core/filter/SexpReader.h"
#include "core/filter/SexpStream.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

// Reads the text as Parser::evaluate(SexpStream&) does on a counter at 0, noting calls instead
// of making them. From a counter at 0 the counter always equals the number of lists open, so
// every nesting error, and the end of the evaluation, follows from the text.
class CompiledFilter::Builder {
public:
    explicit Builder(CompiledFilter& filter) : mFilter(filter) {}

    void build() {
        SexpStream in(mFilter.mText);
        SexpReader reader(in);
        std::string scratch;
        mLists.emplace_back();
        try {
            for (;;) {
                std::string_view text;
                switch (reader.next(text, scratch)) {
                case TokenType::ATOM:
                    addLiteral(mLists.back(), text);
                    break;
                case TokenType::OPEN_PAREN:
                    ++mNesting;
                    mLists.emplace_back();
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
    // A list being read. Its first item is the function name, the others its arguments;
    // results records the calls whose results are items (item 0 is the name).
    struct List {
        bool hasName = false;
        std::string name;
        std::vector<std::string> args;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> results;

        std::size_t items() const { return (hasName ? 1 : 0) + args.size(); }
    };

    static void addLiteral(List& list, std::string_view text) {
        if (list.hasName) {
            list.args.emplace_back(text);
        } else {
            list.name.assign(text);
            list.hasName = true;
        }
    }

    static void addResult(List& list, std::uint32_t call) {
        list.results.emplace_back(call, static_cast<std::uint32_t>(list.items()));
        if (list.hasName) {
            list.args.emplace_back();
        } else {
            list.hasName = true;
        }
    }

    // The list becomes the next call; the calls whose results are its items learn where they
    // go, and its own result becomes an item of the enclosing list.
    void closeList() {
        const auto index = static_cast<std::uint32_t>(mFilter.mCalls.size());
        List& list = mLists.back();
        Call call;
        call.name = std::move(list.name);
        call.nameKey = FunctionTable::keyOf(call.name);
        call.args = std::move(list.args);
        call.nesting = mNesting;
        for (const auto& [source, item] : list.results) {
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
        mFilter.mCalls.push_back(std::move(call));
        mLists.pop_back(); // never the top level: the counter, still at least 0, counts it out
        addResult(mLists.back(), index);
    }

    void end() {
        const List& list = mLists.back();
        if (list.items() > 1 || mNesting > 0) {
            return raise("Malformed s-expression.  Missing closing parenthesis?");
        }
        // The top level, holding at most one value.
        mFilter.mEndNesting = mNesting;
        if (!list.results.empty()) {
            mFilter.mCalls[list.results.front().first].destination = Destination::Value;
        } else {
            mFilter.mEnd = list.name;
        }
    }

    void raise(std::string message) {
        mFilter.mRaises = true;
        mFilter.mEnd = std::move(message);
        mFilter.mEndNesting = mNesting;
    }

    CompiledFilter& mFilter;
    std::vector<List> mLists;
    std::int32_t mNesting = 0; // cannot wrap: the text is shorter than its range
};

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
