#pragma once

// The fetchwell program: the system-version gate, then the main window, its controller and
// the shared agent, catalogue and device managers on the Qt event loop. Returns the exit
// status.
int FetchwellMain(int argc, char** argv);
