#pragma once

#include "platform/Bundle.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navigator {

// Looks up the navigator's user-visible texts by key. A key without an entry answers the key
// itself, so a missing text is visible rather than blank.
class FwlLocalizer {
public:
    virtual ~FwlLocalizer() = default;
    virtual std::string localizedString(std::string_view key) const = 0;
};

// The default table ("Localizable") of an application folder, in the user's languages and
// then English (<language>.lproj, ..., en.lproj).
class FwlBundleLocalizer : public FwlLocalizer {
public:
    // The languages the program handed to platform::Bundle (the desktop's, from the Qt side).
    explicit FwlBundleLocalizer(const platform::Bundle& bundle = platform::Bundle::main());
    // A language list of its own, most preferred first.
    FwlBundleLocalizer(const platform::Bundle& bundle, std::vector<std::string> languages);

    std::string localizedString(std::string_view key) const override;

    // The application's display name: the folder's name without its extension
    // ("Fetchwell.app" gives "Fetchwell").
    std::string applicationDisplayName() const;

private:
    const platform::Bundle& bundle_;
    std::optional<std::vector<std::string>> languages_;
};

// A fixed table in memory (tests, and views that are shown before a bundle exists).
class FwlTableLocalizer : public FwlLocalizer {
public:
    FwlTableLocalizer() = default;
    FwlTableLocalizer(std::initializer_list<std::pair<std::string, std::string>> entries)
        : table_(entries.begin(), entries.end()) {}

    void set(std::string key, std::string text) { table_[std::move(key)] = std::move(text); }
    std::string localizedString(std::string_view key) const override;

private:
    std::map<std::string, std::string, std::less<>> table_;
};

// A localised text that may hold the application-name placeholder "%@": when it does, the
// text is a format with the name as its one argument ("%%" is a percent sign, the first "%@"
// the name); otherwise it is unchanged.
std::string formatWithApplicationName(std::string_view text, std::string_view applicationName);

} // namespace navigator
