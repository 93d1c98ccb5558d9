#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The error of the suite's own functions: a domain naming the part that failed ("AtomicFile",
// "ProcessStartError", "XML-RPC", ...), a code that means something within that domain (an
// errno value, a fault code; 0 when there is none) and a message for the log. Types the
// programs' documents fix by name (store::StoreError, FwlError, ParserError) keep their own
// form and convert to and from this one where they meet our code.
struct [[nodiscard]] Error {
    std::string domain;
    int code = 0;
    std::string message;

    bool operator==(const Error&) const = default;

    // "domain (code): message", the code left out when it is 0, for log lines.
    std::string description() const;

    // The exception being handled (or `exception`) as an error of `domain`: its what() as the
    // message, "unknown exception" for one that is no std::exception. Call it in a catch block.
    static Error fromException(std::string domain,
                               std::exception_ptr exception = std::current_exception());
};

// Thrown by Result::value() and Result::error() when asked for what the result does not hold,
// as std::bad_expected_access is: a fault of the caller, never a way to report an error.
class BadResultAccess : public std::exception {
public:
    const char* what() const noexcept override {
        return "Result accessed for what it does not hold";
    }
};

// A value or the Error that prevented it, in the manner of C++23's std::expected<T, Error>
// (which GCC 12 does not have). Made from a T or from an Error:
//     Result<int> parse(std::string_view text) {
//         if (text.empty()) return Error{"Parse", EINVAL, "empty text"};
//         return 42;
//     }
template <typename T>
class [[nodiscard]] Result {
    static_assert(!std::is_reference_v<T> && !std::is_same_v<std::remove_cv_t<T>, Error>,
                  "Result holds a value type other than Error");

public:
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Error> && !std::is_same_v<std::decay_t<U>, Result>)
        Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return checkedValue(*this); }
    const T& value() const& { return checkedValue(*this); }
    T&& value() && { return std::move(checkedValue(*this)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const {
        if (has_value()) {
            throw BadResultAccess();
        }
        return std::get<1>(state_);
    }

private:
    template <typename Self>
    static auto& checkedValue(Self& self) {
        if (!self.has_value()) {
            throw BadResultAccess();
        }
        return std::get<0>(self.state_);
    }

    std::variant<T, Error> state_;
};

// Success with nothing to hand back, or the Error. A default-made Result<void> is success, so
// `return {};` reports it.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }

    void value() const {
        if (error_) {
            throw BadResultAccess();
        }
    }

    const Error& error() const {
        if (!error_) {
            throw BadResultAccess();
        }
        return *error_;
    }

private:
    std::optional<Error> error_;
};

} // namespace platform
