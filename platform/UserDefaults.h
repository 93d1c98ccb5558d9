#pragma once

#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// User defaults of one program: values given on the command line as "-KEY VALUE" win over
// the persistent domain (a property list in the user's Library/Preferences folder), which
// wins over registered defaults.
class UserDefaults {
public:
    UserDefaults() = default;
    // arguments: the process arguments, the program path first (never read as a key).
    UserDefaults(std::optional<std::filesystem::path> persistentFile,
                 const std::vector<std::string>& arguments);

    // The shared defaults of this process; empty until configured by the program's start.
    static UserDefaults& standard();
    // Sets up the shared defaults for the program with the given domain name, reading
    // $XDG_CONFIG_HOME/Preferences/<domain>.plist.
    static void configureStandard(const std::string& domain,
                                  const std::vector<std::string>& arguments);
    // The same with the main bundle's identifier (CFBundleIdentifier) as the domain, or
    // `fallbackDomain` when the bundle names none.
    static void configureStandardForMainBundle(const std::string& fallbackDomain,
                                               const std::vector<std::string>& arguments);

    std::optional<Value> objectForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    void registerDefaults(const Dictionary& defaults);
    // Sets a value in the persistent domain and writes it out; false when writing failed.
    bool setObject(const std::string& key, const Value& value);

private:
    std::optional<std::filesystem::path> persistentFile_;
    Dictionary arguments_;
    Dictionary persistent_;
    Dictionary registered_;
};

} // namespace platform
