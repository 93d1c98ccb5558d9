#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class ManagedObject;
class ManagedObjectContext;

enum class AttributeType { String, Date, Boolean, Number, Any };

std::string_view attributeTypeName(AttributeType type);
std::optional<AttributeType> attributeTypeFromName(std::string_view name);

struct AttributeDescription {
    std::string name;
    AttributeType type;
};

struct RelationshipDescription {
    std::string name;
    std::string destination;
    bool toMany;
    std::string inverse;
};

class EntityDescription;

// Makes the objects of one entity as one class: the context provides storage of the class's
// size and alignment (its arena) and the factory constructs the object in it. A factory left
// empty makes plain ManagedObjects.
struct ObjectFactory {
    using Construct = ManagedObject* (*)(void* storage, ManagedObjectContext& context,
                                         const EntityDescription& entity);

    std::size_t size = 0;
    std::size_t alignment = 0;
    Construct construct = nullptr;

    explicit operator bool() const { return construct != nullptr; }

    template <typename T>
    static ObjectFactory of() {
        return {sizeof(T), alignof(T),
                [](void* storage, ManagedObjectContext& context, const EntityDescription& entity)
                    -> ManagedObject* { return ::new (storage) T(context, entity); }};
    }
};

// One entity of the schema: typed attributes and relationships with their inverses. Indices
// are stable, so objects keep their values in plain arrays.
class EntityDescription {
public:
    EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                      std::vector<RelationshipDescription> relationships,
                      ObjectFactory factory = {});

    const std::string& name() const { return name_; }
    std::size_t index() const { return index_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    const ObjectFactory& factory() const { return factory_; }

    std::optional<std::size_t> attributeIndex(std::string_view name) const;
    std::optional<std::size_t> relationshipIndex(std::string_view name) const;

    // Where an object keeps each relationship: to-ones and to-manys are numbered apart, so an
    // object holds one target pointer per to-one and one member list per to-many.
    std::size_t relationshipSlot(std::size_t relationship) const {
        return relationshipSlots_[relationship];
    }
    std::size_t toOneCount() const { return toOneCount_; }
    std::size_t toManyCount() const { return relationships_.size() - toOneCount_; }

    // Set up by the model once all entities are known.
    std::vector<const EntityDescription*> destinations;
    std::vector<std::size_t> inverseIndices;

private:
    friend class ManagedObjectModel;
    std::string name_;
    std::size_t index_ = 0;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    ObjectFactory factory_;
    std::vector<std::size_t> relationshipSlots_;
    std::size_t toOneCount_ = 0;
    std::unordered_map<std::string_view, std::size_t> attributeIndex_;
    std::unordered_map<std::string_view, std::size_t> relationshipIndex_;
};

// The schema: a fixed set of entities, resolved once.
class ManagedObjectModel {
public:
    explicit ManagedObjectModel(std::vector<EntityDescription> entities);
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

    const std::vector<EntityDescription>& entities() const { return entities_; }
    const EntityDescription* entity(std::string_view name) const;

private:
    std::vector<EntityDescription> entities_;
};

} // namespace store
