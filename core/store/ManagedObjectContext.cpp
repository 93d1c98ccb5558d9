#include "core/store/ManagedObjectContext.h"

#include <algorithm>

namespace store {

namespace {

// Room for one more pointer, grown as push_back would grow it, so that the push_back after
// it cannot throw.
inline void makeRoomForOne(std::vector<ManagedObject*>& list) {
    if (list.size() == list.capacity()) {
        list.reserve(std::max<std::size_t>(16, list.capacity() * 2));
    }
}

} // namespace

ManagedObjectContext::ManagedObjectContext(const ManagedObjectModel& model)
    : model_(&model), byEntity_(model.entities().size()) {}

ManagedObjectContext::~ManagedObjectContext() {
    destroyObjects();
}

void ManagedObjectContext::destroyObjects() {
    // Observers may point at other objects of this graph; silence them all before any goes.
    for (ManagedObject* object : objects_) {
        object->removeAllObservers();
    }
    for (ManagedObject* object : objects_) {
        object->~ManagedObject();
    }
    objects_.clear();
}

ManagedObject* ManagedObjectContext::make(const EntityDescription& entity, std::uint64_t objectID) {
    const ObjectFactory factory =
        entity.factory() ? entity.factory() : ObjectFactory::of<ManagedObject>();
    std::vector<ManagedObject*>& ofEntity = byEntity_[entity.index()];
    makeRoomForOne(objects_);
    makeRoomForOne(ofEntity);
    ManagedObject* object =
        factory.construct(allocate(factory.size, factory.alignment), *this, entity);
    object->objectID_ = objectID;
    nextObjectID_ = std::max(nextObjectID_, objectID + 1);
    objects_.push_back(object);
    ofEntity.push_back(object);
    return object;
}

ManagedObject* ManagedObjectContext::insertNewObject(const std::string& entityName) {
    const EntityDescription* entity = model_->entity(entityName);
    if (entity == nullptr) {
        return nullptr;
    }
    ManagedObject* object = make(*entity, nextObjectID_);
    noteChange();
    object->awakeFromInsert();
    return object;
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
    destroyObjects();
    arena_.release();
    for (auto& list : byEntity_) {
        list.clear();
    }
    nextObjectID_ = 1;
    changeCount_ = 0;
}

} // namespace store
