#include "core/store/EntityDescription.h"

#include <stdexcept>

namespace store {

std::string_view attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "string";
    case AttributeType::Date:
        return "date";
    case AttributeType::Boolean:
        return "boolean";
    case AttributeType::Number:
        return "number";
    case AttributeType::Any:
        return "any";
    }
    return "any";
}

std::optional<AttributeType> attributeTypeFromName(std::string_view name) {
    for (const auto type : {AttributeType::String, AttributeType::Date, AttributeType::Boolean,
                            AttributeType::Number, AttributeType::Any}) {
        if (attributeTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     std::vector<RelationshipDescription> relationships,
                                     ObjectFactory factory)
    : name_(std::move(name)), attributes_(std::move(attributes)),
      relationships_(std::move(relationships)), factory_(factory) {
    std::size_t toMany = 0;
    for (const auto& relationship : relationships_) {
        relationshipSlots_.push_back(relationship.toMany ? toMany++ : toOneCount_++);
    }
}

std::optional<std::size_t> EntityDescription::attributeIndex(std::string_view name) const {
    const auto it = attributeIndex_.find(name);
    if (it == attributeIndex_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::size_t> EntityDescription::relationshipIndex(std::string_view name) const {
    const auto it = relationshipIndex_.find(name);
    if (it == relationshipIndex_.end()) {
        return std::nullopt;
    }
    return it->second;
}

ManagedObjectModel::ManagedObjectModel(std::vector<EntityDescription> entities)
    : entities_(std::move(entities)) {
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        auto& entity = entities_[i];
        entity.index_ = i;
        for (std::size_t a = 0; a < entity.attributes_.size(); ++a) {
            entity.attributeIndex_.emplace(entity.attributes_[a].name, a);
        }
        for (std::size_t r = 0; r < entity.relationships_.size(); ++r) {
            entity.relationshipIndex_.emplace(entity.relationships_[r].name, r);
        }
    }
    // Resolve destinations and inverses; a schema that names an unknown entity is a
    // programming error caught at start-up.
    for (auto& entity : entities_) {
        for (const auto& relationship : entity.relationships_) {
            const EntityDescription* destination = this->entity(relationship.destination);
            if (destination == nullptr) {
                throw std::logic_error("relationship " + relationship.name +
                                       " names an unknown entity");
            }
            const auto inverse = destination->relationshipIndex(relationship.inverse);
            if (!inverse) {
                throw std::logic_error("relationship " + relationship.name + " has no inverse");
            }
            entity.destinations.push_back(destination);
            entity.inverseIndices.push_back(*inverse);
        }
    }
}

const EntityDescription* ManagedObjectModel::entity(std::string_view name) const {
    for (const auto& entity : entities_) {
        if (entity.name() == name) {
            return &entity;
        }
    }
    return nullptr;
}

} // namespace store
