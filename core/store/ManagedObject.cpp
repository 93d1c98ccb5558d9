#include "core/store/ManagedObject.h"

#include "core/store/ManagedObjectContext.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace store {

namespace {

const platform::Value kNull;
const AttributeSlot kNullSlot;
const std::vector<ManagedObject*> kNoObjects;

} // namespace

std::optional<platform::Value> coerceToAttribute(const platform::Value& value, AttributeType type) {
    if (value.isNull()) {
        return platform::Value();
    }
    switch (type) {
    case AttributeType::String:
        if (value.isString()) {
            return value;
        }
        return std::nullopt;
    case AttributeType::Date:
        if (value.isDate()) {
            return value;
        }
        return std::nullopt;
    case AttributeType::Boolean:
        if (value.isNumber()) {
            return platform::Value(value.boolValue());
        }
        return std::nullopt;
    case AttributeType::Number:
        if (value.isBoolean()) {
            return platform::Value(*value.asBoolean() ? 1 : 0);
        }
        if (value.isInteger() || value.isReal()) {
            return value;
        }
        return std::nullopt;
    case AttributeType::Any:
        return value;
    }
    return std::nullopt;
}

namespace {

// Default-constructed elements of T placed at `storage`, which advances past them.
template <typename T>
T* constructIn(std::byte*& storage, std::size_t count) {
    if (count == 0) {
        return nullptr;
    }
    T* first = reinterpret_cast<T*>(storage);
    for (std::size_t i = 0; i < count; ++i) {
        ::new (static_cast<void*>(first + i)) T();
    }
    storage += count * sizeof(T);
    return first;
}

// One arena block for an object's attribute slots, to-one targets and to-many lists.
std::byte* storageFor(ManagedObjectContext& context, const EntityDescription& entity) {
    static_assert(alignof(AttributeSlot) <= alignof(std::vector<ManagedObject*>) &&
                  alignof(ManagedObject*) <= alignof(std::vector<ManagedObject*>) &&
                  sizeof(AttributeSlot) % alignof(std::vector<ManagedObject*>) == 0 &&
                  sizeof(ManagedObject*) % alignof(std::vector<ManagedObject*>) == 0);
    const std::size_t bytes = entity.attributes().size() * sizeof(AttributeSlot) +
                              entity.toOneCount() * sizeof(ManagedObject*) +
                              entity.toManyCount() * sizeof(std::vector<ManagedObject*>);
    return bytes == 0 ? nullptr
                      : static_cast<std::byte*>(
                            context.allocate(bytes, alignof(std::vector<ManagedObject*>)));
}

} // namespace

ManagedObject::ManagedObject(ManagedObjectContext& context, const EntityDescription& entity)
    : context_(&context), entity_(&entity) {
    std::byte* storage = storageFor(context, entity);
    attributes_ = constructIn<AttributeSlot>(storage, entity.attributes().size());
    toOne_ = constructIn<ManagedObject*>(storage, entity.toOneCount());
    toMany_ = constructIn<std::vector<ManagedObject*>>(storage, entity.toManyCount());
}

ManagedObject::~ManagedObject() {
    // The arena frees the storage itself; what the elements own is freed here.
    for (std::size_t i = 0; i < entity_->attributes().size(); ++i) {
        attributes_[i].~AttributeSlot();
    }
    for (std::size_t i = 0; i < entity_->toManyCount(); ++i) {
        toMany_[i].~vector();
    }
}

platform::Value ManagedObject::valueForKey(const std::string& key) const {
    if (const auto index = entity_->attributeIndex(key)) {
        return attributes_[*index].value();
    }
    return valueForUndefinedKey(key);
}

std::optional<StoreError> ManagedObject::setValueForKey(const platform::Value& value,
                                                        const std::string& key) {
    const auto index = entity_->attributeIndex(key);
    if (!index) {
        return setValueForUndefinedKey(value, key);
    }
    const AttributeType type = entity_->attributes()[*index].type;
    auto converted = coerceToAttribute(value, type);
    if (!converted) {
        return StoreError{"NSInvalidArgumentException",
                          "Unacceptable type of value for attribute: property = \"" + key +
                              "\"; desired type = " + std::string(attributeTypeName(type)) +
                              "; given type = " + std::string(value.typeName()) +
                              "; value = " + value.description() + "."};
    }
    willChangeValueForKey(key);
    attributes_[*index].assign(std::move(*converted));
    markChanged();
    attributeChanged(*index);
    didChangeValueForKey(key);
    return std::nullopt;
}

