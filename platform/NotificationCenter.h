#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One posted notification: a name, the object that posted it (compared by address only)
// and optional user information.
struct Notification {
    std::string name;
    const void* object = nullptr;
    std::optional<Dictionary> userInfo;
};

// An in-process notification centre. Observers run synchronously on the posting thread, in
// the order they were added; the navigator posts only on its main thread. An observer may add
// or remove observers (itself included) while it runs: removed ones are not called again, new
// ones hear only later notifications.
class NotificationCenter {
public:
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    // The process's own centre, created on first use and kept to the end of the process.
    static NotificationCenter& defaultCenter();

    // An empty name observes every notification; a null object observes every sender.
    ObserverId addObserver(std::string name, Observer observer, const void* object = nullptr);
    void removeObserver(ObserverId id);
    void postNotification(const Notification& notification);
    void postNotification(std::string name, const void* object,
                          std::optional<Dictionary> userInfo = std::nullopt);

private:
    struct Entry {
        ObserverId id;
        std::string name;
        const void* object;
        std::shared_ptr<Observer> observer;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId nextId_ = 1;
};

} // namespace platform
