#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A private CUPS scheduler for one test program, run through scripts/private-cupsd.sh on a
// free loopback port with all of its folders in the test's own temporary folder.
class PrivateCupsServer {
public:
    // Why the server cannot run here (cupsd or the CUPS client tools missing); absent when it can.
    static std::optional<std::string> missingTool();

    ~PrivateCupsServer();

    // Starts the scheduler with its state under folder; on failure the reason is returned.
    std::optional<std::string> start(const std::filesystem::path& folder);
    // Adds an enabled queue (a queue without a PPD when ppd is empty).
    std::optional<std::string> addQueue(const std::string& name, const std::filesystem::path& ppd,
                                        const std::string& deviceURI = "file:///dev/null");
    // Checks that the server can run, starts it under folder and adds `count` queues
    // "<prefix>_0", "<prefix>_1", ... with the PPD, then points this process at it; on failure
    // the reason is returned.
    std::optional<std::string> startWithQueues(const std::filesystem::path& folder,
                                               const std::string& prefix, int count,
                                               const std::filesystem::path& ppd);
    // Prints a small file raw to the queue and waits (bounded) until the job has finished.
    std::optional<std::string> printAndWait(const std::string& queue);
    void stop();

    // "127.0.0.1:PORT".
    const std::string& address() const { return address_; }

    // Points this process's CUPS calls at the server: CUPS_SERVER, and CUPS's cached server and
    // connection dropped so that the next call reads it.
    void useFromThisProcess() const;

private:
    std::optional<std::string> lpstat(const std::vector<std::string>& arguments,
                                      std::string* output) const;

    std::filesystem::path state_;
    std::string address_;
};
