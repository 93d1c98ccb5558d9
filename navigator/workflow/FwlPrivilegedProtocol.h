#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

// The conversation between the navigator and its privileged helper over a pair of pipes, one
// message at a time. Integers are 32 bits, most significant byte first.
//
// Request:  count (1..kMaxArguments), then per string its length (at most kMaxStringLength)
//           and its bytes; the first string is the program, the rest its arguments.
// Answer:   status (signed), the output's length (at most kMaxOutputLength) and its bytes.
//
// The helper greets with one answer (status 0, output kGreeting) as soon as it runs, which is
// how the navigator tells a started helper from a refused authentication.
namespace FwlPrivilegedProtocol {

inline constexpr std::uint32_t kMaxArguments = 64;
inline constexpr std::uint32_t kMaxStringLength = 64 * 1024;
inline constexpr std::uint32_t kMaxOutputLength = 1024 * 1024;
inline constexpr const char* kGreeting = "fetchwell-privileged ready";

struct Answer {
    std::int32_t status = 0;
    std::string output;
};

// Whole messages in their wire form.
std::string encodeRequest(const std::vector<std::string>& argv);
std::string encodeAnswer(const Answer& answer);

// Reading from a descriptor: absent at the end of the stream, on a read error or when the
// message breaks a bound (the stream is then unusable).
std::optional<std::vector<std::string>> readRequest(int fd);
std::optional<Answer> readAnswer(int fd);

// Writes all bytes, retrying short writes; false on an error (a closed pipe included).
bool writeAll(int fd, const std::string& bytes);

} // namespace FwlPrivilegedProtocol

} // namespace navigator
