#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace client {

// What a later start of the client hands to the client already running on the same store:
// record files to read (absolute paths) and the request to show the window ("open"), or the
// launcher's request to check for new messages and show the window ("check"). Sent as a list
// of texts, the verb first.
struct HandOffRequest {
    enum class Kind { Open, Check };

    // The name of the programs' instance socket (one per store).
    static constexpr const char* kInstanceName = "vantle";

    Kind kind = Kind::Open;
    std::vector<std::filesystem::path> files;

    std::vector<std::string> toMessage() const;
    // Absent for an unknown verb, an empty message, or an "open" with a relative path.
    static std::optional<HandOffRequest> fromMessage(const std::vector<std::string>& message);
};

} // namespace client
