#include "core/store/RegRecord.h"

#include "core/store/ManagedObjectContext.h"
#include "core/store/TextCompare.h"

namespace store {

void RegRecord::awakeFromInsert() {
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()), "dtcr");
}

void RegRecord::setRecordFromString(std::string_view record) {
    platform::Dictionary fields;
    while (true) {
        const auto tab = record.find('\t');
        const std::string_view piece = record.substr(0, tab);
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
    const auto mfgr = fields.find("MFGR");
    if (mfgr == fields.end()) {
        return;
    }
    ManagedObject::setValueForKey(
        mfgr->second.isString() ? mfgr->second : platform::Value(identifierText(mfgr->second)),
        "mfgr");
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()), "dtcr");
    for (const auto& [code, value] : fields) {
        ManagedObject* field = managedObjectContext().insertNewObject("RegField");
        field->setValueForKey(platform::Value(code), "fkey");
        field->setValueForKey(value.isString() ? value : platform::Value(identifierText(value)),
                              "fval");
        field->setToOne("toRegRec", this);
    }
}

platform::Value RegRecord::valueForUndefinedKey(const std::string& key) const {
    for (const ManagedObject* field : toMany("toFields")) {
        if (equalsIgnoringCase(field->primitiveValueForKey("fkey").stringValue(), key)) {
            return field->primitiveValueForKey("fval");
        }
    }
    return platform::Value(std::string());
}

std::string RegRecord::valueForFieldKey(const std::string& key) const {
    return identifierText(valueForKey(key));
}

} // namespace store
