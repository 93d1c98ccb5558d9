#include "platform/Value.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace platform {

Date Date::now() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return Date{duration_cast<duration<double>>(since).count()};
}

Date Date::localDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return Date{static_cast<double>(std::mktime(&tm))};
}

std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t result = 0;
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (result > (maxValue - digit) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : maxValue;
        }
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

double leadingDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double result = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), result);
    (void)ptr;
    return ec == std::errc() ? result : 0.0;
}

bool Value::boolValue() const {
    switch (type()) {
    case Type::Boolean:
        return *asBoolean();
    case Type::Integer:
        return *asInteger() != 0;
    case Type::Real:
        return *asReal() != 0.0;
    case Type::String: {
        // A text reads as true when it starts with Y, y, T, t or a non-zero digit.
        const std::string& s = *asString();
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (i >= s.size()) {
            return false;
        }
        const char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') {
            return true;
        }
        return leadingInteger(s) != 0;
    }
    default:
        return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
    case Type::Boolean:
        return *asBoolean() ? 1 : 0;
    case Type::Integer:
        return *asInteger();
    case Type::Real: {
        const double d = *asReal();
        if (std::isnan(d)) {
            return 0;
        }
        if (d >= 9.2e18) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (d <= -9.2e18) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(d);
    }
    case Type::String:
        return leadingInteger(*asString());
    default:
        return 0;
    }
}

std::int32_t Value::intValue() const {
    const std::int64_t v = integerValue();
    // Truncate to 32 bits as a 32-bit integer reading would.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

double Value::doubleValue() const {
    switch (type()) {
    case Type::Boolean:
        return *asBoolean() ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(*asInteger());
    case Type::Real:
        return *asReal();
    case Type::String:
        return leadingDouble(*asString());
    default:
        return 0.0;
    }
}

std::string Value::stringValue() const {
    if (const auto* s = asString()) {
        return *s;
    }
    return {};
}

const Value* Value::find(std::string_view key) const {
    const auto* d = asDictionary();
    if (d == nullptr) {
        return nullptr;
    }
    const auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

namespace {

std::string formatReal(double d) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("nan");
}

std::string formatDate(const Date& date) {
    const auto t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

void describe(const Value& value, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    switch (value.type()) {
    case Value::Type::Null:
        out += "<null>";
        break;
    case Value::Type::Boolean:
        out += *value.asBoolean() ? "1" : "0";
        break;
    case Value::Type::Integer:
        out += std::to_string(*value.asInteger());
        break;
    case Value::Type::Real:
        out += formatReal(*value.asReal());
        break;
    case Value::Type::String:
        out += *value.asString();
        break;
    case Value::Type::Date:
        out += formatDate(*value.asDate());
        break;
    case Value::Type::Data: {
        static const char* hex = "0123456789abcdef";
        out += '<';
        for (const auto byte : *value.asData()) {
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        out += '>';
        break;
    }
    case Value::Type::Array: {
        out += "(\n";
        const auto& array = *value.asArray();
        for (std::size_t i = 0; i < array.size(); ++i) {
            out += pad + "    ";
            describe(array[i], out, indent + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += pad + ")";
        break;
    }
    case Value::Type::Dictionary: {
        out += "{\n";
        for (const auto& [key, item] : *value.asDictionary()) {
            out += pad + "    " + key + " = ";
            describe(item, out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    }
}

} // namespace

std::string_view Value::typeName() const {
    switch (type()) {
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Integer:
        return "integer";
    case Type::Real:
        return "real";
    case Type::String:
        return "string";
    case Type::Date:
        return "date";
    case Type::Data:
        return "data";
    case Type::Array:
        return "array";
    case Type::Dictionary:
        return "dictionary";
    }
    return "null";
}

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0);
    return out;
}

} // namespace platform
