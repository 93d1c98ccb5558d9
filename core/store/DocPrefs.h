#pragma once

#include "core/store/KeyObservation.h"
#include "platform/Value.h"

#include <string>

namespace store {

class ManagedObject;
class ManagedObjectContext;

// The document's preferences: one Prefs object per key (matched ignoring case), the value
// kept as text. Numbers and booleans are stored as decimal text; "1" and "0" read back as
// booleans. Every key is a preference.
class DocPrefs : public KeyObservable {
public:
    // The store of the document whose preferences these are (not owned).
    explicit DocPrefs(ManagedObjectContext& documentStore);

    ManagedObject* prefForKey(const std::string& key) const;
    // Null when no preference of that key exists.
    platform::Value valueForKey(const std::string& key) const;
    void setValueForKey(const platform::Value& value, const std::string& key);
    void setValueForUndefinedKey(const platform::Value& value, const std::string& key) {
        setValueForKey(value, key);
    }

protected:
    platform::Value observedValueForKey(const std::string& key) const override {
        return valueForKey(key);
    }

private:
    ManagedObjectContext* mMyDoc;
};

} // namespace store
