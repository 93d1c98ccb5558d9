#pragma once

#include "platform/Value.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An application folder: <Name>.app/Contents/Info.plist, Contents/MacOS/<program> and
// Contents/Resources (resources, localisation tables in en.lproj). The cached information
// dictionary and tables may be read from any thread.
class Bundle {
public:
    explicit Bundle(std::filesystem::path bundlePath);
    // A copy names the same folder and reads its files afresh.
    Bundle(const Bundle& other) : path_(other.path_) {}
    // Others may hold references into the caches, so a bundle is never reassigned.
    Bundle& operator=(const Bundle&) = delete;

    // The application folder of the running program, found from its own executable
    // (<bundle>/Contents/MacOS/<program>); a program outside such a folder has its own folder.
    static Bundle& main();
    // Points main() elsewhere (tools and tests, before anything holds on to main()).
    static void setMainBundlePath(const std::filesystem::path& bundlePath);
    // The application folder holding an executable path, by the first "/Contents/" rule.
    static std::filesystem::path bundlePathForExecutable(const std::filesystem::path& executable);
    // The application folder a program runs from: <bundle> for <bundle>/Contents/MacOS/<program>
    // (the innermost one, so a nested application finds its own), else the program's folder.
    static std::filesystem::path
    mainBundlePathForExecutable(const std::filesystem::path& executable);

    const std::filesystem::path& bundlePath() const { return path_; }
    std::filesystem::path resourcePath() const { return path_ / "Contents" / "Resources"; }
    std::filesystem::path infoPlistPath() const { return path_ / "Contents" / "Info.plist"; }

    // The information dictionary (read once, then kept unchanged for the bundle's life); empty
    // when missing or unreadable.
    const Dictionary& infoDictionary() const;
    std::optional<Value> objectForInfoDictionaryKey(const std::string& key) const;

    // Path of Resources/<name>.<type>, or absent when no such file exists.
    std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                         const std::string& type) const;

    // Localised text of a key in a table (a property-list dictionary in
    // <language>.lproj/<table>.strings), looked up in the folders of localizationSearchOrder:
    // the user's languages, then English; absent when no folder's table has the key.
    std::optional<std::string> localizedString(const std::string& key,
                                               const std::string& table = "Localizable") const;
    // The same for a given language list instead of the preferred languages.
    std::optional<std::string> localizedString(const std::string& key, const std::string& table,
                                               const std::vector<std::string>& languages) const;

    // The user's languages, most preferred first ("de-DE", "fr", "en-US"), as the desktop
    // reports them; the program hands them in at start. None: English only.
    static void setPreferredLanguages(std::vector<std::string> languages);
    static const std::vector<std::string>& preferredLanguages();
    // The localisation folders (without ".lproj") for a language list, in lookup order: each
    // language as written, with "_" for "-", then its base language; "en" last. No duplicates.
    static std::vector<std::string>
    localizationSearchOrder(const std::vector<std::string>& languages);

private:
    std::filesystem::path path_;
    // Guards the caches; entries once stored are never changed or removed, so references to
    // them stay valid without the lock.
    mutable std::mutex cacheMutex_;
    mutable std::optional<Dictionary> info_;
    // By "<localization>/<table>".
    mutable std::map<std::string, Dictionary> tables_;

    const Dictionary& table(const std::string& localization, const std::string& name) const;
};

} // namespace platform
