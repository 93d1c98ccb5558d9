#include "core/store/ManagedObject.h"

#include "core/store/ManagedObjectContext.h"

#include <algorithm>

namespace store {

namespace {

const platform::Value kNull;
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

ManagedObject::ManagedObject(ManagedObjectContext& context, const EntityDescription& entity)
    : context_(&context), entity_(&entity), attributes_(entity.attributes().size()),
      relations_(entity.relationships().size()) {}

platform::Value ManagedObject::valueForKey(const std::string& key) const {
    if (const auto index = entity_->attributeIndex(key)) {
        return attributes_[*index];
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
    attributes_[*index] = std::move(*converted);
    markChanged();
    attributeChanged(*index);
    didChangeValueForKey(key);
    return std::nullopt;
}

std::vector<const KeyValueCoding*> ManagedObject::objectsForKey(const std::string& key) const {
    std::vector<const KeyValueCoding*> result;
    if (const auto index = entity_->relationshipIndex(key)) {
        const RelationSlot& slot = relations_[*index];
        if (!entity_->relationships()[*index].toMany) {
            if (slot.one != nullptr) {
                result.push_back(slot.one);
            }
        } else {
            result.assign(slot.many.begin(), slot.many.end());
        }
    }
    return result;
}

const platform::Value& ManagedObject::primitiveValueForKey(std::string_view key) const {
    const auto index = entity_->attributeIndex(key);
    return index ? attributes_[*index] : kNull;
}

void ManagedObject::setPrimitiveValue(std::size_t attributeIndex, platform::Value value) {
    attributes_[attributeIndex] = std::move(value);
    markChanged();
    attributeChanged(attributeIndex);
}

ManagedObject* ManagedObject::toOne(std::string_view relationship) const {
    const auto index = entity_->relationshipIndex(relationship);
    if (!index) {
        return nullptr;
    }
    return relations_[*index].one;
}

const std::vector<ManagedObject*>& ManagedObject::toMany(std::string_view relationship) const {
    const auto index = entity_->relationshipIndex(relationship);
    return index ? relations_[*index].many : kNoObjects;
}

void ManagedObject::unlinkFromMany(std::size_t relationship, ManagedObject* target) {
    auto& members = relations_[relationship].many;
    const auto it = std::find(members.begin(), members.end(), target);
    if (it != members.end()) {
        members.erase(it);
        toManyMemberRemoved(relationship, target);
    }
}

// Points relationship `relationship` of this object at target, one side only.
void ManagedObject::linkToOne(std::size_t relationship, ManagedObject* target) {
    relations_[relationship].one = target;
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
            target->relations_[inverse].many.push_back(this);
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
        auto& members = relations_[*index].many;
        if (std::find(members.begin(), members.end(), target) == members.end()) {
            members.push_back(target);
            toManyMemberAdded(*index, target);
            target->relations_[inverse].many.push_back(this);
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
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i].isNull()) {
            continue;
        }
        out += first ? " " : "; ";
        first = false;
        out += entity_->attributes()[i].name + " = " + attributes_[i].description();
    }
    return out + (first ? "}" : " }");
}

} // namespace store
