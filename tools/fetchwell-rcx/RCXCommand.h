#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The RCX file checker for the firmware team: shows a file's sections, validates its header
// and answers whether its firmware is newer than a printer's version, exactly as the
// navigator reads the file.
namespace RCXCommand {

constexpr int kExitYes = 0;      // shown, valid, or newer
constexpr int kExitNo = 1;       // no result, invalid, or not newer
constexpr int kExitUsage = 64;   // bad arguments
constexpr int kExitNoInput = 66; // the file cannot be read

std::string usageText();

// Runs with the arguments after the program name; answers the exit status.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace RCXCommand
