#pragma once

#include <cstdint>

namespace client {

// What the message document needs of the client's application delegate (AppController).
// A document with no such application (the launcher's, or a test's) skips these calls.
class DocumentApplication {
public:
    virtual ~DocumentApplication() = default;

    // Writes and loads the launch agent for the document's check intervals.
    virtual void selfSchedule() = 0;
    // The dock badge: the number of unread messages.
    virtual void setIconCount(std::int32_t count) = 0;
};

} // namespace client
