#pragma once

#include "core/filter/FunctionTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// A filter text read once into what evaluating it on a Parser whose nesting counter is 0 does:
// the function calls in the order they are made, each with its name and its literal arguments
// in place and the destination of its result, and then the value returned or the error
// raised. Everything but the calls follows from the text alone, so running it again
// (Parser::evaluate(CompiledFilter&)) reads nothing and builds no argument lists, yet calls
// the same functions with the same arguments in the same order as reading the text would.
// A run fills in the arguments that are results of earlier calls, so one compiled filter
// serves one run at a time.
class CompiledFilter {
public:
    explicit CompiledFilter(std::string_view text);
    CompiledFilter(const CompiledFilter&) = delete;
    CompiledFilter& operator=(const CompiledFilter&) = delete;

    const std::string& text() const { return mText; }

private:
    friend class Parser;

    // Makes the calls with the functions of the table and answers the value, or raises the
    // error, keeping nesting as reading the text would.
    std::string run(const FunctionTable& functions, std::int32_t& nesting);

    // Where a call's result goes: an argument or the name of a later call, or the value of
    // the whole filter (only ever the last call's); nowhere when an error ends the evaluation
    // before it is used.
    enum class Destination : std::uint8_t { Nowhere, Argument, Name, Value };

    struct Call {
        std::string name;          // literal, or put here by an earlier call
        std::uint64_t nameKey = 0; // FunctionTable::keyOf(name) for a literal name
        bool nameFilled = false;
        std::vector<std::string> args; // literal, or put here by earlier calls
        Destination destination = Destination::Nowhere;
        std::uint32_t destinationCall = 0;
        std::uint32_t destinationArg = 0;
        std::int32_t nesting = 0; // the counter after the call's ")"
    };

    class Builder;

    template <typename Make>
    void placeResult(std::string& slot, const Make& make);
    void releaseLargeResults();

    std::string mText;
    std::vector<Call> mCalls;
    // After the last call: an error with the message mEnd, or else the text mEnd as the value
    // when no call's destination is Value.
    bool mRaises = false;
    std::string mEnd;
    std::int32_t mEndNesting = 0;
    // Whether a run left a result larger than kKeptResultCapacity in some call.
    bool mHoldsLargeResults = false;
    static constexpr std::size_t kKeptResultCapacity = 64;
};

} // namespace filter
