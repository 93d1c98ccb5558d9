#pragma once

#include "navigator/workflow/FwlUpdateListCommand.h"

namespace navigator {

// `fetchwell --list-updates [--json]` on a Qt core application (no display needed): the shared
// agent, catalogue and device managers as the window uses them, the headless listing, then the
// controller's quitting work. Returns the exit status.
int FetchwellListingMain(int argc, char** argv, FwlUpdateListCommand::Format format);

} // namespace navigator
