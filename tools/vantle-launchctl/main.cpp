#include "platform/ChildProcess.h"
#include "tools/vantle-launchctl/LaunchctlCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    platform::ChildProcessLauncher launcher;
    LaunchctlCommand command(LaunchctlCommand::processEnvironment(), launcher, std::cout,
                             std::cerr);
    return command.run(arguments);
}
