#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "tools/vantle-filter/FilterCheckCommand.h"

#include <algorithm>
#include <iostream>

int main(int argc, char** argv) {
    platform::ProcessInfo::current() = platform::ProcessInfo(argc, argv);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // With --trace the client's trace lines (field lookups, filter results) go to standard
    // error as well; otherwise the checker's output is the result alone.
    if (std::find(arguments.begin(), arguments.end(), "--trace") != arguments.end()) {
        platform::UserDefaults::standard() =
            platform::UserDefaults(std::nullopt, {"vantle-filter", "-HV_LOG_LEVEL", "1"});
    }
    return FilterCheckCommand::run(arguments, std::cout, std::cerr);
}
