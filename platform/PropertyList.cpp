#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace platform::PropertyList {

namespace {

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<Value> toValue(plist_t node, int depth) {
    if (node == nullptr || depth > 256) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps negative integers as their two's complement.
        return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{kReferenceDateOffset + sec + usec / 1e6});
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        return Value(Data(bytes, bytes + (p ? length : 0)));
    }
    case PLIST_ARRAY: {
        Array array;
        const uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            auto item = toValue(plist_array_get_item(node, i), depth + 1);
            if (item) {
                array.push_back(std::move(*item));
            }
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (it != nullptr) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (item == nullptr) {
                std::free(key);
                break;
            }
            auto value = toValue(item, depth + 1);
            if (key != nullptr && value) {
                dict.insert_or_assign(key, std::move(*value));
            }
            std::free(key);
        }
        std::free(it);
        return Value(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

plist_t fromValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Boolean:
        return plist_new_bool(*value.asBoolean() ? 1 : 0);
    case Value::Type::Integer:
        return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case Value::Type::Real:
        return plist_new_real(*value.asReal());
    case Value::Type::String:
        return plist_new_string(value.asString()->c_str());
    case Value::Type::Date: {
        const double since = value.asDate()->secondsSince1970 - kReferenceDateOffset;
        const double whole = std::floor(since);
        const auto sec = static_cast<int32_t>(
            std::clamp(whole, static_cast<double>(std::numeric_limits<int32_t>::min()),
                       static_cast<double>(std::numeric_limits<int32_t>::max())));
        const auto usec = static_cast<int32_t>(std::lround((since - whole) * 1e6) % 1000000);
        return plist_new_date(sec, usec);
    }
    case Value::Type::Data: {
        const auto& data = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (const auto& item : *value.asArray()) {
            if (plist_t node = fromValue(item)) {
                plist_array_append_item(array, node);
            }
        }
        return array;
    }
    case Value::Type::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : *value.asDictionary()) {
            if (plist_t node = fromValue(item)) {
                plist_dict_set_item(dict, key.c_str(), node);
            }
        }
        return dict;
    }
    }
    return nullptr;
}

} // namespace

std::optional<Value> parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    return toValue(root, 0);
}

std::optional<Value> readFile(const std::filesystem::path& path) {
    const Result<std::string> bytes = readWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

std::string toXml(const Value& value) {
    PlistPtr node(fromValue(value));
    if (!node) {
        node.reset(plist_new_dict());
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    std::string result(xml ? xml : "", xml ? length : 0);
    plist_to_xml_free(xml);
    return result;
}

Result<void> writeFile(const std::filesystem::path& path, const Value& value) {
    return writeFileAtomically(path, toXml(value));
}

} // namespace platform::PropertyList
