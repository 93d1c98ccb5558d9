/*
 * Registers "field" with the hook itself as the context, then turns each call back into a lookup
 * in the bound record, refusing values that are not plain ASCII.
 */
#include "core/filter/RecordSexpHook.h"

#include "core/filter/ParserError.h"
#include "platform/DebugLog.h"

#include <algorithm>

namespace filter {

RecordSexpHook::RecordSexpHook(Parser& parser, const RecordFieldSource* record) : mRecord(record) {
    parser.addFunction("field", sexp_field, this);
}

RecordSexpHook::~RecordSexpHook() = default;

std::string RecordSexpHook::sexp_field(const std::vector<std::string>& args, void* context) {
    if (context == nullptr) {
        return {};
    }
    return static_cast<const RecordSexpHook*>(context)->doSexpField(args);
}

std::string RecordSexpHook::doSexpField(const std::vector<std::string>& args) const {
    if (args.size() != 1) {
        throw ParserError("Exactly one parameter required for field");
    }
    const std::string& code = args[0];
    DebugLog("In doSexpField looking for field %s", code);
    // A hook without a record answers empty text, which passes the check below.
    std::string value = mRecord != nullptr ? mRecord->valueForFieldKey(code) : std::string();
    // Where char is signed, byte 0xC3 reads as -61 and would never reach 0x80, hence the cast.
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        throw ParserError("Field value is not 7-bit ASCII for field " + code);
    }
    DebugLog("doSexpField is about to return %@ for field %s", value, code);
    return value;
}

} // namespace filter
