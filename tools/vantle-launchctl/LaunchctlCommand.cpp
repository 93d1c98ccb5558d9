#include "tools/vantle-launchctl/LaunchctlCommand.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/UserFolders.h"
#include "tools/vantle-launchctl/SystemdUnits.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kProgram = "vantle-launchctl";

bool entryExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Points `link` at `target`, replacing what was there in one step.
std::string replaceLink(const std::filesystem::path& link, const std::string& target) {
    const std::filesystem::path temporary =
        link.parent_path() / ("." + link.filename().string() + "." + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    std::filesystem::create_symlink(target, temporary, ec);
    if (!ec) {
        std::filesystem::rename(temporary, link, ec);
    }
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "cannot make the link " + link.string() + ": " + ec.message();
    }
    return {};
}

} // namespace

LaunchctlCommand::Environment LaunchctlCommand::processEnvironment() {
    Environment environment;
    if (const auto library = platform::UserFolders().library()) {
        environment.unitFolder = *library / "systemd" / "user";
    }
    environment.systemctl = platform::findExecutable("systemctl");
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        environment.runtimeDirectory = std::filesystem::path(runtime);
    }
    return environment;
}

LaunchctlCommand::LaunchctlCommand(Environment environment, platform::ProcessLauncher& launcher,
                                   std::ostream& out, std::ostream& err)
    : environment_(std::move(environment)), launcher_(launcher), out_(out), err_(err) {}

std::string LaunchctlCommand::usageText() {
    return R"(usage: vantle-launchctl load FILE
       vantle-launchctl remove LABEL
       vantle-launchctl --help

load    reads the launch-agent property list FILE and writes LABEL.service and
        LABEL.timer into $XDG_CONFIG_HOME/systemd/user (default ~/.config/systemd/user),
        then runs "systemctl --user daemon-reload" and "systemctl --user enable --now"
        for the timer. Keys read: Label, ProgramArguments, StartInterval (seconds),
        StartCalendarInterval (Minute, Hour, Day, Weekday, Month; one dictionary or an
        array of them). A program whose path has quotes or backslashes, which systemd
        cannot run by name, is run through the link LABEL.program beside the units.
remove  disables and stops the timer and the service of LABEL, deletes the unit files
        and the link, and runs "systemctl --user daemon-reload".

Exit status:
  0   done
  1   systemctl reported a failure
  64  wrong arguments
  65  the launch-agent file or the label cannot become units
  66  FILE cannot be read
  69  no user systemd (no systemctl, or no user manager); "load" has written the unit
      files all the same, "remove" has deleted them
  73  the unit files cannot be written or deleted
)";
}

int LaunchctlCommand::run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 &&
        (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
        out_ << usageText();
        return kExitDone;
    }
    if (arguments.size() == 2 && arguments[0] == "load") {
        return load(arguments[1]);
    }
    if (arguments.size() == 2 && arguments[0] == "remove") {
        return remove(arguments[1]);
    }
    err_ << usageText();
    return kExitUsage;
}

std::string LaunchctlCommand::userSystemdProblem() const {
    if (!environment_.systemctl) {
        return "systemctl was not found, so there is no user systemd";
    }
    if (!environment_.runtimeDirectory) {
        return "XDG_RUNTIME_DIR is not set, so no user systemd manager can be reached";
    }
    const std::filesystem::path socket = *environment_.runtimeDirectory / "systemd" / "private";
    if (!entryExists(socket)) {
        return "no user systemd manager is running (" + socket.string() + " is missing)";
    }
    return {};
}

int LaunchctlCommand::systemctl(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--user"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const platform::ProcessResult result =
        launcher_.run(*environment_.systemctl, all,
                      {platform::ChildStream::Inherit, platform::ChildStream::Inherit});
    if (result.startError) {
        err_ << kProgram << ": " << result.startError->message << "\n";
        return -1;
    }
    if (result.waitError) {
        err_ << kProgram << ": " << *result.waitError << "\n";
        return -1;
    }
    if (result.terminatedBySignal) {
        return 128 + result.terminationStatus;
    }
    return result.terminationStatus;
}

int LaunchctlCommand::load(const std::filesystem::path& agentFile) {
    std::optional<SystemdUnits::Job> job;
    if (const int status = readAgent(agentFile, job); status != kExitDone) {
        return status;
    }
    if (!environment_.unitFolder) {
        err_ << kProgram << ": no home folder, so there is no folder for user units\n";
        return kExitCannotWrite;
    }
    const UnitFiles files = unitFiles(*environment_.unitFolder, job->label);
    if (const int status = createUnitFolder(files.folder); status != kExitDone) {
        return status;
    }
    std::optional<std::string> executable;
    if (const int status = linkUnnameableProgram(job->programArguments.front(), files, executable);
        status != kExitDone) {
        return status;
    }
    if (const int status = writeUnits(*job, executable, files); status != kExitDone) {
        return status;
    }
    return enableTimer(files);
}

LaunchctlCommand::UnitFiles LaunchctlCommand::unitFiles(const std::filesystem::path& folder,
                                                        const std::string& label) {
    UnitFiles files;
    files.folder = folder;
    files.timer = SystemdUnits::timerName(label);
    files.servicePath = folder / SystemdUnits::serviceName(label);
    files.timerPath = folder / files.timer;
    files.linkPath = folder / SystemdUnits::programLinkName(label);
    return files;
}

