#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace navigator {

// How the privileged helper is started, and what it means when it ends before it greets.
class FwlPrivilegedHelperLauncher {
public:
    virtual ~FwlPrivilegedHelperLauncher() = default;

    // The program to start and its arguments; an empty program means it cannot be started.
    virtual std::filesystem::path program() const = 0;
    virtual std::vector<std::string> arguments() const = 0;
    // The authorisation status for a start that ended without the helper's greeting: the
    // starter's exit status (-1 when it could not be had or a signal ended it) and what it
    // wrote on its standard error.
    virtual int statusForEarlyExit(int exitStatus, const std::string& errorOutput) const = 0;
};

// Starts the helper directly, with the user's own rights, confined to a system root. For trees
// that belong to the user (tests, the demo root), which need no administrator.
class FwlDirectHelperLauncher final : public FwlPrivilegedHelperLauncher {
public:
    FwlDirectHelperLauncher(std::filesystem::path helper, std::filesystem::path root)
        : helper_(std::move(helper)), root_(std::move(root)) {}

    std::filesystem::path program() const override { return helper_; }
    std::vector<std::string> arguments() const override { return {"--root", root_.string()}; }
    int statusForEarlyExit(int exitStatus, const std::string& errorOutput) const override;

private:
    std::filesystem::path helper_;
    std::filesystem::path root_;
};

} // namespace navigator
