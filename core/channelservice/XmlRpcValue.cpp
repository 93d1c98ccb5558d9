/*
 * Converts between platform::Value and xmlrpc-c values, and turns a response document into a value
 * or an error. encode and decode walk nested values recursively down to kMaxDepth; helpers return
 * an empty optional and leave the reason in *error. The public conversions run them inside
 * guarded(), so exceptions become reasons too, and resultOf makes the final Result. A response
 * passes parserHazard first, then withBmpCharactersOnly, then the xmlrpc-c parser, then decode;
 * the hazard check has to stay ahead of the parser. The state shared between calls is xmlrpc-c's
 * own XML size limit, raised once.
 */
#include "core/channelservice/XmlRpcValue.h"

#include "core/channelservice/RemoteCaller.h"

#include <xmlrpc-c/util.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <xmlrpc-c/girerr.hpp>
#include <xmlrpc-c/xml.hpp>

namespace channelservice {

namespace XmlRpcValue {

namespace {

using platform::Value;

// With a null pointer the reason is dropped; the caller still learns of the failure from the empty
// return value.
void setError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// True for code points that XML 1.0 documents may hold.
bool isXmlChar(std::uint32_t c) {
    // The gaps between the ranges shut out the control characters below 0x20 other than tab, line
    // feed and carriage return, the surrogates, and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Three bytes long, so putting it in place of a four-byte sequence cannot make the text outgrow
// the space reserved for it.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The text as xmlrpc-c can carry it: well-formed UTF-8 made only of XML characters, with the
// characters outside the Basic Multilingual Plane (which xmlrpc-c refuses) replaced by
// U+FFFD. Absent, with the reason in *error, when the text is not such UTF-8.
std::optional<std::string> xmlText(std::string_view text, std::string* error) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        // The high bits of the lead byte give the sequence length, and minimum is the smallest
        // code point that needs that length. For bytes C3 A9, c starts as 0x03 and the loop below
        // makes it (0x03 << 6) | 0x29 = 0xE9, which is above the minimum of 0x80.
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            setError(error, "text is not UTF-8 (byte " + std::to_string(i) + ")");
            return std::nullopt;
        }
        // Has to come before the loop over the continuation bytes, which would otherwise read past
        // the end of the text.
        if (i + length > text.size()) {
            setError(error, "text ends inside a UTF-8 sequence");
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                setError(error, "text is not UTF-8 (byte " + std::to_string(i + k) + ")");
                return std::nullopt;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Refuses overlong forms and surrogates. Bytes C0 AF decode to 0x2F, which is below 0x80
        // and so should have been a single byte.
        if (c < minimum || (c >= 0xD800 && c <= 0xDFFF)) {
            setError(error, "text is not UTF-8 (byte " + std::to_string(i) + ")");
            return std::nullopt;
        }
        // Also stops values above 0x10FFFF, which a four-byte sequence can spell and the check
        // above lets through.
        if (!isXmlChar(c)) {
            setError(error,
                     "text holds character U+" + std::to_string(c) + " that XML cannot carry");
            return std::nullopt;
        }
        if (c >= 0x10000) {
            out += kReplacementCharacter;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// The response with every four-byte UTF-8 sequence (a character outside the Basic
// Multilingual Plane, on which xmlrpc-c's parser fails the whole document) replaced by U+FFFD.
std::string withBmpCharactersOnly(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    for (std::size_t i = 0; i < xml.size();) {
        const auto lead = static_cast<unsigned char>(xml[i]);
        // Only a complete sequence is replaced: F0 9F 98 80 becomes EF BF BD. Other bytes,
        // malformed ones included, are copied unchanged and left for the parser to judge.
        if (lead >= 0xF0 && lead <= 0xF4 && i + 3 < xml.size() &&
            (static_cast<unsigned char>(xml[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(xml[i + 2]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(xml[i + 3]) & 0xC0) == 0x80) {
            out += kReplacementCharacter;
            i += 4;
        } else {
            out += xml[i++];
        }
    }
    return out;
}

// A 64-bit decimal integer with an optional sign, as xmlrpc-c reads <i8> without failing.
bool isInt64Text(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    // std::from_chars takes a minus sign but no plus sign, so a plus is cut off here while a minus
    // is put back below by parsing the whole text: "+5" is parsed as "5", "-5" as it stands.
    const std::string_view digits =
        !text.empty() && (negative || text.front() == '+') ? text.substr(1) : text;
    // Refuses empty text, a lone sign, a second sign and white space.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const std::string_view number = negative ? text : digits;
    std::int64_t value = 0;
    // Digits alone do not prove the range: 9223372036854775808 is one too large and fails with an
    // error code, while -9223372036854775808 just fits.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && end == number.data() + number.size();
}

// Empty when the document declares no document type and nests its elements at most
// kMaxElementDepth deep, else the reason. A plain scan of the markup, before any parser sees
// it: xmlrpc-c builds (and frees) its element tree recursively, so deep nesting overflows the
// stack, and a document type can define entities whose expansion takes minutes and gigabytes.
std::string structureHazard(std::string_view xml) {
    int depth = 0;
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(at);
        // Comments, CDATA sections and processing instructions may hold '<' without opening an
        // element, so each is skipped whole. Comments and CDATA must be recognised before the "<!"
        // test below, which would refuse them as declarations.
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t end = xml.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return {}; // unterminated: the parser refuses it
            }
            at = end + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t end = xml.find("]]>", at + 9);
            if (end == std::string_view::npos) {
                return {};
            }
            at = end + 3;
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            const std::size_t end = xml.find("?>", at + 2);
            if (end == std::string_view::npos) {
                return {};
            }
            at = end + 2;
            continue;
        }
        if (rest.substr(0, 2) == "<!") {
            // <!DOCTYPE, <!ENTITY and every other declaration: XML-RPC has no use for them.
            return "document type declaration";
        }
        // The tag's end, outside quoted attribute values (which may hold '>' and "/>").
        std::size_t end = at + 1;
        // quote holds the character that opened the current attribute value, or 0 outside one. In
        // <a b="x>y"> the first '>' is passed over and the tag ends at the second; an apostrophe
        // between double quotes does not end the value.
        for (char quote = 0; end < xml.size() && (quote != 0 || xml[end] != '>'); ++end) {
            if (quote == 0 && (xml[end] == '"' || xml[end] == '\'')) {
                quote = xml[end];
            } else if (xml[end] == quote) {
                quote = 0;
            }
        }
        // A tag that never closes is not reported as a hazard; the document goes on to the parser.
        if (end >= xml.size()) {
            return {};
        }
        if (rest.size() > 1 && rest[1] == '/') {
            --depth;
        } else if (xml[end - 1] != '/' && ++depth > kMaxElementDepth) {
            return "elements nested deeper than " + std::to_string(kMaxElementDepth);
        }
        at = end + 1;
    }
    return {};
}

} // namespace

// Returns the reason the document must not reach the parser, or an empty string. The structure is
// checked first, then the text of each <i8> element.
std::string parserHazard(std::string_view xml) {
    if (std::string structure = structureHazard(xml); !structure.empty()) {
        return structure;
    }
    // This scan stops at each '<', also inside comments and CDATA sections, so an <i8> written
    // there is held to the same rule.
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        std::size_t nameEnd = at + 1;
        while (nameEnd < xml.size() && xml[nameEnd] != '>' && xml[nameEnd] != '/' &&
               !std::isspace(static_cast<unsigned char>(xml[nameEnd]))) {
            ++nameEnd;
        }
        std::string_view name = xml.substr(at + 1, nameEnd - at - 1);
        // A namespace prefix is cut off, so <x:i8> is checked like <i8>. For a closing tag the
        // name scan stops at the '/' at once, which gives an empty name, and the tag is passed
        // over.
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
            name.remove_prefix(colon + 1);
        }
        if (name != "i8") {
            continue;
        }
        const std::size_t tagEnd = xml.find('>', nameEnd);
        if (tagEnd == std::string_view::npos) {
            return "unterminated <i8> element";
        }
        if (xml[tagEnd - 1] == '/') {
            continue; // empty element: the parser reports it safely
        }
        const std::size_t contentEnd = xml.find('<', tagEnd + 1);
        // The content must run straight to a closing tag: <i8>12</i8> is checked as "12", while a
        // child element or a comment inside is refused.
        if (contentEnd == std::string_view::npos || xml.substr(contentEnd, 2) != "</" ||
            !isInt64Text(xml.substr(tagEnd + 1, contentEnd - tagEnd - 1))) {
            return "<i8> element that does not hold a 64-bit integer";
        }
    }
    return {};
}

namespace {

std::optional<xmlrpc_c::value> dateToXmlRpc(const platform::Date& date, std::string* error) {
    using namespace std::chrono;
    const double total = date.secondsSince1970;
    // Years 1 to 9999, the range of dateTime.iso8601.
    constexpr double kFirst = -62135596800.0;
    constexpr double kEnd = 253402300800.0;
    // Must come before the cast to an integer below, which is undefined for NaN, infinities and
    // values out of range.
    if (!std::isfinite(total) || total < kFirst || total >= kEnd) {
        setError(error, "date outside the years 1 to 9999");
        return std::nullopt;
    }
    // Rounding down, not towards zero, keeps the fraction from being negative before 1970: -0.25
    // becomes whole second -1 and 750000 microseconds.
    double whole = std::floor(total);
    auto micro = std::llround((total - whole) * 1e6);
    // Rounding can yield a full second: a fraction of 0.9999997 gives 1000000 microseconds, which
    // is carried over so that the field stays below a million.
    if (micro >= 1000000) {
        whole += 1;
        micro -= 1000000;
    }
    const sys_seconds point{seconds{static_cast<long long>(whole)}};
    // floor finds the midnight at or before the point, also for negative times: -1 second falls on
    // 31 December 1969 at 23:59:59. The fields are in UTC.
    const sys_days day = floor<days>(point);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{point - day};
    xmlrpc_datetime dt{};
    dt.Y = static_cast<unsigned>(static_cast<int>(ymd.year()));
    dt.M = static_cast<unsigned>(ymd.month());
    dt.D = static_cast<unsigned>(ymd.day());
    dt.h = static_cast<unsigned>(time.hours().count());
    dt.m = static_cast<unsigned>(time.minutes().count());
    dt.s = static_cast<unsigned>(time.seconds().count());
    dt.u = static_cast<unsigned>(micro);
    if (dt.Y < 1 || dt.Y > 9999) {
        setError(error, "date outside the years 1 to 9999");
        return std::nullopt;
    }
    return xmlrpc_c::value_datetime(dt);
}

std::optional<Value> dateFromXmlRpc(const xmlrpc_c::value& value, std::string* error) {
    using namespace std::chrono;
    const xmlrpc_datetime dt = xmlrpc_c::value_datetime(value);
    const year_month_day ymd{year{static_cast<int>(dt.Y)}, month{dt.M}, day{dt.D}};
    // ok() refuses days the calendar lacks, such as 30 February. Second 60 is let through for leap
    // seconds and runs into the next minute, so 23:59:60 gives the same total as midnight after
    // it.
    if (!ymd.ok() || dt.h > 23 || dt.m > 59 || dt.s > 60 || dt.u > 999999) {
        setError(error, "unreadable date");
        return std::nullopt;
    }
    // The fields are read as UTC, matching what dateToXmlRpc writes.
    const auto daySeconds = duration_cast<seconds>(sys_days{ymd}.time_since_epoch()).count();
    const double total =
        static_cast<double>(daySeconds) + dt.h * 3600.0 + dt.m * 60.0 + dt.s + dt.u / 1e6;
    return Value(platform::Date{total});
}

// The outermost value has depth 0 and each array or dictionary adds one; a value at kMaxDepth
// still passes. One item that fails makes the whole value fail, with that item's reason.
std::optional<xmlrpc_c::value> encode(const Value& value, int depth, std::string* error) {
    if (depth > kMaxDepth) {
        setError(error, "value nested deeper than " + std::to_string(kMaxDepth));
        return std::nullopt;
    }
    switch (value.type()) {
    case Value::Type::Null:
        return xmlrpc_c::value_nil();
    case Value::Type::Boolean:
        return xmlrpc_c::value_boolean(*value.asBoolean());
    case Value::Type::Integer: {
        // An XML-RPC int holds 32 bits, so a larger integer goes out as a double: 3000000000 is
        // sent as a real number. A double is exact for integers up to 2^53 in size; beyond that
        // the nearest double is sent.
        const std::int64_t i = *value.asInteger();
        if (i >= std::numeric_limits<std::int32_t>::min() &&
            i <= std::numeric_limits<std::int32_t>::max()) {
            return xmlrpc_c::value_int(static_cast<int>(i));
        }
        return xmlrpc_c::value_double(static_cast<double>(i));
    }
    case Value::Type::Real: {
        const double d = *value.asReal();
        // xmlrpc-c cannot format infinities or NaN (it recurses until the stack runs out).
        if (!std::isfinite(d)) {
            setError(error, "real number that is not finite");
            return std::nullopt;
        }
        return xmlrpc_c::value_double(d);
    }
    case Value::Type::String: {
        const auto text = xmlText(*value.asString(), error);
        if (!text) {
            return std::nullopt;
        }
        return xmlrpc_c::value_string(*text);
    }
    case Value::Type::Date:
        return dateToXmlRpc(*value.asDate(), error);
    case Value::Type::Data:
        return xmlrpc_c::value_bytestring(*value.asData());
    case Value::Type::Array: {
        xmlrpc_c::carray items;
        items.reserve(value.asArray()->size());
        for (const Value& item : *value.asArray()) {
            auto converted = encode(item, depth + 1, error);
            if (!converted) {
                return std::nullopt;
            }
            items.push_back(std::move(*converted));
        }
        return xmlrpc_c::value_array(items);
    }
    case Value::Type::Dictionary: {
        xmlrpc_c::cstruct members;
        for (const auto& [key, item] : *value.asDictionary()) {
            const auto name = xmlText(key, error);
            if (!name) {
                // The new text is built from the old reason before setError overwrites it, so the
                // reason from xmlText survives behind the prefix.
                setError(error, "struct member name: " + (error ? *error : std::string()));
                return std::nullopt;
            }
            auto converted = encode(item, depth + 1, error);
            if (!converted) {
                return std::nullopt;
            }
            members.emplace(*name, std::move(*converted));
        }
        return xmlrpc_c::value_struct(members);
    }
    }
    setError(error, "unknown value type");
    return std::nullopt;
}

// The counterpart of encode, with the same depth rule and the same failure of the whole value when
// one item fails.
std::optional<Value> decode(const xmlrpc_c::value& value, int depth, std::string* error) {
    if (depth > kMaxDepth) {
        setError(error, "value nested deeper than " + std::to_string(kMaxDepth));
        return std::nullopt;
    }
    // Asked before type(), since a value that was never filled has no type to switch on.
    if (!value.isInstantiated()) {
        setError(error, "empty value");
        return std::nullopt;
    }
    switch (value.type()) {
    case xmlrpc_c::value::TYPE_INT:
        // Both integer widths end up as the same 64-bit integer, so the reader of the value does
        // not see which one the server used.
        return Value(static_cast<long long>(xmlrpc_c::value_int(value).cvalue()));
    case xmlrpc_c::value::TYPE_I8:
        return Value(static_cast<long long>(xmlrpc_c::value_i8(value).cvalue()));
    case xmlrpc_c::value::TYPE_BOOLEAN:
        return Value(xmlrpc_c::value_boolean(value).cvalue());
    case xmlrpc_c::value::TYPE_DOUBLE:
        return Value(xmlrpc_c::value_double(value).cvalue());
    case xmlrpc_c::value::TYPE_STRING:
        return Value(xmlrpc_c::value_string(value).cvalue());
    case xmlrpc_c::value::TYPE_DATETIME:
        return dateFromXmlRpc(value, error);
    case xmlrpc_c::value::TYPE_BYTESTRING:
        return Value(platform::Data(xmlrpc_c::value_bytestring(value).vectorUcharValue()));
    case xmlrpc_c::value::TYPE_NIL:
        return Value();
    case xmlrpc_c::value::TYPE_ARRAY: {
        const xmlrpc_c::carray items = xmlrpc_c::value_array(value).vectorValueValue();
        platform::Array out;
        out.reserve(items.size());
        for (const xmlrpc_c::value& item : items) {
            auto converted = decode(item, depth + 1, error);
            if (!converted) {
                return std::nullopt;
            }
            out.push_back(std::move(*converted));
        }
        return Value(std::move(out));
    }
    case xmlrpc_c::value::TYPE_STRUCT: {
        // This map is sorted by name, so the order of the members is lost here; memberNames reads
        // it from the C struct instead.
        const xmlrpc_c::cstruct members = xmlrpc_c::value_struct(value).cvalue();
        platform::Dictionary out;
        for (const auto& [key, item] : members) {
            auto converted = decode(item, depth + 1, error);
            if (!converted) {
                return std::nullopt;
            }
            out.emplace(key, std::move(*converted));
        }
        return Value(std::move(out));
    }
    default:
        break;
    }
    setError(error, "value of a type XML-RPC does not define");
    return std::nullopt;
}

// Runs a function that returns an optional and turns an exception into an empty one, with the
// exception's text as the reason. The fixed nullopt at the end is why the function must return an
// optional.
template <typename Function>
auto guarded(std::string* error, Function&& function) -> decltype(function()) {
    try {
        return function();
    } catch (const std::exception& e) {
        setError(error, e.what());
    } catch (...) {
        setError(error, "unknown failure in xmlrpc-c");
    }
    return std::nullopt;
}

// The reason matters only when the optional is empty; it then becomes the message of a
// kValueDomain error.
template <typename T>
platform::Result<T> resultOf(std::optional<T> converted, std::string reason) {
    if (converted) {
        return std::move(*converted);
    }
    return platform::Error{kValueDomain, 0, std::move(reason)};
}

} // namespace

platform::Result<xmlrpc_c::value> toXmlRpc(const platform::Value& value) {
    std::string reason;
    // The lambda and guarded() write to the same string, so the reason is there whether encode
    // refused the value or xmlrpc-c threw. It may be moved only in the next statement, once both
    // are done.
    auto converted = guarded(&reason, [&] { return encode(value, 0, &reason); });
    return resultOf(std::move(converted), std::move(reason));
}

// Failures here carry kValueDomain. resultFromResponseXml calls decode directly instead, because
// its failures belong to the transport domain.
platform::Result<platform::Value> fromXmlRpc(const xmlrpc_c::value& value) {
    std::string reason;
    auto converted = guarded(&reason, [&] { return decode(value, 0, &reason); });
    return resultOf(std::move(converted), std::move(reason));
}

platform::Result<xmlrpc_c::value> toXmlRpcStruct(const OrderedStruct& members) {
    std::string reason;
    std::string* error = &reason;
    auto converted = guarded(error, [&]() -> std::optional<xmlrpc_c::value> {
        // xmlrpc-c's C++ struct is a std::map, sorted by name; its C struct keeps the order
        // in which members are set.
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value* structP = xmlrpc_struct_new(&env);
        bool failed = false;
        for (const auto& [key, value] : members) {
            // Catches a failed xmlrpc_struct_new before the first member is set, and a failed
            // xmlrpc_struct_set_value from the round before.
            if (env.fault_occurred) {
                break;
            }
            const auto name = xmlText(key, error);
            if (!name) {
                setError(error, "struct member name: " + (error ? *error : std::string()));
                failed = true;
                break;
            }
            // Members start at depth 1, as they do when encode walks a dictionary from depth 0, so
            // both ways of sending a struct allow the same nesting.
            const auto member = encode(value, 1, error);
            if (!member) {
                failed = true;
                break;
            }
            // cValue() hands out a reference of its own.
            xmlrpc_value* memberP = member->cValue();
            xmlrpc_struct_set_value(&env, structP, name->c_str(), memberP);
            // The struct holds its own reference to the member by now, so the one from cValue() is
            // given back.
            xmlrpc_DECREF(memberP);
        }
        std::optional<xmlrpc_c::value> result;
        if (env.fault_occurred) {
            setError(error, env.fault_string != nullptr ? env.fault_string : "xmlrpc-c failed");
        } else if (!failed) {
            // The C++ value takes a reference of its own, which lets the one from
            // xmlrpc_struct_new be released below on success and failure alike.
            result.emplace(structP);
        }
        if (structP != nullptr) {
            xmlrpc_DECREF(structP);
        }
        // Frees the fault string, so it has to follow the copy of that string into the reason
        // above.
        xmlrpc_env_clean(&env);
        return result;
    });
    return resultOf(std::move(converted), std::move(reason));
}

// Lists the member names in the order the C struct holds them, which the sorted C++ map cannot
// show. Anything but a struct gives an empty list, and a failure on the way gives the names read
// so far.
std::vector<std::string> memberNames(const xmlrpc_c::value& value) {
    std::vector<std::string> names;
    if (!value.isInstantiated() || value.type() != xmlrpc_c::value::TYPE_STRUCT) {
        return names;
    }
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    // cValue() hands out a reference of its own.
    xmlrpc_value* structP = value.cValue();
    const int size = xmlrpc_struct_size(&env, structP);
    for (int i = 0; i < size && !env.fault_occurred; ++i) {
        xmlrpc_value* key = nullptr;
        xmlrpc_value* member = nullptr;
        xmlrpc_struct_read_member(&env, structP, static_cast<unsigned>(i), &key, &member);
        // After a failed read, key and member are not set, so the loop ends before it would
        // release them.
        if (env.fault_occurred) {
            break;
        }
        const char* text = nullptr;
        xmlrpc_read_string(&env, key, &text);
        if (!env.fault_occurred && text != nullptr) {
            names.emplace_back(text);
            // xmlrpc_read_string allocates the text with malloc and leaves it to the caller to
            // free.
            std::free(const_cast<char*>(text));
        }
        xmlrpc_DECREF(key);
        xmlrpc_DECREF(member);
    }
    xmlrpc_DECREF(structP);
    xmlrpc_env_clean(&env);
    return names;
}

// The limit belongs to the whole process, so it is set once, also when several threads arrive
// together. It is only ever raised: a higher limit that is already in place stays.
void raiseXmlSizeLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (xmlrpc_limit_get(XMLRPC_XML_SIZE_LIMIT_ID) < kXmlSizeLimit) {
            xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, kXmlSizeLimit);
        }
    });
}

