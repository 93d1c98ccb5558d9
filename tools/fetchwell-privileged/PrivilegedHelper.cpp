/*
 * Answers install requests read from one descriptor by running tools from a fixed set. serve
 * passes each argument vector to handle, which asks refusal first and launches a program only when
 * no reason comes back. refusal combines programFor, which maps the requested name to an
 * executable on this system, with the rules object, which judges options and paths. A refusal is
 * an ordinary answer, so the loop goes on to the next request.
 */
#include "tools/fetchwell-privileged/PrivilegedHelper.h"

#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "platform/SystemLayout.h"

#include <unistd.h>

#include <array>
#include <utility>

namespace FwlPrivilegedProtocol = navigator::FwlPrivilegedProtocol;

namespace {

// The tools the navigator's install steps use, and where this system keeps each.
struct AllowedTool {
    // Compared exactly with the request's first word: "/bin/mv" is accepted, while "/usr/bin/mv"
    // is not, although it is a candidate.
    const char* name;
    // Tried in order, the first executable file wins; nullptr fills unused slots.
    std::array<const char*, 3> candidates;
};

constexpr std::array<AllowedTool, 6> kAllowedTools{{
    {"/bin/mv", {"/bin/mv", "/usr/bin/mv", nullptr}},
    {"/bin/rm", {"/bin/rm", "/usr/bin/rm", nullptr}},
    {"/bin/mkdir", {"/bin/mkdir", "/usr/bin/mkdir", nullptr}},
    {"/bin/chmod", {"/bin/chmod", "/usr/bin/chmod", nullptr}},
    {"/usr/sbin/chown", {"/usr/sbin/chown", "/bin/chown", "/usr/bin/chown"}},
    {"/usr/bin/tar", {"/usr/bin/tar", "/bin/tar", nullptr}},
}};

constexpr const char* kInstallerTool = "/usr/sbin/installer";

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// The owner is derived from the same root that the rules confine paths to. The launcher is kept by
// reference and must outlive the helper.
PrivilegedHelper::PrivilegedHelper(std::filesystem::path root,
                                   std::filesystem::path installerProgram,
                                   platform::ProcessLauncher& launcher)
    : installerProgram_(std::move(installerProgram)), launcher_(launcher),
      rules_(root, navigator::FwlServerAccessRequestInstallSoftware::administratorsOwner(
                       platform::SystemLayout(root))) {}

std::optional<std::filesystem::path> PrivilegedHelper::programFor(const std::string& tool) const {
    if (tool == kInstallerTool) {
        return isExecutableFile(installerProgram_) ? std::optional(installerProgram_)
                                                   : std::nullopt;
    }
    for (const AllowedTool& allowed : kAllowedTools) {
        if (tool != allowed.name) {
            continue;
        }
        for (const char* candidate : allowed.candidates) {
            if (candidate && isExecutableFile(candidate)) {
                return std::filesystem::path(candidate);
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> PrivilegedHelper::refusal(const std::vector<std::string>& argv) const {
    if (argv.empty()) {
        return "no program";
    }
    // A C argument string ends at its first NUL, so the tool would see a shorter text than the one
    // checked.
    for (const std::string& text : argv) {
        if (text.find('\0') != std::string::npos) {
            return "an argument contains a NUL byte";
        }
    }
    if (!programFor(argv.front())) {
        return "not an allowed program: " + argv.front();
    }
    return rules_.refusal(argv);
}

FwlPrivilegedProtocol::Answer PrivilegedHelper::handle(const std::vector<std::string>& argv) {
    if (const auto why = refusal(argv)) {
        return {kStatusToolExecuteFailure, "refused: " + *why + "\n"};
    }
    // refusal has turned away an empty vector, so begin() + 1 is valid here.
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    const platform::ProcessResult result =
        launcher_.run(*programFor(argv.front()), arguments,
                      {platform::ChildStream::Capture, platform::ChildStream::Capture});
    FwlPrivilegedProtocol::Answer answer;
    // The two streams are captured apart, so their original interleaving is lost.
    answer.output = result.standardOutput + result.standardError;
    if (!result.started() || result.waitError) {
        answer.status = kStatusToolExecuteFailure;
    } else if (result.terminatedBySignal) {
        // Signal 15 gives 143.
        answer.status = 128 + result.terminationStatus;
    } else {
        answer.status = result.terminationStatus;
    }
    return answer;
}

// The greeting goes out as an answer with status 0 before any request is read. A failed write ends
// the loop with 1, the end of requests with 0.
int PrivilegedHelper::serve(int in, int out) {
    if (!FwlPrivilegedProtocol::writeAll(
            out, FwlPrivilegedProtocol::encodeAnswer({0, FwlPrivilegedProtocol::kGreeting}))) {
        return 1;
    }
    while (const auto argv = FwlPrivilegedProtocol::readRequest(in)) {
        if (!FwlPrivilegedProtocol::writeAll(out,
                                             FwlPrivilegedProtocol::encodeAnswer(handle(*argv)))) {
            return 1;
        }
    }
    return 0;
}
