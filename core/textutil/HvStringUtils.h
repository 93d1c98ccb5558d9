#pragma once

#include "platform/Value.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
} // namespace pugi

namespace textutil {

// Operations on immutable UTF-8 text. Each answers new text and leaves its input alone.
// Character sets are UTF-8 texts listing their characters.
namespace HvStringUtils {

// Fills placeholders "<" + four characters + ">" from the fields (looked up exactly; a
// missing code gives empty text), searching again from the start after every replacement.
// With escaping, values are percent-encoded (UTF-8, upper-case hex) except for the
// characters allowed in a URL. Stops, answering the text as substituted so far, when the
// first "<" is not closed by the first ">" exactly five characters later.
std::string stringBySubstitutingFieldsFromDictionary(
    std::string_view text, const std::map<std::string, std::string>& fields, bool withEscaping);
// The same with a dictionary of values: strings as they are, numbers by their text, other
// values as empty text.
std::string stringBySubstitutingFieldsFromDictionary(std::string_view text,
                                                     const platform::Dictionary& fields,
                                                     bool withEscaping);

// The words and quoted phrases of the text, with "(", ")", "," and tab read as spaces.
std::vector<std::string> getList(std::string_view text);

// Every character of the text that is in the set replaced by the given character.
std::string replaceCharacters(std::string_view text, std::string_view characterSet, char withChar);

// Only the characters of the text that are in the set, in their order.
std::string stringWithCharactersFromSelf(std::string_view text, std::string_view characterSet);

// The text with the first occurrence of the target replaced; the text itself when the
// target does not occur (or is empty).
std::string replaceString(std::string_view text, std::string_view target,
                          std::string_view withString);

// A new random (version 4) UUID: 36 characters, upper-case hexadecimal in groups of
// 8-4-4-4-12 joined by hyphens.
std::string generateUuid();

// The text value of the first node the XPath selects, or absent when it selects none. An
// invalid XPath is logged, described through error (when given) and answers absent.
std::optional<std::string> getXmlProp(std::string_view xpath, const pugi::xml_document& fromDoc,
                                      std::string* error);

} // namespace HvStringUtils

} // namespace textutil
