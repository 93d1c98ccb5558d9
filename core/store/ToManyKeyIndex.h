#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class ManagedObject;

// The members of one to-many relationship by a text key, compared ignoring ASCII case; the
// members of one key come in relationship order. Built from the relationship on the first
// lookup, then kept in step by the owner, which reports members joining, leaving and
// changing their key, so a lookup costs the same however large the relationship grows.
class ToManyKeyIndex {
public:
    // A member's key; absent when it has none (it is then found under no key).
    using KeyOf = std::function<std::optional<std::string>(const ManagedObject&)>;

    explicit ToManyKeyIndex(KeyOf keyOf) : keyOf_(std::move(keyOf)) {}

    // The members of `relationship` (the owner's current list) whose key equals `key`.
    std::vector<ManagedObject*> find(const std::vector<ManagedObject*>& relationship,
                                     std::string_view key);

    // The member joined the relationship at its end.
    void added(ManagedObject* member);
    void removed(ManagedObject* member);
    void keyChanged(ManagedObject* member);

private:
    struct Entry {
        std::uint64_t order;
        ManagedObject* member;
    };
    struct Place {
        std::optional<std::string> key;
        std::uint64_t order;
    };

    std::optional<std::string> foldedKey(const ManagedObject& member) const;
    void insert(ManagedObject* member, const Place& place);
    void erase(ManagedObject* member, const Place& place);

    KeyOf keyOf_;
    bool built_ = false;
    std::uint64_t next_ = 0;
    std::unordered_map<std::string, std::vector<Entry>> buckets_;
    std::unordered_map<const ManagedObject*, Place> places_;
};

} // namespace store
