/*
 * Finds the application folder of the running program and answers questions about what lies in it:
 * information dictionary, resource paths and localised texts. Property lists are read at first use
 * and cached under a per-bundle lock, with an unreadable file cached as an empty dictionary. A
 * text lookup turns the language list into an ordered list of folders and takes the first string
 * found for the key. The main bundle and the preferred languages are shared by the whole process;
 * the first has a lock of its own.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <algorithm>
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

// No lock guards this list, and preferredLanguages hands out a reference to it, so it has to be
// set before other threads look up texts.
std::vector<std::string>& preferredLanguageStorage() {
    static std::vector<std::string> languages;
    return languages;
}

} // namespace

Bundle::Bundle(std::filesystem::path bundlePath) : path_(std::move(bundlePath)) {}

// The first match gives the outermost folder: /a/X.app/Contents/Helpers/Y.app/Contents/MacOS/y
// yields /a/X.app, whereas mainBundlePathForExecutable yields /a/X.app/Contents/Helpers/Y.app.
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
    // Both folder names must match exactly; a program in, say, /usr/bin gets /usr/bin as its
    // bundle.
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
        // On Linux this link names the running executable. If it cannot be read, the current
        // folder serves as the bundle.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        bundle = std::make_unique<Bundle>(ec ? std::filesystem::current_path(ec)
                                             : mainBundlePathForExecutable(exe));
    }
    return *bundle;
}

void Bundle::setMainBundlePath(const std::filesystem::path& bundlePath) {
    const std::lock_guard lock(mainBundleMutex());
    // The previous bundle is destroyed here, so references obtained from main() earlier, or from
    // its caches, end with it.
    mainBundleStorage() = std::make_unique<Bundle>(bundlePath);
}

const Dictionary& Bundle::infoDictionary() const {
    const std::lock_guard lock(cacheMutex_);
    // A failed read is stored as well, so the file is tried once and a plist that appears later
    // goes unnoticed by this bundle.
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
    // With an empty type the name is used as it stands, without a trailing dot.
    const auto candidate = resourcePath() / (type.empty() ? name : name + "." + type);
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) {
        return candidate;
    }
    return std::nullopt;
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
    preferredLanguageStorage() = std::move(languages);
}

const std::vector<std::string>& Bundle::preferredLanguages() {
    return preferredLanguageStorage();
}

std::vector<std::string>
Bundle::localizationSearchOrder(const std::vector<std::string>& languages) {
    std::vector<std::string> order;
    auto add = [&order](const std::string& name) {
        // A name that could climb out of the resources is no localisation.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
            std::find(order.begin(), order.end(), name) != order.end()) {
            return;
        }
        order.push_back(name);
    };
    for (const std::string& language : languages) {
        std::string underscored = language;
        std::replace(underscored.begin(), underscored.end(), '-', '_');
        add(language);
        add(underscored);
        // "de-DE" gives de-DE, de_DE and de. Without a separator substr takes the whole string, so
        // "fr" yields one entry.
        add(language.substr(0, language.find_first_of("-_")));
    }
    // Skipped as a duplicate if a language already brought it in: "en-US" followed by "fr" gives
    // en-US, en_US, en, fr, with English ahead of French.
    add("en");
    return order;
}

const Dictionary& Bundle::table(const std::string& localization, const std::string& name) const {
    const std::string cacheKey = localization + "/" + name;
    // Held during the file read too, so two threads asking for the same table do not both load it.
    // The reference returned outlives the lock, as a std::map does not move its entries when
    // others are added.
    const std::lock_guard lock(cacheMutex_);
    auto it = tables_.find(cacheKey);
    if (it == tables_.end()) {
        const auto plist = PropertyList::readFile(resourcePath() / (localization + ".lproj") /
                                                  (name + ".strings"));
        // A missing table is kept as an empty dictionary; most lookups try several folders, and
        // this spares them repeated reads.
        it = tables_
                 .emplace(cacheKey,
                          (plist && plist->isDictionary()) ? *plist->asDictionary() : Dictionary{})
                 .first;
    }
    return it->second;
}

std::optional<std::string> Bundle::localizedString(const std::string& key,
                                                   const std::string& table) const {
    return localizedString(key, table, preferredLanguages());
}

std::optional<std::string>
Bundle::localizedString(const std::string& key, const std::string& table,
                        const std::vector<std::string>& languages) const {
    for (const std::string& localization : localizationSearchOrder(languages)) {
        // this-> is needed because the parameter table hides the method of the same name.
        const Dictionary& entries = this->table(localization, table);
        // The fallback works key by key: a text missing from the German table, or present there as
        // something other than a string, is taken from the next folder that has it.
        if (const auto entry = entries.find(key);
            entry != entries.end() && entry->second.isString()) {
            return *entry->second.asString();
        }
    }
    return std::nullopt;
}

} // namespace platform
