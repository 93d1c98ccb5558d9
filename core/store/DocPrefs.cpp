#include "core/store/DocPrefs.h"

#include "core/store/ManagedObjectContext.h"
#include "core/store/TextCompare.h"
#include "core/store/VantleModelKeys.h"
#include "platform/DebugLog.h"

#include <charconv>

namespace store {

namespace {

// Decimal text of a number as a number object prints it.
std::string numberText(const platform::Value& value) {
    if (value.isBoolean()) {
        return *value.asBoolean() ? "1" : "0";
    }
    if (value.isInteger()) {
        return std::to_string(*value.asInteger());
    }
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *value.asReal());
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

} // namespace

DocPrefs::DocPrefs(ManagedObjectContext& documentStore) : mMyDoc(&documentStore) {}

ManagedObject* DocPrefs::prefForKey(const std::string& key) const {
    FetchRequest request;
    request.entityName = PrefsKeys::kEntity;
    request.predicate = [&key](const ManagedObject& pref) {
        const auto* own = pref.primitiveValueForKey(PrefsKeys::kPrefKey).asString();
        return own != nullptr && equalsIgnoringCase(*own, key);
    };
    const auto fetched = mMyDoc->executeFetchRequest(request);
    if (!fetched || fetched->empty()) {
        return nullptr;
    }
    return fetched->front();
}

platform::Value DocPrefs::valueForKey(const std::string& key) const {
    const ManagedObject* pref = prefForKey(key);
    if (pref == nullptr) {
        return platform::Value();
    }
    const platform::Value& value = pref->primitiveValueForKey(PrefsKeys::kPrefValue);
    if (const auto* text = value.asString()) {
        if (*text == "0") {
            return platform::Value(false);
        }
        if (*text == "1") {
            return platform::Value(true);
        }
    }
    return value;
}

void DocPrefs::setValueForKey(const platform::Value& value, const std::string& key) {
    platform::Value stored = value;
    if (value.isNumber()) {
        stored = platform::Value(numberText(value));
    } else if (!value.isNull() && !value.isString()) {
        DebugLog("Preference %@ cannot hold the value %@; kept as text", key, value);
        stored = platform::Value(value.description());
    }
    ManagedObject* pref = prefForKey(key);
    if (pref == nullptr) {
        pref = mMyDoc->insertNewObject(PrefsKeys::kEntity);
        pref->setValueForKey(platform::Value(key), PrefsKeys::kPrefKey);
    }
    willChangeValueForKey(key);
    pref->setValueForKey(stored, PrefsKeys::kPrefValue);
    didChangeValueForKey(key);
}

} // namespace store
