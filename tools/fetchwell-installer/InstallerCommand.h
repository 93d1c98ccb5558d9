#pragma once

#include "platform/ChildProcess.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// fetchwell-installer -pkg FILE -target DIR: the package installer of the navigator. A Debian
// package is installed into the system with dpkg when the target is "/", and unpacked into the
// target folder with dpkg-deb otherwise (a tree of the user's own). The exit status is the
// tool's, 2 for a wrong command line or a missing file or folder.
class InstallerCommand {
public:
    static constexpr const char* kDpkg = "/usr/bin/dpkg";
    static constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";

    static int run(const std::vector<std::string>& arguments, platform::ProcessLauncher& launcher,
                   std::ostream& err);
};