platform::Result<Value> resultFromResponseXml(std::string_view responseXml) {
    raiseXmlSizeLimit();
    const auto unreadable = [](const std::string& why) {
        return platform::Error{RemoteCaller::kTransportDomain, 0,
                               "unreadable XML-RPC response: " + why};
    };
    // Must run before parseResponse, since the hazards it looks for do their damage inside the
    // parser.
    std::string error = parserHazard(responseXml);
    if (!error.empty()) {
        return unreadable(error);
    }
    try {
        xmlrpc_c::rpcOutcome outcome;
        xmlrpc_c::xml::parseResponse(withBmpCharactersOnly(responseXml), &outcome);
        // A fault is a readable answer from the server, so it gets its own domain, which replyOf
        // turns into a fault code and string and not a transport error.
        if (!outcome.succeeded()) {
            const xmlrpc_c::fault fault = outcome.getFault();
            return platform::Error{RemoteCaller::kFaultDomain, static_cast<int>(fault.getCode()),
                                   fault.getDescription()};
        }
        // When decode fails, its reason is already in error and control falls through to the last
        // line, where the exceptions caught below end up too.
        if (auto result = decode(outcome.getResult(), 0, &error)) {
            return std::move(*result);
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown failure in xmlrpc-c";
    }
    return unreadable(error);
}

platform::Dictionary replyFromResponseXml(std::string_view responseXml) {
    return RemoteCaller::replyOf(resultFromResponseXml(responseXml));
}

} // namespace XmlRpcValue

} // namespace channelservice
