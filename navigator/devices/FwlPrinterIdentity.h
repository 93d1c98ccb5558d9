#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The text rules that turn what a printer driver says about a queue into the navigator's
// printer identity: model name, model key and RID.
namespace FwlPrinterIdentity {

// Product-string rule: "(" and ")" removed from both ends, then everything after the first
// "KAVRO " (case-sensitive) when there is one. Absent or empty input gives absent.
// "(KAVRO Inkline Foo)" -> "Inkline Foo"; "(Foo KAVRO Bar)" -> "Bar".
std::optional<std::string> trimStringWithKAVRO(const std::optional<std::string>& product);

// The same rule for the dictionaries of the printer list: an empty product gives an empty text.
std::string deviceIDFromProductKey(std::string_view product);

// Make-and-model rule: the text after the first "KAVRO" (any letter case), cut before the first
// "(", white space trimmed; absent without "KAVRO".
// "KAVRO Inkline Foo (ver 3.1)" -> "Inkline Foo".
std::optional<std::string> makeModelName(std::string_view makeAndModel);

// The RID of an IEEE 1284 device ID: the first ";"-separated piece that, upper-cased, begins
// with "RID" and splits at ":" into exactly two parts gives its second part, upper-cased.
// Nothing is trimmed, so " RID:3A" does not count.
std::optional<std::string> findRIDFromKVIJInfo(std::string_view deviceID);

// The key of the RID map: the model name without its first "KAVRO ", then without its first
// "Kavro " (both case-sensitive).
std::string modelKeyWithModelName(std::string_view modelName);

// True when the upper-cased text contains "KAVRO".
bool containsMakerName(std::string_view text);

} // namespace FwlPrinterIdentity

} // namespace navigator
