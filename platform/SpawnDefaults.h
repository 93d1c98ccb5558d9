#pragma once

#include <spawn.h>

namespace platform {

// What every child this system starts gets, whatever its streams: no descriptors beyond the
// three standard ones (where glibc can close them), default signal handling and an empty
// signal mask, since ignored signals (SIGPIPE in a GUI program, say) and a blocked mask would
// be inherited. `extraFlags` adds spawn flags such as POSIX_SPAWN_SETSID. Answers 0 or an
// error number.
int setChildDefaults(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes,
                     short extraFlags = 0);

} // namespace platform
