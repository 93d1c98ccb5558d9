#pragma once

#include "platform/ChildProcess.h"
#include "tools/vantle-launchctl/SystemdUnits.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The launch-agent loader for systemd: "load FILE" turns a launch-agent file into a user
// service and timer and starts the timer; "remove LABEL" stops and deletes them.
class LaunchctlCommand {
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitSystemctlFailed = 1;
    static constexpr int kExitUsage = 64;
    static constexpr int kExitBadAgent = 65;
    static constexpr int kExitUnreadable = 66;
    static constexpr int kExitNoUserSystemd = 69;
    static constexpr int kExitCannotWrite = 73;

    struct Environment {
        // Where user units live ($XDG_CONFIG_HOME/systemd/user); absent without a home folder.
        std::optional<std::filesystem::path> unitFolder;
        // The systemctl program; absent when none was found.
        std::optional<std::filesystem::path> systemctl;
        // $XDG_RUNTIME_DIR; a running user manager has its socket in systemd/private there.
        std::optional<std::filesystem::path> runtimeDirectory;
    };

    // The environment of this process: XDG folders, systemctl from PATH, XDG_RUNTIME_DIR.
    static Environment processEnvironment();

    LaunchctlCommand(Environment environment, platform::ProcessLauncher& launcher,
                     std::ostream& out, std::ostream& err);

    static std::string usageText();

    // Runs with the arguments after the program name; answers the exit status.
    int run(const std::vector<std::string>& arguments);

    int load(const std::filesystem::path& agentFile);
    int remove(const std::string& label);

private:
    // Empty when a user manager looks reachable, else why not.
    std::string userSystemdProblem() const;
    int systemctl(const std::vector<std::string>& arguments);

    // The unit files of a job in the unit folder.
    struct UnitFiles {
        std::filesystem::path folder;
        // The timer unit's name (what systemctl is told to enable).
        std::string timer;
        std::filesystem::path servicePath;
        std::filesystem::path timerPath;
        // The link a program whose path cannot be named in a unit is run through.
        std::filesystem::path linkPath;
    };
    static UnitFiles unitFiles(const std::filesystem::path& folder, const std::string& label);
    // The steps of load. Each answers kExitDone to go on, or the exit status after telling
    // what went wrong.
    int readAgent(const std::filesystem::path& agentFile, std::optional<SystemdUnits::Job>& job);
    int createUnitFolder(const std::filesystem::path& folder);
    // A program path that a unit cannot name is linked to from the unit folder and the link
    // becomes the executable; otherwise a link left from before is removed.
    int linkUnnameableProgram(const std::string& program, const UnitFiles& files,
                              std::optional<std::string>& executable);
    // The service unit, then the timer unit.
    int writeUnits(const SystemdUnits::Job& job, const std::optional<std::string>& executable,
                   const UnitFiles& files);
    // Reloads the user manager and enables and starts the timer.
    int enableTimer(const UnitFiles& files);

    Environment environment_;
    platform::ProcessLauncher& launcher_;
    std::ostream& out_;
    std::ostream& err_;
};
