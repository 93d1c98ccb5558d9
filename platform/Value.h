#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A point in time, as seconds since 1970-01-01 00:00 UTC.
struct Date {
    double secondsSince1970 = 0.0;

    static Date now();
    static Date fromSecondsSince1970(double seconds) { return Date{seconds}; }
    // Local midnight of the given calendar day.
    static Date localDate(int year, int month, int day);

    Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }
    double secondsSince(const Date& other) const {
        return secondsSince1970 - other.secondsSince1970;
    }
    auto operator<=>(const Date&) const = default;
};

using Data = std::vector<std::uint8_t>;

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;

// GCC 12 at -O3 reports the variant's inactive members as "may be used uninitialized" when
// a Value is moved or destroyed after inlining (GCC bug 107138, a false positive inside
// <variant>). The diagnostics point at this class's implicit move constructor and destructor,
// so the warning is off inside this class only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The one dynamic value of the suite: null, boolean, integer, real, string, date, data,
// array or dictionary (ordered by key). Property lists, XML-RPC values, store attributes and
// server dictionaries all travel in it.
class Value {
public:
    enum class Type { Null, Boolean, Integer, Real, String, Date, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed access; null when the value holds another type.
    const bool* asBoolean() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

    // Number-like readings: numbers convert, text is read by its leading decimal number
    // (as a number object would), everything else gives zero / false.
    bool boolValue() const;
    std::int64_t integerValue() const;
    std::int32_t intValue() const;
    double doubleValue() const;

    // Text of a string value; empty for other types.
    std::string stringValue() const;

    // Dictionary lookup; null when this is not a dictionary or the key is absent.
    const Value* find(std::string_view key) const;

    // The type's name: "null", "boolean", "integer", "real", "string", "date", "data",
    // "array" or "dictionary".
    std::string_view typeName() const;

    // Human-readable form for log lines (strings as they are).
    std::string description() const;

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Data, Array,
                 Dictionary>
        v_;
};
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// Leading decimal integer of a text ("42abc" gives 42, "abc" gives 0), saturated to 64 bits.
std::int64_t leadingInteger(std::string_view text);
// Leading decimal number of a text, as a floating-point value.
double leadingDouble(std::string_view text);

} // namespace platform
