#include "core/store/FilterCheck.h"

#include "core/filter/FilterEvaluation.h"
#include "core/filter/ParserError.h"
#include "core/store/RegRecord.h"
#include "platform/DebugLog.h"

namespace store {

namespace {

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace

bool isHiddenByFilter(const platform::Value& filter, const std::vector<RegRecord*>& records,
                      std::string_view owner) {
    const std::string* text = filter.asString();
    if (text == nullptr || characterCount(*text) < 3) {
        return false;
    }
    bool hidden = true;
    for (const RegRecord* record : records) {
        std::string result;
        try {
            result = filter::evaluateFilterForRecord(*text, record);
        } catch (const filter::ParserError& error) {
            DebugLog("%@ filter %@ raised a parser error: %@", owner, *text, error.message());
            continue;
        }
        hidden = result != "1";
        DebugLog("Evaluating %@ filter %@ for first time, result is %d derived from %s", owner,
                 *text, hidden ? 1 : 0, result);
        if (!hidden) {
            break;
        }
    }
    return hidden;
}

} // namespace store
