#pragma once

#include "core/store/AttributeSlot.h"
#include "core/store/EntityDescription.h"
#include "core/store/KeyObservation.h"
#include "core/store/KeyValueCoding.h"
#include "core/store/StoreError.h"
#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

class ManagedObjectContext;

// An object of the store: typed attributes and relationships of one entity, reached by key.
// Keys the entity lacks go to valueForUndefinedKey / setValueForUndefinedKey, which the entity
// classes override. Objects are owned by their context and live as long as it; they and their
// attribute and relationship storage are placed in the context's arena.
class ManagedObject : public KeyValueCoding, public KeyObservable {
public:
    ManagedObject(ManagedObjectContext& context, const EntityDescription& entity);
    ~ManagedObject() override;

    ManagedObjectContext& managedObjectContext() const { return *context_; }
    const EntityDescription& entity() const { return *entity_; }
    std::uint64_t objectID() const { return objectID_; }

    // Keyed access: attributes by name, then the class's fallback.
    platform::Value valueForKey(const std::string& key) const override;
    // Sets an attribute (converted to its type), else the class's fallback. An error means
    // the value does not fit the attribute; nothing was changed then.
    virtual std::optional<StoreError> setValueForKey(const platform::Value& value,
                                                     const std::string& key);

    // Related objects through a relationship name; empty for other keys.
    std::vector<const KeyValueCoding*> objectsForKey(const std::string& key) const override;

    // Attribute access by name without the fallbacks (absent attributes read as null). The
    // reference stays valid, and shows later changes, while the object lives.
    const platform::Value& primitiveValueForKey(std::string_view key) const;
    const platform::Value& primitiveValue(std::size_t attributeIndex) const {
        return attributes_[attributeIndex].boxed();
    }
    void setPrimitiveValue(std::size_t attributeIndex, platform::Value value);
    // The same values read in place, without making a platform::Value of them: for passes
    // over many objects.
    const AttributeSlot& attributeSlot(std::size_t attributeIndex) const {
        return attributes_[attributeIndex];
    }
    const AttributeSlot& attributeSlotForKey(std::string_view key) const;

    // Relationships by name. Setting one side keeps the inverse in step.
    ManagedObject* toOne(std::string_view relationship) const;
    const std::vector<ManagedObject*>& toMany(std::string_view relationship) const;
    void setToOne(std::string_view relationship, ManagedObject* target);
    void addToMany(std::string_view relationship, ManagedObject* target);

    virtual void awakeFromInsert() {}
    // Called once an object and all others of its store are loaded; the store's change count
    // is cleared afterwards.
    virtual void awakeFromFetch() {}

    std::string description() const;

protected:
    virtual platform::Value valueForUndefinedKey(const std::string& key) const;
    virtual std::optional<StoreError> setValueForUndefinedKey(const platform::Value& value,
                                                              const std::string& key);
    platform::Value observedValueForKey(const std::string& key) const override {
        return valueForKey(key);
    }
    // Told after a member joined (at the end) or left a to-many relationship of this object,
    // and after an attribute was set, so subclasses can keep lookups in step.
    virtual void toManyMemberAdded(std::size_t /*relationship*/, ManagedObject* /*member*/) {}
    virtual void toManyMemberRemoved(std::size_t /*relationship*/, ManagedObject* /*member*/) {}
    virtual void attributeChanged(std::size_t /*attributeIndex*/) {}
    // An attribute's storage, to set without change notices (as awakeFromFetch may).
    AttributeSlot& primitiveSlot(std::size_t attributeIndex) { return attributes_[attributeIndex]; }

private:
    friend class ManagedObjectContext;
    friend class StoreFile;

    void linkToOne(std::size_t relationship, ManagedObject* target);
    void unlinkFromMany(std::size_t relationship, ManagedObject* target);
    void markChanged();
    // The storage of a relationship by its index in the entity; it must be of that kind.
    ManagedObject*& one(std::size_t relationship) const {
        return toOne_[entity_->relationshipSlot(relationship)];
    }
    std::vector<ManagedObject*>& many(std::size_t relationship) const {
        return toMany_[entity_->relationshipSlot(relationship)];
    }

    ManagedObjectContext* context_;
    const EntityDescription* entity_;
    std::uint64_t objectID_ = 0;
    // In the context's arena, one per attribute, to-one and to-many of the entity.
    AttributeSlot* attributes_;
    ManagedObject** toOne_;
    std::vector<ManagedObject*>* toMany_;
};

// Converts a value to an attribute's type: null clears, numbers fit booleans and numbers,
// anything fits Any. Absent when the value's type does not fit.
std::optional<platform::Value> coerceToAttribute(const platform::Value& value, AttributeType type);

} // namespace store
