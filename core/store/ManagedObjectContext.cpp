#include "core/store/ManagedObjectContext.h"

#include <algorithm>

namespace store {

ManagedObjectContext::ManagedObjectContext(const ManagedObjectModel& model)
    : model_(&model), byEntity_(model.entities().size()) {}

ManagedObjectContext::~ManagedObjectContext() {
    // Observers may point at other objects of this graph; silence them before teardown.
    for (auto& object : objects_) {
        object->removeAllObservers();
    }
}

ManagedObject* ManagedObjectContext::adopt(std::unique_ptr<ManagedObject> object,
                                           std::uint64_t objectID) {
    object->objectID_ = objectID;
    nextObjectID_ = std::max(nextObjectID_, objectID + 1);
    ManagedObject* raw = object.get();
    byEntity_[raw->entity().index()].push_back(raw);
    objects_.push_back(std::move(object));
    return raw;
}

ManagedObject* ManagedObjectContext::insertNewObject(const std::string& entityName) {
    const EntityDescription* entity = model_->entity(entityName);
    if (entity == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ManagedObject> object = entity->factory()
                                                ? entity->factory()(*this, *entity)
                                                : std::make_unique<ManagedObject>(*this, *entity);
    ManagedObject* raw = adopt(std::move(object), nextObjectID_);
    noteChange();
    raw->awakeFromInsert();
    return raw;
}

std::optional<std::vector<ManagedObject*>>
ManagedObjectContext::executeFetchRequest(const FetchRequest& request) const {
    const EntityDescription* entity = model_->entity(request.entityName);
    if (entity == nullptr) {
        return std::nullopt;
    }
    std::vector<ManagedObject*> result;
    for (ManagedObject* object : byEntity_[entity->index()]) {
        if (!request.predicate || request.predicate(*object)) {
            result.push_back(object);
        }
    }
    if (request.sort) {
        std::stable_sort(
            result.begin(), result.end(),
            [&](const ManagedObject* a, const ManagedObject* b) { return request.sort(*a, *b); });
    }
    return result;
}

void ManagedObjectContext::setFetchRequestTemplate(const std::string& name,
                                                   FetchRequestTemplate request) {
    templates_.insert_or_assign(name, std::move(request));
}

std::optional<FetchRequest>
ManagedObjectContext::fetchRequestFromTemplate(const std::string& name,
                                               const platform::Dictionary& variables) const {
    const auto it = templates_.find(name);
    if (it == templates_.end()) {
        return std::nullopt;
    }
    return it->second(variables);
}

void ManagedObjectContext::reset() {
    for (auto& object : objects_) {
        object->removeAllObservers();
    }
    objects_.clear();
    for (auto& list : byEntity_) {
        list.clear();
    }
    nextObjectID_ = 1;
    changeCount_ = 0;
}

} // namespace store
