#include "core/store/ToManyKeyIndex.h"

#include <algorithm>
#include <cctype>

namespace store {

namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

std::optional<std::string> ToManyKeyIndex::foldedKey(const ManagedObject& member) const {
    if (auto key = keyOf_(member)) {
        return folded(*key);
    }
    return std::nullopt;
}

std::vector<ManagedObject*> ToManyKeyIndex::find(const std::vector<ManagedObject*>& relationship,
                                                 std::string_view key) {
    if (!built_) {
        built_ = true;
        buckets_.clear();
        places_.clear();
        for (ManagedObject* member : relationship) {
            added(member);
        }
    }
    std::vector<ManagedObject*> result;
    if (const auto it = buckets_.find(folded(key)); it != buckets_.end()) {
        result.reserve(it->second.size());
        for (const Entry& entry : it->second) {
            result.push_back(entry.member);
        }
    }
    return result;
}

void ToManyKeyIndex::added(ManagedObject* member) {
    if (!built_ || places_.count(member) != 0) {
        return;
    }
    const Place place{foldedKey(*member), next_++};
    places_.emplace(member, place);
    insert(member, place);
}

void ToManyKeyIndex::removed(ManagedObject* member) {
    const auto it = places_.find(member);
    if (it == places_.end()) {
        return;
    }
    erase(member, it->second);
    places_.erase(it);
}

void ToManyKeyIndex::keyChanged(ManagedObject* member) {
    const auto it = places_.find(member);
    if (it == places_.end()) {
        return;
    }
    auto key = foldedKey(*member);
    if (key == it->second.key) {
        return;
    }
    erase(member, it->second);
    it->second.key = std::move(key);
    insert(member, it->second);
}

void ToManyKeyIndex::insert(ManagedObject* member, const Place& place) {
    if (!place.key) {
        return;
    }
    // Entries stay in relationship order: members join at its end, so their order numbers
    // grow along it.
    auto& bucket = buckets_[*place.key];
    const auto at = std::lower_bound(
        bucket.begin(), bucket.end(), place.order,
        [](const Entry& entry, std::uint64_t order) { return entry.order < order; });
    bucket.insert(at, Entry{place.order, member});
}

void ToManyKeyIndex::erase(ManagedObject* member, const Place& place) {
    if (!place.key) {
        return;
    }
    const auto bucket = buckets_.find(*place.key);
    if (bucket == buckets_.end()) {
        return;
    }
    auto& entries = bucket->second;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [member](const Entry& entry) { return entry.member == member; }),
                  entries.end());
    if (entries.empty()) {
        buckets_.erase(bucket);
    }
}

} // namespace store
