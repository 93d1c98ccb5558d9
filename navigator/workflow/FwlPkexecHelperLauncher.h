#pragma once

#include "navigator/workflow/FwlPrivilegedHelperLauncher.h"

#include <optional>

namespace navigator {

// Starts the helper as the administrator through pkexec, which asks the user through the
// session's polkit agent. pkexec's ending maps to the authorisation answers: 126 (the user
// dismissed the dialog) is cancelled, 127 is denied unless no agent or session could ask, which
// like a missing pkexec is "interaction not allowed".
class FwlPkexecHelperLauncher final : public FwlPrivilegedHelperLauncher {
public:
    static constexpr const char* kPkexec = "/usr/bin/pkexec";

    // pkexec at its usual place unless another is given (tests).
    explicit FwlPkexecHelperLauncher(std::filesystem::path helper,
                                     std::optional<std::filesystem::path> pkexec = std::nullopt);

    std::filesystem::path program() const override;
    std::vector<std::string> arguments() const override { return {helper_.string()}; }
    int statusForEarlyExit(int exitStatus, const std::string& errorOutput) const override;

private:
    std::filesystem::path helper_;
    std::filesystem::path pkexec_;
};

} // namespace navigator
