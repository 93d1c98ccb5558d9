/*
 * Runs a CUPS scheduler through a helper script and drives it with the command line tools. Every
 * step goes through run, which returns nothing on success and a readable reason on failure, so
 * callers pass errors straight up. start records the state folder and the address that the script
 * prints; the later calls depend on both, and the folder also marks that there is something to
 * stop. useFromThisProcess then redirects the CUPS library calls of the test itself.
 */
#include "tests/support/PrivateCupsServer.h"

#include "platform/ChildProcess.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// cupsd and lpadmin live in sbin folders that a normal user's PATH may lack.
std::string searchPath() {
    std::string path = "/usr/sbin:/sbin:/usr/local/sbin";
    // The caller's PATH comes first, so its tools win over those in the sbin folders.
    if (const char* env = std::getenv("PATH"))
        path = std::string(env) + ":" + path;
    return path;
}

std::optional<fs::path> tool(const char* name) {
    return platform::findExecutable(name, searchPath());
}

// Both streams are captured, so an error text can carry what the program printed. When output is
// given, it is filled even if the program ran and failed.
std::optional<std::string> run(const fs::path& program, const std::vector<std::string>& arguments,
                               std::string* output = nullptr) {
    platform::ChildProcessLauncher launcher;
    platform::ProcessOptions options;
    options.standardOutput = platform::ChildStream::Capture;
    options.standardError = platform::ChildStream::Capture;
    const platform::ProcessResult result = launcher.run(program, arguments, options);
    if (!result.started())
        return program.string() + ": " + result.startError->message;
    if (output)
        *output = result.standardOutput;
    if (!result.succeeded())
        return program.filename().string() + " failed (" +
               std::to_string(result.terminationStatus) + "): " + result.standardError +
               result.standardOutput;
    return std::nullopt;
}

} // namespace

std::optional<std::string> PrivateCupsServer::missingTool() {
    // The other methods dereference tool() without a check, so they rely on these programs having
    // been found here.
    if (!tool("cupsd"))
        return "cupsd is not installed (package cups-daemon)";
    for (const char* name : {"lpadmin", "lpstat", "lp"})
        if (!tool(name))
            return std::string(name) + " is not installed (package cups-client)";
    return std::nullopt;
}

PrivateCupsServer::~PrivateCupsServer() {
    stop();
}

std::optional<std::string> PrivateCupsServer::startWithQueues(const fs::path& folder,
                                                              const std::string& prefix, int count,
                                                              const fs::path& ppd) {
    if (auto missing = missingTool()) {
        return missing;
    }
    if (auto error = start(folder)) {
        return error;
    }
    for (int i = 0; i < count; ++i) {
        if (auto error = addQueue(prefix + "_" + std::to_string(i), ppd)) {
            return error;
        }
    }
    // Comes last, so a failed start or queue leaves the environment of this process as it was.
    useFromThisProcess();
    return std::nullopt;
}

std::optional<std::string> PrivateCupsServer::start(const fs::path& folder) {
    state_ = folder;
    std::string output;
    if (auto error = run(PRIVATE_CUPSD_SCRIPT, {"start", state_.string()}, &output)) {
        // With no state folder, the destructor has nothing to stop.
        state_.clear();
        return error;
    }
    const std::string prefix = "CUPS_SERVER=";
    const auto at = output.find(prefix);
    // The script itself succeeded here, so state_ stays set and stop() still runs for this folder.
    if (at == std::string::npos)
        return "no server line in: " + output;
    address_ = output.substr(at + prefix.size());
    address_ = address_.substr(0, address_.find_first_of("\r\n"));
    return std::nullopt;
}

std::optional<std::string> PrivateCupsServer::addQueue(const std::string& name, const fs::path& ppd,
                                                       const std::string& deviceURI) {
    if (!ppd.empty())
        return run(PRIVATE_CUPSD_SCRIPT,
                   {"add-queue", state_.string(), name, ppd.string(), deviceURI});
    // A queue without a driver.
    return run(*tool("lpadmin"), {"-h", address_, "-p", name, "-E", "-v", deviceURI});
}

std::optional<std::string> PrivateCupsServer::lpstat(const std::vector<std::string>& arguments,
                                                     std::string* output) const {
    std::vector<std::string> all{"-h", address_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(*tool("lpstat"), all, output);
}

std::optional<std::string> PrivateCupsServer::printAndWait(const std::string& queue) {
    const fs::path job = state_ / "job.txt";
    std::ofstream(job) << "a test job\n";
    // The raw option sends the file past the filters, so the job does not depend on a driver.
    if (auto error = run(*tool("lp"), {"-h", address_, "-d", queue, "-o", "raw", job.string()}))
        return error;
    // Bounded wait for the explicit state: the job listed among the completed ones.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // 200 attempts with 50 ms pauses give about 10 seconds, plus the time lpstat itself takes.
        std::string completed;
        if (auto error = lpstat({"-W", "completed", "-o", queue}, &completed))
            return error;
        // lpstat names jobs as queue, dash and number, such as "test_0-1". The dash keeps "test_1"
        // from matching a job of "test_10".
        if (completed.find(queue + "-") != std::string::npos)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "the job on " + queue + " did not finish";
}

void PrivateCupsServer::stop() {
    // Makes a second call harmless, such as the destructor after an explicit stop, and covers a
    // server that was never started.
    if (state_.empty())
        return;
    run(PRIVATE_CUPSD_SCRIPT, {"stop", state_.string()});
    state_.clear();
}

void PrivateCupsServer::useFromThisProcess() const {
    ::setenv("CUPS_SERVER", address_.c_str(), 1);
    // The variable is set for the whole process, but CUPS keeps its chosen server per thread, so
    // this reset applies to the calling thread.
    cupsSetServer(nullptr);
}
