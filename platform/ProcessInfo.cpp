#include "platform/ProcessInfo.h"

namespace platform {

ProcessInfo::ProcessInfo(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        arguments_.emplace_back(argv[i] ? argv[i] : "");
    }
}

ProcessInfo& ProcessInfo::current() {
    static ProcessInfo shared;
    return shared;
}

} // namespace platform
