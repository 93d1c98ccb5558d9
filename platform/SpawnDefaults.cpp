#include "platform/SpawnDefaults.h"

#include <csignal>

namespace platform {

int setChildDefaults(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes,
                     short extraFlags) {
    int rc = 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors opened elsewhere without close-on-exec must not leak into the child.
    rc = ::posix_spawn_file_actions_addclosefrom_np(actions, 3);
#else
    (void)actions;
#endif
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t mask;
    sigemptyset(&mask);
    if (rc == 0) {
        rc = ::posix_spawnattr_setsigdefault(attributes, &defaults);
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setsigmask(attributes, &mask);
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setflags(
            attributes,
            static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags));
    }
    return rc;
}

} // namespace platform
