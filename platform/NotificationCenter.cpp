#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed, so code that runs while static objects are destroyed can still use it.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, Observer observer,
                                                               const void* object) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    entries_.push_back(
        Entry{id, std::move(name), object, std::make_shared<Observer>(std::move(observer))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void NotificationCenter::postNotification(const Notification& notification) {
    // Snapshot the matching observers, then check each is still registered before calling it,
    // so that observers may change the registrations while the notification is delivered.
    std::vector<std::pair<ObserverId, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            const bool nameMatches = entry.name.empty() || entry.name == notification.name;
            const bool objectMatches = !entry.object || entry.object == notification.object;
            if (nameMatches && objectMatches) {
                targets.emplace_back(entry.id, entry.observer);
            }
        }
    }
    for (const auto& [id, observer] : targets) {
        bool registered = false;
        {
            std::lock_guard lock(mutex_);
            registered = std::any_of(entries_.begin(), entries_.end(),
                                     [id = id](const Entry& entry) { return entry.id == id; });
        }
        if (registered) {
            (*observer)(notification);
        }
    }
}

void NotificationCenter::postNotification(std::string name, const void* object,
                                          std::optional<Dictionary> userInfo) {
    postNotification(Notification{std::move(name), object, std::move(userInfo)});
}

} // namespace platform
