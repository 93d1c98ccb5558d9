/*
 * Hands the words after the program name to InstallerCommand::run and exits with its status.
 */
#include "tools/fetchwell-installer/InstallerCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    platform::ChildProcessLauncher launcher;
    return InstallerCommand::run(arguments, launcher, std::cerr);
}
