#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <memory>
#include <system_error>

namespace platform {

namespace {

std::unique_ptr<Bundle>& mainBundleStorage() {
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}

// The main and the worker thread both ask for the main bundle.
std::mutex& mainBundleMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

Bundle::Bundle(std::filesystem::path bundlePath) : path_(std::move(bundlePath)) {}

std::filesystem::path Bundle::bundlePathForExecutable(const std::filesystem::path& executable) {
    const std::string text = executable.string();
    const auto at = text.find("/Contents/");
    if (at == std::string::npos) {
        return executable.parent_path();
    }
    return std::filesystem::path(text.substr(0, at));
}

std::filesystem::path Bundle::mainBundlePathForExecutable(const std::filesystem::path& executable) {
    const auto macos = executable.parent_path();
    const auto contents = macos.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
        return contents.parent_path();
    }
    return macos;
}

Bundle& Bundle::main() {
    const std::lock_guard lock(mainBundleMutex());
    auto& bundle = mainBundleStorage();
    if (!bundle) {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        bundle = std::make_unique<Bundle>(ec ? std::filesystem::current_path(ec)
                                             : mainBundlePathForExecutable(exe));
    }
    return *bundle;
}

void Bundle::setMainBundlePath(const std::filesystem::path& bundlePath) {
    const std::lock_guard lock(mainBundleMutex());
    mainBundleStorage() = std::make_unique<Bundle>(bundlePath);
}

const Dictionary& Bundle::infoDictionary() const {
    const std::lock_guard lock(cacheMutex_);
    if (!info_) {
        const auto plist = PropertyList::readFile(infoPlistPath());
        info_ = (plist && plist->isDictionary()) ? *plist->asDictionary() : Dictionary{};
    }
    return *info_;
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    const auto& info = infoDictionary();
    if (const auto it = info.find(key); it != info.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& type) const {
    const auto candidate = resourcePath() / (type.empty() ? name : name + "." + type);
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::localizedString(const std::string& key,
                                                   const std::string& table) const {
    const std::lock_guard lock(cacheMutex_);
    auto it = tables_.find(table);
    if (it == tables_.end()) {
        const auto plist =
            PropertyList::readFile(resourcePath() / "en.lproj" / (table + ".strings"));
        it = tables_
                 .emplace(table,
                          (plist && plist->isDictionary()) ? *plist->asDictionary() : Dictionary{})
                 .first;
    }
    if (const auto entry = it->second.find(key);
        entry != it->second.end() && entry->second.isString()) {
        return *entry->second.asString();
    }
    return std::nullopt;
}

} // namespace platform
