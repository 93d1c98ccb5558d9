#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the privileged helper lets each tool do: exactly the argument forms that the navigator's
// install steps send, each path among them absolute, free of "..", inside the places those steps
// touch (relative to the system root, so a fixture root confines them as well), never the root
// itself where a place is meant, and not reached through a symbolic link. Anything else, an
// option the steps do not send included, is refused.
class PrivilegedRequestRules {
public:
    // The root the helper serves, and the one owner that the install steps hand new folder trees
    // and installed firmware folders to.
    PrivilegedRequestRules(std::filesystem::path root, std::string administratorsOwner);

    // Why the request (tool name, then its arguments) is refused, or absent when it is one of
    // the forms the install steps send. Reads the file system only to look for symbolic links.
    std::optional<std::string> refusal(const std::vector<std::string>& argv) const;

    const std::filesystem::path& root() const { return root_; }
    const std::string& administratorsOwner() const { return owner_; }

private:
    std::filesystem::path root_;
    std::string owner_;
};
