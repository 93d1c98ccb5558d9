#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The filter-expression checker for channel publishers: evaluates an expression for one
// record exactly as the client evaluates a channel or topic filter, and prints the result.
namespace FilterCheckCommand {

constexpr int kExitResult = 0;
constexpr int kExitParserError = 2;
constexpr int kExitUsage = 64;
constexpr int kExitInput = 66;

std::string usageText();

// Runs with the arguments after the program name; answers the exit status.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace FilterCheckCommand
