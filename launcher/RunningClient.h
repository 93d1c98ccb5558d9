#pragma once

#include <filesystem>

namespace launcher {

// The client already running on a store, as the launcher reaches it.
class RunningClient {
public:
    virtual ~RunningClient() = default;
    // Asks the client running on the store to check for new messages and show its window;
    // answers whether one took the request.
    virtual bool askToCheckForMessages(const std::filesystem::path& storePath) = 0;
};

} // namespace launcher
