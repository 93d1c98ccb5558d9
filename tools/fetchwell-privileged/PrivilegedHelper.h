#pragma once

#include "navigator/workflow/FwlPrivilegedProtocol.h"
#include "platform/ChildProcess.h"
#include "tools/fetchwell-privileged/PrivilegedRequestRules.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The navigator's privileged helper: it runs one request at a time, and only the install
// tools it knows, each by its absolute path and with the argument vector as sent (no shell),
// and only in the forms the install steps send (PrivilegedRequestRules): their options, and
// paths inside the places they touch under the system root. Whoever starts the helper can do
// with it only what an Install does, and a helper run for a fixture or demo tree stays in it.
class PrivilegedHelper {
public:
    // Status of a request that is refused or whose program cannot be run.
    static constexpr int kStatusToolExecuteFailure = -60031;

    PrivilegedHelper(std::filesystem::path root, std::filesystem::path installerProgram,
                     platform::ProcessLauncher& launcher);

    // The program on this system that stands for an allowed tool name, or absent when the
    // name is not one of the allowed tools.
    std::optional<std::filesystem::path> programFor(const std::string& tool) const;
    // Why a request is refused, or absent when it may run.
    std::optional<std::string> refusal(const std::vector<std::string>& argv) const;
    // Runs one request: status 0 when the program exited with 0, its exit status otherwise
    // (128 + the signal's number when a signal ended it), kStatusToolExecuteFailure when it
    // was refused or could not be started; the output is standard output then error.
    navigator::FwlPrivilegedProtocol::Answer handle(const std::vector<std::string>& argv);
    // Greets, then answers requests until the input ends or breaks; the exit status.
    int serve(int in, int out);

private:
    std::filesystem::path installerProgram_;
    platform::ProcessLauncher& launcher_;
    PrivilegedRequestRules rules_;
};
