#pragma once

#include "core/filter/RecordFieldSource.h"
#include "core/store/ManagedObject.h"
#include "core/store/VantleModelKeys.h"

#include <string_view>

namespace store {

// One registration record of the user: a manufacturer code and its fields.
class RegRecord : public ManagedObject, public filter::RecordFieldSource {
public:
    using ManagedObject::ManagedObject;

    void awakeFromInsert() override;

    // Tab-separated "CODE:value" pieces; a piece whose fifth character is not ":" is ignored.
    void setRecordFromString(std::string_view record);
    // Nothing without a "MFGR" entry; otherwise mfgr, dtcr = now, and one field per entry.
    void setRecordFromDictionary(const platform::Dictionary& fields);

    std::vector<ManagedObject*> fields() const { return toMany(RegRecordKeys::kToFields); }

    // The record's keyed access as text, for the filter language's field function.
    std::string valueForFieldKey(const std::string& key) const override;

protected:
    // The value of the first field whose code matches the key ignoring case; empty text
    // when there is none.
    platform::Value valueForUndefinedKey(const std::string& key) const override;
};

} // namespace store