int LaunchctlCommand::readAgent(const std::filesystem::path& agentFile,
                                std::optional<SystemdUnits::Job>& job) {
    platform::Result<std::string> read = platform::readWholeFile(agentFile);
    if (!read) {
        err_ << kProgram << ": cannot read " << agentFile.string() << "\n";
        return kExitUnreadable;
    }
    const std::string bytes = std::move(read).value();
    const auto agent = platform::PropertyList::parse(bytes);
    if (!agent) {
        err_ << kProgram << ": " << agentFile.string() << " is not a property list\n";
        return kExitBadAgent;
    }
    platform::Result<SystemdUnits::Job> reading = SystemdUnits::readJob(*agent);
    if (!reading) {
        err_ << kProgram << ": " << agentFile.string() << ": " << reading.error().message << "\n";
        return kExitBadAgent;
    }
    job = std::move(reading).value();
    return kExitDone;
}

int LaunchctlCommand::createUnitFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        err_ << kProgram << ": cannot create " << folder.string() << ": " << ec.message() << "\n";
        return kExitCannotWrite;
    }
    return kExitDone;
}

int LaunchctlCommand::linkUnnameableProgram(const std::string& program, const UnitFiles& files,
                                            std::optional<std::string>& executable) {
    if (SystemdUnits::isNameableExecutable(program)) {
        std::error_code ignored;
        std::filesystem::remove(files.linkPath, ignored);
        return kExitDone;
    }
    // systemd refuses to run a program whose path has quotes or backslashes; such a program is
    // run through a link of a plain name beside the units.
    if (!SystemdUnits::isNameableExecutable(files.linkPath.string())) {
        err_ << kProgram << ": neither the program \"" << program << "\" nor the unit folder "
             << files.folder.string() << " can be named in a unit (quotes or backslashes)\n";
        return kExitBadAgent;
    }
    if (const std::string error = replaceLink(files.linkPath, program); !error.empty()) {
        err_ << kProgram << ": " << error << "\n";
        return kExitCannotWrite;
    }
    executable = files.linkPath.string();
    return kExitDone;
}

int LaunchctlCommand::writeUnits(const SystemdUnits::Job& job,
                                 const std::optional<std::string>& executable,
                                 const UnitFiles& files) {
    // The service first: a timer is never left pointing at a missing or stale service.
    for (const auto& [path, text] :
         {std::pair{files.servicePath, SystemdUnits::serviceUnit(job, executable)},
          std::pair{files.timerPath, SystemdUnits::timerUnit(job)}}) {
        if (const platform::Result<void> written = platform::writeFileAtomically(path, text);
            !written) {
            err_ << kProgram << ": " << written.error().message << "\n";
            return kExitCannotWrite;
        }
    }
    return kExitDone;
}

int LaunchctlCommand::enableTimer(const UnitFiles& files) {
    if (const std::string problem = userSystemdProblem(); !problem.empty()) {
        err_ << kProgram << ": " << problem << ". Wrote " << files.servicePath.string() << " and "
             << files.timerPath.string()
             << " but could not enable them; once a user manager runs, use \"systemctl --user "
                "daemon-reload\" and \"systemctl --user enable --now "
             << files.timer << "\".\n";
        return kExitNoUserSystemd;
    }
    if (const int status = systemctl({"daemon-reload"}); status != 0) {
        err_ << kProgram << ": \"systemctl --user daemon-reload\" failed (status " << status
             << "), so no user systemd manager was reached; the unit files are written but not "
                "enabled\n";
        return kExitNoUserSystemd;
    }
    if (const int status = systemctl({"enable", "--now", "--", files.timer}); status != 0) {
        err_ << kProgram << ": \"systemctl --user enable --now " << files.timer
             << "\" failed (status " << status << ")\n";
        return kExitSystemctlFailed;
    }
    return kExitDone;
}

int LaunchctlCommand::remove(const std::string& label) {
    if (!SystemdUnits::isValidLabel(label)) {
        err_ << kProgram << ": \"" << label
             << "\" is not a valid label (letters, digits, '.', '_', '-')\n";
        return kExitBadAgent;
    }
    if (!environment_.unitFolder) {
        err_ << kProgram << ": no home folder, so there is no folder for user units\n";
        return kExitCannotWrite;
    }
    const std::filesystem::path& folder = *environment_.unitFolder;
    const std::string timer = SystemdUnits::timerName(label);
    const std::string service = SystemdUnits::serviceName(label);
    const std::filesystem::path timerPath = folder / timer;
    const std::filesystem::path servicePath = folder / service;
    const std::filesystem::path programLink = folder / SystemdUnits::programLinkName(label);
    // Left behind when the units were enabled by hand or systemctl could not disable them.
    const std::filesystem::path wantsLink = folder / "timers.target.wants" / timer;

    const bool hadTimer = entryExists(timerPath);
    const bool hadService = entryExists(servicePath);
    const std::string problem = userSystemdProblem();
    bool systemctlFailed = false;
    if (problem.empty()) {
        if (hadTimer && systemctl({"disable", "--now", "--", timer}) != 0) {
            systemctlFailed = true;
        }
        if (hadService && systemctl({"stop", "--", service}) != 0) {
            systemctlFailed = true;
        }
    }

    for (const auto& path : {wantsLink, timerPath, servicePath, programLink}) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) {
            err_ << kProgram << ": cannot delete " << path.string() << ": " << ec.message() << "\n";
            return kExitCannotWrite;
        }
    }

    if (!problem.empty()) {
        err_ << kProgram << ": " << problem << "; deleted the unit files of " << label
             << " but could not stop them\n";
        return kExitNoUserSystemd;
    }
    if ((hadTimer || hadService) && systemctl({"daemon-reload"}) != 0) {
        systemctlFailed = true;
    }
    return systemctlFailed ? kExitSystemctlFailed : kExitDone;
}
