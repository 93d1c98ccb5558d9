/*
 * Splits a tab-separated line into coded entries, or takes them as a dictionary, and stores each
 * entry as a field object tied to the record. The text path ends in the dictionary path, so both
 * stamp the date and manufacturer alike; lookups by code then scan those field objects.
 */
#include "core/store/RegRecord.h"

#include "core/store/ManagedObjectContext.h"
#include "core/store/TextCompare.h"

namespace store {

void RegRecord::awakeFromInsert() {
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()), RegRecordKeys::kDtcr);
}

void RegRecord::setRecordFromString(std::string_view record) {
    platform::Dictionary fields;
    while (true) {
        const auto tab = record.find('\t');
        // Without a further tab this takes the rest, so the last piece needs no trailing tab.
        const std::string_view piece = record.substr(0, tab);
        // "ABCD:1:2" gives code "ABCD" and value "1:2"; a repeated code keeps its last value.
        if (piece.size() >= 5 && piece[4] == ':') {
            fields.insert_or_assign(std::string(piece.substr(0, 4)),
                                    platform::Value(piece.substr(5)));
        }
        if (tab == std::string_view::npos) {
            break;
        }
        record.remove_prefix(tab + 1);
    }
    setRecordFromDictionary(fields);
}

void RegRecord::setRecordFromDictionary(const platform::Dictionary& fields) {
    // Tested before anything is set, so a refused dictionary leaves the record unchanged. The
    // match is case-sensitive.
    const auto mfgr = fields.find("MFGR");
    if (mfgr == fields.end()) {
        return;
    }
    ManagedObject::setValueForKey(
        mfgr->second.isString() ? mfgr->second : platform::Value(identifierText(mfgr->second)),
        RegRecordKeys::kMfgr);
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()), RegRecordKeys::kDtcr);
    // The "MFGR" entry becomes a field too.
    for (const auto& [code, value] : fields) {
        ManagedObject* field = managedObjectContext().insertNewObject(RegFieldKeys::kEntity);
        field->setValueForKey(platform::Value(code), RegFieldKeys::kFkey);
        field->setValueForKey(value.isString() ? value : platform::Value(identifierText(value)),
                              RegFieldKeys::kFval);
        field->setToOne(RegFieldKeys::kToRegRec, this);
    }
}

platform::Value RegRecord::valueForUndefinedKey(const std::string& key) const {
    for (const ManagedObject* field : toMany(RegRecordKeys::kToFields)) {
        // A key "mfgr" therefore finds the field stored as "MFGR".
        if (equalsIgnoringCase(field->primitiveValueForKey(RegFieldKeys::kFkey).stringValue(),
                               key)) {
            return field->primitiveValueForKey(RegFieldKeys::kFval);
        }
    }
    return platform::Value(std::string());
}

std::string RegRecord::valueForFieldKey(const std::string& key) const {
    return identifierText(valueForKey(key));
}

} // namespace store
