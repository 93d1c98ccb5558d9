/*
 * Turns product, make-and-model and device ID strings into model names, keys and RIDs, without
 * keeping any state. Two functions share productRule and differ in how they report an empty
 * outcome. Those that go through upperCased ignore letter case; the product and key rules do not.
 */
#include "navigator/devices/FwlPrinterIdentity.h"

#include "navigator/workflow/NSStringExtension.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace navigator {

namespace FwlPrinterIdentity {

namespace {

constexpr std::string_view kMakerPrefix = "KAVRO ";

// Works byte by byte and keeps the length, so a position found in the upper-cased copy also fits
// the original text.
std::string upperCased(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string productRule(std::string_view product) {
    const auto first = product.find_first_not_of("()");
    if (first == std::string_view::npos)
        return {};
    const auto last = product.find_last_not_of("()");
    // For "(Foo KAVRO Bar)" first is 1 and last is 13; the prefix is then found at 4, and removing
    // 4 + 6 characters leaves "Bar".
    std::string_view trimmed = product.substr(first, last - first + 1);
    if (const auto at = trimmed.find(kMakerPrefix); at != std::string_view::npos)
        trimmed.remove_prefix(at + kMakerPrefix.size());
    return std::string(trimmed);
}

bool isWhiteSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<std::string> trimStringWithKAVRO(const std::optional<std::string>& product) {
    if (!product || product->empty())
        return std::nullopt;
    // "()" or a bare "KAVRO " leaves nothing: no model rather than an empty model name.
    std::string model = productRule(*product);
    if (model.empty())
        return std::nullopt;
    return model;
}

std::string deviceIDFromProductKey(std::string_view product) {
    return productRule(product);
}

std::optional<std::string> makeModelName(std::string_view makeAndModel) {
    const auto at = upperCased(makeAndModel).find("KAVRO");
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view rest = makeAndModel.substr(at + 5);
    // Cut before the trimming below, so that the space in front of "(" goes too. Text that ends
    // right after the maker name gives an empty string, not an absent one.
    if (const auto parenthesis = rest.find('('); parenthesis != std::string_view::npos)
        rest = rest.substr(0, parenthesis);
    while (!rest.empty() && isWhiteSpace(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && isWhiteSpace(rest.back()))
        rest.remove_suffix(1);
    return std::string(rest);
}

std::optional<std::string> findRIDFromKVIJInfo(std::string_view deviceID) {
    for (const std::string_view piece :
         NSStringExtension::componentsSeparatedByCharacter(deviceID, ';')) {
        const std::string upper = upperCased(piece);
        if (!upper.starts_with("RID"))
            continue;
        const auto parts = NSStringExtension::componentsSeparatedByCharacter(upper, ':');
        // "rid:3a" gives "3A"; "RID:3A:1" has three parts, so the search moves on to the next
        // piece.
        if (parts.size() == 2)
            return std::string(parts[1]);
    }
    return std::nullopt;
}

std::string modelKeyWithModelName(std::string_view modelName) {
    return NSStringExtension::trimString(NSStringExtension::trimString(modelName, "KAVRO "),
                                         "Kavro ");
}

bool containsMakerName(std::string_view text) {
    return upperCased(text).find("KAVRO") != std::string::npos;
}

} // namespace FwlPrinterIdentity

} // namespace navigator
