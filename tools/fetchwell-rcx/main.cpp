#include "tools/fetchwell-rcx/RCXCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RCXCommand::run(arguments, std::cout, std::cerr);
}
