#include "platform/UserDefaults.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserFolders.h"

namespace platform {

UserDefaults::UserDefaults(std::optional<std::filesystem::path> persistentFile,
                           const std::vector<std::string>& arguments)
    : persistentFile_(std::move(persistentFile)) {
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            // A property-list text would be parsed on the original platform; here a value
            // is kept as text, which every reader of a default converts as it needs.
            arguments_.insert_or_assign(argument.substr(1), Value(arguments[i + 1]));
            ++i;
        }
    }
    if (persistentFile_) {
        if (auto stored = PropertyList::readFile(*persistentFile_);
            stored && stored->isDictionary()) {
            persistent_ = *stored->asDictionary();
        }
    }
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults shared;
    return shared;
}

void UserDefaults::configureStandardForMainBundle(const std::string& fallbackDomain,
                                                  const std::vector<std::string>& arguments) {
    const auto identifier = Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier");
    configureStandard(
        identifier && identifier->isString() ? *identifier->asString() : fallbackDomain, arguments);
}

void UserDefaults::configureStandard(const std::string& domain,
                                     const std::vector<std::string>& arguments) {
    std::optional<std::filesystem::path> file;
    if (const auto library = UserFolders().library()) {
        file = *library / "Preferences" / (domain + ".plist");
    }
    standard() = UserDefaults(file, arguments);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    for (const Dictionary* domain : {&arguments_, &persistent_, &registered_}) {
        if (const auto it = domain->find(key); it != domain->end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    return value ? value->integerValue() : 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    return value ? value->boolValue() : false;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return *value->asString();
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    for (const auto& [key, value] : defaults) {
        registered_.insert_or_assign(key, value);
    }
}

bool UserDefaults::setObject(const std::string& key, const Value& value) {
    persistent_.insert_or_assign(key, value);
    if (!persistentFile_) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(persistentFile_->parent_path(), ec);
    return PropertyList::writeFile(*persistentFile_, Value(persistent_)).has_value();
}

} // namespace platform
