#include "platform/SystemLayout.h"

#include <cstdlib>

namespace platform {

SystemLayout::SystemLayout() {
    const char* configured = std::getenv(kRootEnvironmentVariable);
    root_ = (configured != nullptr && *configured != '\0') ? std::filesystem::path(configured)
                                                           : std::filesystem::path("/");
}

SystemLayout::SystemLayout(std::filesystem::path root) : root_(std::move(root)) {
    if (root_.empty()) {
        root_ = "/";
    }
}

std::filesystem::path SystemLayout::resolve(std::string_view absolutePath) const {
    std::string_view relative = absolutePath;
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    return root_ / std::filesystem::path(relative);
}

} // namespace platform
