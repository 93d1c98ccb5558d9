#include "core/store/ValueTransformer.h"

#include <map>
#include <mutex>

namespace store {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ValueTransformer>, std::less<>> transformers;
};

// Created on first use and kept to the end of the process.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer,
                                           const std::string& name) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (transformer) {
        r.transformers[name] = std::move(transformer);
    } else {
        r.transformers.erase(name);
    }
}

std::shared_ptr<ValueTransformer>
ValueTransformer::valueTransformerForName(const std::string& name) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.transformers.find(name);
    return it != r.transformers.end() ? it->second : nullptr;
}

} // namespace store
