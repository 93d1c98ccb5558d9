#pragma once

#include "core/store/EntityDescription.h"
#include "core/store/ManagedObject.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

namespace store {

using ObjectPredicate = std::function<bool(const ManagedObject&)>;
using ObjectOrdering = std::function<bool(const ManagedObject&, const ManagedObject&)>;

// A fetch: one entity, an optional predicate and an optional sort.
struct FetchRequest {
    std::string entityName;
    ObjectPredicate predicate;
    ObjectOrdering sort;
};

// A stored fetch request: made into a FetchRequest with its substitution variables.
using FetchRequestTemplate = std::function<FetchRequest(const platform::Dictionary& variables)>;

// The object graph of one store: owns every object, inserts, fetches and counts changes. The
// objects, their attribute and relationship storage and the text read from a store file are
// placed in one arena, freed at once by reset() or the context's end.
class ManagedObjectContext {
public:
    explicit ManagedObjectContext(const ManagedObjectModel& model);
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;
    ~ManagedObjectContext();

    const ManagedObjectModel& model() const { return *model_; }

    // A new object of the entity, made by the entity's class and woken with awakeFromInsert;
    // null for an unknown entity.
    ManagedObject* insertNewObject(const std::string& entityName);
    template <typename T>
    T* insertNew(const std::string& entityName) {
        return dynamic_cast<T*>(insertNewObject(entityName));
    }

    // Objects of one entity in insertion order; absent for an unknown entity (a failed fetch).
    std::optional<std::vector<ManagedObject*>>
    executeFetchRequest(const FetchRequest& request) const;
    const std::vector<ManagedObject*>& objectsOfEntity(std::size_t entityIndex) const {
        return byEntity_[entityIndex];
    }
    std::size_t objectCount() const { return objects_.size(); }

    void setFetchRequestTemplate(const std::string& name, FetchRequestTemplate request);
    // The stored request of that name with the variables substituted; absent when unknown.
    std::optional<FetchRequest>
    fetchRequestFromTemplate(const std::string& name, const platform::Dictionary& variables) const;

    // Change count since the last save or clearChanges().
    bool hasChanges() const { return changeCount_ != 0; }
    std::uint64_t changeCount() const { return changeCount_; }
    void clearChanges() { changeCount_ = 0; }
    void noteChange() { ++changeCount_; }

    // Drops every object (used before a load replaces the graph).
    void reset();

    // Storage in the arena, kept until reset(); what is constructed there must be destroyed
    // by its owner (objects destroy their attribute and relationship storage).
    void* allocate(std::size_t bytes, std::size_t alignment) {
        return arena_.take(bytes, alignment);
    }

private:
    friend class StoreFile;
    // A new object of the entity in the arena with the id, not yet woken.
    ManagedObject* make(const EntityDescription& entity, std::uint64_t objectID);
    // A copy of the text in the arena, followed by a NUL.
    const char* copyText(std::string_view text) {
        char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        return copy;
    }
    void destroyObjects();

    // The standard monotonic resource, asked directly rather than through memory_resource's
    // virtual allocate: a load asks it for every object and every text.
    class Arena final : public std::pmr::monotonic_buffer_resource {
    public:
        void* take(std::size_t bytes, std::size_t alignment) {
            return monotonic_buffer_resource::do_allocate(bytes, alignment);
        }
    };

    const ManagedObjectModel* model_;
    Arena arena_;
    std::vector<ManagedObject*> objects_;
    std::vector<std::vector<ManagedObject*>> byEntity_;
    std::map<std::string, FetchRequestTemplate> templates_;
    std::uint64_t nextObjectID_ = 1;
    std::uint64_t changeCount_ = 0;
};

} // namespace store
