#pragma once

#include "platform/ChildProcess.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

// A process launcher that starts nothing: it records each run and answers the queued replies
// in order (a plain exit status 0 once they are used up).
class RecordingProcessLauncher final : public ProcessLauncher {
public:
    struct Call {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        ProcessOptions options;
    };

    static ProcessResult exited(int status) {
        ProcessResult result;
        result.terminationStatus = status;
        return result;
    }
    static ProcessResult failedToStart(std::string domain, std::string message) {
        ProcessResult result;
        result.startError = Error{std::move(domain), 0, std::move(message)};
        return result;
    }

    void reply(ProcessResult result) { replies_.push_back(std::move(result)); }

    const std::vector<Call>& calls() const { return calls_; }
    // Program and arguments of each run, as one vector per run.
    std::vector<std::vector<std::string>> commandLines() const {
        std::vector<std::vector<std::string>> lines;
        for (const auto& call : calls_) {
            std::vector<std::string> line{call.program.string()};
            line.insert(line.end(), call.arguments.begin(), call.arguments.end());
            lines.push_back(std::move(line));
        }
        return lines;
    }

private:
    ProcessResult launch(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options) override {
        calls_.push_back(Call{program, arguments, options});
        if (replies_.empty()) {
            return exited(0);
        }
        ProcessResult result = std::move(replies_.front());
        replies_.pop_front();
        return result;
    }

    std::vector<Call> calls_;
    std::deque<ProcessResult> replies_;
};

} // namespace platform::testing
