// fetchwell-privileged [--root DIR]: the navigator's privileged helper. Started once per
// authorisation (through pkexec for the real system, directly for a tree of the user's own),
// it reads requests on standard input and answers on standard output until the input ends.

#include "tools/fetchwell-privileged/PrivilegedHelper.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    std::filesystem::path root = "/";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc && argv[i + 1][0] == '/') {
            root = argv[++i];
        } else {
            std::fprintf(stderr, "usage: fetchwell-privileged [--root DIR]\n");
            return 2;
        }
    }
    // Through pkexec the helper serves the real system only: a root of the caller's choosing
    // would let the administrator's rights reach through links the caller placed in it.
    if (std::getenv("PKEXEC_UID") != nullptr && root.lexically_normal() != "/") {
        std::fprintf(stderr, "fetchwell-privileged: --root is not taken through pkexec\n");
        return 2;
    }
    // An answer to a navigator that has gone must end the helper, not kill it mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    // The tools run with a known environment, whatever the caller's was.
    ::clearenv();
    ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("LC_ALL", "C", 1);

    // The installer stand-in lives beside the helper in the application folder.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path installer =
        ec ? std::filesystem::path() : self.parent_path() / "fetchwell-installer";
    platform::ChildProcessLauncher launcher;
    PrivilegedHelper helper(root, installer, launcher);
    return helper.serve(STDIN_FILENO, STDOUT_FILENO);
}
