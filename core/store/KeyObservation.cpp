#include "core/store/KeyObservation.h"

#include <algorithm>

namespace store {

ObservationToken KeyObservable::addObserver(const std::string& key, KeyObserver observer,
                                            bool wantsPrior) {
    if (!observers_) {
        observers_ = std::make_unique<Observers>();
    }
    const ObservationToken token = observers_->nextToken++;
    observers_->registrations.push_back(Registration{token, key, std::move(observer), wantsPrior});
    return token;
}

void KeyObservable::removeObserver(ObservationToken token) {
    if (observers_) {
        std::erase_if(observers_->registrations,
                      [token](const Registration& r) { return r.token == token; });
    }
}

void KeyObservable::removeAllObservers() {
    if (observers_) {
        observers_->registrations.clear();
    }
}

void KeyObservable::willChangeValueForKey(const std::string& key) {
    if (!hasObservers()) {
        return;
    }
    // Copy first: an observer may add or remove observers while being told.
    const auto snapshot = observers_->registrations;
    for (const auto& registration : snapshot) {
        if (registration.wantsPrior && registration.key == key) {
            registration.observer(KeyChange{key, true, platform::Value()});
        }
    }
}

void KeyObservable::didChangeValueForKey(const std::string& key) {
    if (!hasObservers()) {
        return;
    }
    const auto snapshot = observers_->registrations;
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
