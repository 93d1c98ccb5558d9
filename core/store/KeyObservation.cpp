#include "core/store/KeyObservation.h"

#include <algorithm>

namespace store {

ObservationToken KeyObservable::addObserver(const std::string& key, KeyObserver observer,
                                            bool wantsPrior) {
    const ObservationToken token = nextToken_++;
    observers_.push_back(Registration{token, key, std::move(observer), wantsPrior});
    return token;
}

void KeyObservable::removeObserver(ObservationToken token) {
    std::erase_if(observers_, [token](const Registration& r) { return r.token == token; });
}

void KeyObservable::willChangeValueForKey(const std::string& key) {
    if (observers_.empty()) {
        return;
    }
    // Copy first: an observer may add or remove observers while being told.
    const auto snapshot = observers_;
    for (const auto& registration : snapshot) {
        if (registration.wantsPrior && registration.key == key) {
            registration.observer(KeyChange{key, true, platform::Value()});
        }
    }
}

void KeyObservable::didChangeValueForKey(const std::string& key) {
    if (observers_.empty()) {
        return;
    }
    const auto snapshot = observers_;
    const bool anyObserver = std::any_of(snapshot.begin(), snapshot.end(),
                                         [&](const Registration& r) { return r.key == key; });
    if (!anyObserver) {
        return;
    }
    const platform::Value value = observedValueForKey(key);
    for (const auto& registration : snapshot) {
        if (registration.key == key) {
            registration.observer(KeyChange{key, false, value});
        }
    }
}

} // namespace store
