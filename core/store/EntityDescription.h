#pragma once

#include <functional>
#include <memory>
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
using ObjectFactory =
    std::function<std::unique_ptr<ManagedObject>(ManagedObjectContext&, const EntityDescription&)>;

// One entity of the schema: typed attributes and relationships with their inverses. Indices
// are stable, so objects keep their values in plain vectors.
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
