#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments the process was started with, the program path first.
class ProcessInfo {
public:
    ProcessInfo() = default;
    explicit ProcessInfo(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    ProcessInfo(int argc, const char* const* argv);

    // The shared record of this process, set by main().
    static ProcessInfo& current();

    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::vector<std::string> arguments_;
};

} // namespace platform
