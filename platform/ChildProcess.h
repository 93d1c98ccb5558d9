#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The domain of the error of a program that could not be started; its code is the errno value
// (EINVAL for arguments that cannot be passed, 0 when there is none).
inline constexpr const char* kProcessStartErrorDomain = "ProcessStartError";

// How a child process ended.
struct ProcessResult {
    // Set when the program could not be started; the other fields are then unused.
    std::optional<Error> startError;
    // The exit status, or the signal number when a signal ended the process; -1 when the
    // status could not be had (waitError).
    int terminationStatus = 0;
    bool terminatedBySignal = false;
    // Set when the child started but waiting for it failed (someone else reaped it): how it
    // ended is unknown, which is never reported as success.
    std::optional<std::string> waitError;
    // What the child wrote, for the streams that were captured.
    std::string standardOutput;
    std::string standardError;

    bool started() const { return !startError; }
    bool succeeded() const {
        return started() && !waitError && !terminatedBySignal && terminationStatus == 0;
    }
};

// Where a child's output stream goes.
enum class ChildStream {
    Null,    // the null device
    Inherit, // this process's stream
    Capture, // read into the result
};

struct ProcessOptions {
    ChildStream standardOutput = ChildStream::Null;
    ChildStream standardError = ChildStream::Null;
};

// Runs a program as a child process and waits for it. The program path is used as it is
// (no search, never a shell) and receives the arguments as its argument vector, after the
// program path itself. Standard input is always the null device.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    ProcessResult run(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const ProcessOptions& options = {}) {
        return launch(program, arguments, options);
    }

private:
    virtual ProcessResult launch(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const ProcessOptions& options) = 0;
};

// posix_spawn with this process's environment. The child gets only standard input, output and
// error; every other descriptor is closed, and all signals start with their default action.
class ChildProcessLauncher final : public ProcessLauncher {
private:
    ProcessResult launch(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options) override;
};

// The first executable file called `name` in the folders of a PATH-style list (the
// environment's PATH when none is given); absent when there is none or the name has a slash.
std::optional<std::filesystem::path>
findExecutable(std::string_view name, std::optional<std::string_view> searchPath = std::nullopt);

} // namespace platform
