#pragma once

#include <functional>
#include <string_view>

namespace platform {

// The process-wide log: the platform's standard logging call. Lines go to standard error
// with a time stamp and the process name, unless a test installs a sink of its own.
namespace Log {

void write(std::string_view line);
// Writes the line to the system log (syslog, notice level); not redirected by a sink.
void writeSystemLog(std::string_view line);

using Sink = std::function<void(std::string_view)>;
// Replaces the destination of every later line; an empty sink restores standard error.
void setSink(Sink sink);

} // namespace Log

} // namespace platform
