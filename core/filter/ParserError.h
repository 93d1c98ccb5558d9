#pragma once

#include <string>

namespace filter {

// The one error of the filter evaluator, raised by value. It owns its message, so a text
// composed where the error arose stays valid wherever it is caught.
class ParserError {
public:
    explicit ParserError(std::string message);
    ParserError(const ParserError&) = default;
    ParserError(ParserError&&) noexcept = default;
    ParserError& operator=(const ParserError&) = default;
    ParserError& operator=(ParserError&&) noexcept = default;
    virtual ~ParserError();

    const std::string& message() const { return mMessage; }

private:
    std::string mMessage;
};

} // namespace filter
