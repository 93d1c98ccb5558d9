#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace store {

// One change notice for an observed key: sent before the change (prior) to observers that
// asked for it, and after the change with the key's new value.
struct KeyChange {
    const std::string& key;
    bool prior;
    platform::Value newValue;
};

using KeyObserver = std::function<void(const KeyChange&)>;
using ObservationToken = std::uint64_t;

// Key observation: observers register for one key; changes are announced around the change
// with willChangeValueForKey / didChangeValueForKey.
class KeyObservable {
public:
    KeyObservable() = default;
    KeyObservable(const KeyObservable&) = delete;
    KeyObservable& operator=(const KeyObservable&) = delete;
    virtual ~KeyObservable() = default;

    ObservationToken addObserver(const std::string& key, KeyObserver observer,
                                 bool wantsPrior = false);
    void removeObserver(ObservationToken token);
    void removeAllObservers();
    bool hasObservers() const { return observers_ && !observers_->registrations.empty(); }

    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

protected:
    // The value sent with an after-change notice.
    virtual platform::Value observedValueForKey(const std::string& key) const = 0;

private:
    struct Registration {
        ObservationToken token;
        std::string key;
        KeyObserver observer;
        bool wantsPrior;
    };
    // Made on the first registration: most objects are never observed, and a store holds
    // many of them.
    struct Observers {
        std::vector<Registration> registrations;
        ObservationToken nextToken = 1;
    };
    std::unique_ptr<Observers> observers_;
};

} // namespace store
