#include "core/textutil/HvStringUtils.h"

#include "core/textutil/HvMutableStringUtils.h"
#include "core/textutil/Utf8.h"
#include "platform/Log.h"
#include "platform/LogFormat.h"
#include "platform/PercentEncoding.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <random>

namespace textutil {

namespace HvStringUtils {

namespace {

// Characters allowed in a URL (the unreserved characters and the reserved delimiters) stay;
// every other byte of the UTF-8 text is percent-escaped.
std::string percentEscaped(std::string_view text) {
    return platform::percentEncoded(text, "-_.!~*'();/?:@&=+$,");
}

// Runs the substitution with a lookup that answers the value for a four-character code.
template <typename Lookup>
std::string substituteFields(std::string_view text, bool withEscaping, const Lookup& lookup) {
    std::string result(text);
    // A value inserted without escaping may hold placeholders and is substituted in turn; a
    // value that holds its own placeholder would repeat for ever, so the passes are bounded.
    const std::size_t maximumPasses = text.size() + 1024;
    for (std::size_t pass = 0; pass < maximumPasses; ++pass) {
        const std::size_t open = result.find('<');
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = result.find('>');
        if (close == std::string::npos || close <= open ||
            Utf8::length(std::string_view(result).substr(open + 1, close - open - 1)) != 4) {
            break;
        }
        std::string value = lookup(result.substr(open + 1, close - open - 1));
        if (withEscaping) {
            value = percentEscaped(value);
        }
        result.replace(open, close - open + 1, value);
    }
    return result;
}

void fillRandom(std::array<unsigned char, 16>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < bytes.size()) {
        std::random_device device;
        for (; filled < bytes.size(); ++filled) {
            bytes[filled] = static_cast<unsigned char>(device());
        }
    }
}

} // namespace

std::string stringBySubstitutingFieldsFromDictionary(
    std::string_view text, const std::map<std::string, std::string>& fields, bool withEscaping) {
    return substituteFields(text, withEscaping, [&](const std::string& code) {
        const auto it = fields.find(code);
        return it != fields.end() ? it->second : std::string();
    });
}

std::string stringBySubstitutingFieldsFromDictionary(std::string_view text,
                                                     const platform::Dictionary& fields,
                                                     bool withEscaping) {
    return substituteFields(text, withEscaping, [&](const std::string& code) {
        const auto it = fields.find(code);
        if (it == fields.end()) {
            return std::string();
        }
        const platform::Value& value = it->second;
        if (value.isString()) {
            return *value.asString();
        }
        return value.isNumber() ? value.description() : std::string();
    });
}

std::vector<std::string> getList(std::string_view text) {
    std::string rest = replaceCharacters(text, "(),\t", ' ');
    std::vector<std::string> words;
    while (!rest.empty()) {
        words.push_back(HvMutableStringUtils::getString(rest));
    }
    return words;
}

std::string replaceCharacters(std::string_view text, std::string_view characterSet, char withChar) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8::Character c = Utf8::decodeAt(text, i);
        if (Utf8::setContains(characterSet, c.codePoint)) {
            out += withChar;
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

std::string stringWithCharactersFromSelf(std::string_view text, std::string_view characterSet) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8::Character c = Utf8::decodeAt(text, i);
        if (Utf8::setContains(characterSet, c.codePoint)) {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

std::string replaceString(std::string_view text, std::string_view target,
                          std::string_view withString) {
    std::string out(text);
    if (target.empty()) {
        return out;
    }
    if (const std::size_t at = out.find(target); at != std::string::npos) {
        out.replace(at, target.size(), withString);
    }
    return out;
}

std::string generateUuid() {
    std::array<unsigned char, 16> bytes{};
    fillRandom(bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<std::string> getXmlProp(std::string_view xpath, const pugi::xml_document& fromDoc,
                                      std::string* error) {
    const std::string query(xpath);
    pugi::xpath_node found;
    try {
        found = fromDoc.select_node(query.c_str());
    } catch (const pugi::xpath_exception& failure) {
        const std::string description = failure.what();
        platform::Log::write(platform::formatLog("Got error \"%@\" while looking for %@ in XML.",
                                                 description, query));
        if (error != nullptr) {
            *error = description;
        }
        return std::nullopt;
    }
    if (!found) {
        return std::nullopt;
    }
    // The XPath string value: an attribute's value, or all text below an element.
    static const pugi::xpath_query stringValue("string(.)");
    return std::string(stringValue.evaluate_string(found));
}

} // namespace HvStringUtils

} // namespace textutil