std::vector<const KeyValueCoding*> ManagedObject::objectsForKey(const std::string& key) const {
    std::vector<const KeyValueCoding*> result;
    if (const auto index = entity_->relationshipIndex(key)) {
        if (!entity_->relationships()[*index].toMany) {
            if (ManagedObject* target = one(*index)) {
                result.push_back(target);
            }
        } else {
            const auto& members = many(*index);
            result.assign(members.begin(), members.end());
        }
    }
    return result;
}

const platform::Value& ManagedObject::primitiveValueForKey(std::string_view key) const {
    const auto index = entity_->attributeIndex(key);
    return index ? attributes_[*index].boxed() : kNull;
}

const AttributeSlot& ManagedObject::attributeSlotForKey(std::string_view key) const {
    const auto index = entity_->attributeIndex(key);
    return index ? attributes_[*index] : kNullSlot;
}

void ManagedObject::setPrimitiveValue(std::size_t attributeIndex, platform::Value value) {
    attributes_[attributeIndex].assign(std::move(value));
    markChanged();
    attributeChanged(attributeIndex);
}

ManagedObject* ManagedObject::toOne(std::string_view relationship) const {
    const auto index = entity_->relationshipIndex(relationship);
    if (!index || entity_->relationships()[*index].toMany) {
        return nullptr;
    }
    return one(*index);
}

const std::vector<ManagedObject*>& ManagedObject::toMany(std::string_view relationship) const {
    const auto index = entity_->relationshipIndex(relationship);
    return index && entity_->relationships()[*index].toMany ? many(*index) : kNoObjects;
}

void ManagedObject::unlinkFromMany(std::size_t relationship, ManagedObject* target) {
    auto& members = many(relationship);
    const auto it = std::find(members.begin(), members.end(), target);
    if (it != members.end()) {
        members.erase(it);
        toManyMemberRemoved(relationship, target);
    }
}

// Points relationship `relationship` of this object at target, one side only.
void ManagedObject::linkToOne(std::size_t relationship, ManagedObject* target) {
    one(relationship) = target;
}

void ManagedObject::setToOne(std::string_view relationship, ManagedObject* target) {
    const auto index = entity_->relationshipIndex(relationship);
    if (!index || entity_->relationships()[*index].toMany) {
        return;
    }
    const std::size_t inverse = entity_->inverseIndices[*index];
    const bool inverseToMany = entity_->destinations[*index]->relationships()[inverse].toMany;
    if (ManagedObject* old = toOne(relationship)) {
        if (old == target) {
            return;
        }
        if (inverseToMany) {
            old->unlinkFromMany(inverse, this);
        } else {
            old->linkToOne(inverse, nullptr);
        }
    }
    linkToOne(*index, target);
    if (target != nullptr) {
        if (inverseToMany) {
            target->many(inverse).push_back(this);
            target->toManyMemberAdded(inverse, this);
        } else {
            if (ManagedObject* previous =
                    target->toOne(target->entity().relationships()[inverse].name)) {
                previous->linkToOne(*index, nullptr);
            }
            target->linkToOne(inverse, this);
        }
    }
    markChanged();
}

void ManagedObject::addToMany(std::string_view relationship, ManagedObject* target) {
    const auto index = entity_->relationshipIndex(relationship);
    if (!index || target == nullptr || !entity_->relationships()[*index].toMany) {
        return;
    }
    const std::size_t inverse = entity_->inverseIndices[*index];
    const auto& inverseDescription = entity_->destinations[*index]->relationships()[inverse];
    if (inverseDescription.toMany) {
        auto& members = many(*index);
        if (std::find(members.begin(), members.end(), target) == members.end()) {
            members.push_back(target);
            toManyMemberAdded(*index, target);
            target->many(inverse).push_back(this);
            target->toManyMemberAdded(inverse, this);
        }
        markChanged();
        return;
    }
    // The inverse is a to-one: setting it moves the target here from any former owner.
    target->setToOne(inverseDescription.name, this);
}

void ManagedObject::markChanged() {
    context_->noteChange();
}

platform::Value ManagedObject::valueForUndefinedKey(const std::string& /*key*/) const {
    return platform::Value();
}

std::optional<StoreError> ManagedObject::setValueForUndefinedKey(const platform::Value& /*value*/,
                                                                 const std::string& key) {
    return StoreError{"NSUnknownKeyException",
                      "the entity " + entity_->name() +
                          " is not key value coding-compliant for the key " + key};
}

std::string ManagedObject::description() const {
    std::string out = "<" + entity_->name() + " " + std::to_string(objectID_) + "> {";
    bool first = true;
    for (std::size_t i = 0; i < entity_->attributes().size(); ++i) {
        if (attributes_[i].isNull()) {
            continue;
        }
        out += first ? " " : "; ";
        first = false;
        out += entity_->attributes()[i].name + " = " + attributes_[i].value().description();
    }
    return out + (first ? "}" : " }");
}

} // namespace store
