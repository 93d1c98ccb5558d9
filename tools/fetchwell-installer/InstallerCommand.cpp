/*
 * Turns a package path and a target folder into one dpkg or dpkg-deb run and maps the outcome to
 * an exit status. The arguments are parsed first, then both paths are checked on disk, and only
 * then is a tool launched through the caller's launcher. The child inherits the output streams, so
 * the tool's messages reach the user directly.
 */
#include "tools/fetchwell-installer/InstallerCommand.h"

#include <optional>

namespace {

int usage(std::ostream& err) {
    err << "usage: fetchwell-installer -pkg FILE -target DIR\n";
    return 2;
}

} // namespace

int InstallerCommand::run(const std::vector<std::string>& arguments,
                          platform::ProcessLauncher& launcher, std::ostream& err) {
    std::optional<std::string> package;
    std::optional<std::string> target;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Each option needs a value after it: "-pkg a.deb -target" stops here at the third word.
        if (i + 1 >= arguments.size()) {
            return usage(err);
        }
        // A repeated option fails the !package or !target test and ends in the usage error.
        if (arguments[i] == "-pkg" && !package) {
            package = arguments[++i];
        } else if (arguments[i] == "-target" && !target) {
            target = arguments[++i];
        } else {
            return usage(err);
        }
    }
    if (!package || !target || package->empty() || target->empty()) {
        return usage(err);
    }
    // Both are handed to dpkg as paths, never as options.
    const std::filesystem::path packagePath = std::filesystem::absolute(*package);
    const std::filesystem::path targetPath = std::filesystem::absolute(*target);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(packagePath, ec)) {
        err << "fetchwell-installer: no package at " << packagePath.string() << "\n";
        return 2;
    }
    if (!std::filesystem::is_directory(targetPath, ec)) {
        err << "fetchwell-installer: no target folder at " << targetPath.string() << "\n";
        return 2;
    }
    // Normalizing first makes "/." count as the system root too.
    const bool intoSystem = targetPath.lexically_normal() == "/";
    const platform::ProcessOptions inherit{platform::ChildStream::Inherit,
                                           platform::ChildStream::Inherit};
    const platform::ProcessResult result =
        intoSystem
            ? launcher.run(kDpkg, {"-i", "--", packagePath.string()}, inherit)
            : launcher.run(kDpkgDeb, {"-x", packagePath.string(), targetPath.string()}, inherit);
    if (!result.started()) {
        err << "fetchwell-installer: cannot start " << (intoSystem ? kDpkg : kDpkgDeb) << ": "
            << result.startError->message << "\n";
        return 1;
    }
    if (result.succeeded()) {
        return 0;
    }
    // The shell's convention: signal 9 gives 137.
    if (result.terminatedBySignal) {
        return 128 + result.terminationStatus;
    }
    // A failed run that carries status 0 must not look like success, so it becomes 1.
    return result.terminationStatus != 0 ? result.terminationStatus : 1;
}
