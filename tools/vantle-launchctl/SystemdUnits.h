#pragma once

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A launch-agent job and its form as a systemd user service and timer.
namespace SystemdUnits {

// One "StartCalendarInterval" entry; an absent field matches every value.
struct CalendarInterval {
    std::optional<int> minute;  // 0-59
    std::optional<int> hour;    // 0-23
    std::optional<int> day;     // 1-31
    std::optional<int> weekday; // 0-7, 0 and 7 both Sunday
    std::optional<int> month;   // 1-12
};

struct Job {
    std::string label;
    // The program path first, then its arguments.
    std::vector<std::string> programArguments;
    std::optional<std::int64_t> startInterval;
    std::vector<CalendarInterval> calendar;
};

// The domain of readJob's errors, whose message says why the job cannot become units.
inline constexpr const char* kJobErrorDomain = "LaunchAgentJob";

// Reads "Label", "ProgramArguments", "StartInterval" and "StartCalendarInterval" (one dictionary
// or an array of them); other keys are ignored. The label must be a valid unit name stem, the
// program an absolute, normalised path, every text valid UTF-8 without NUL bytes, and the job
// must have a schedule.
platform::Result<Job> readJob(const platform::Value& agent);

// A label usable as a unit name stem and as a file name: 1-200 of A-Z a-z 0-9 . _ -, not
// starting with '.' or '-', without "..".
bool isValidLabel(std::string_view label);

std::string serviceName(std::string_view label);
std::string timerName(std::string_view label);
// A symbolic link to the program, for programs whose path a unit cannot name.
std::string programLinkName(std::string_view label);

// Whether systemd runs a program at this path: it refuses program paths with control
// characters, quotes or backslashes (their arguments may hold anything).
bool isNameableExecutable(std::string_view path);

// One word of an ExecStart= line: in double quotes, with backslash, quote and control
// characters written as C escapes and '%' doubled; with expandsVariables, '$' is doubled too
// (systemd expands variables in the arguments, not in the program path).
std::string quoteExecWord(std::string_view word, bool expandsVariables);
// The ExecStart= value for a program and its arguments. With `executable`, that path is run
// and the program path is passed as argv[0] ("@" form).
std::string execCommandLine(const std::vector<std::string>& programArguments,
                            const std::optional<std::string>& executable = std::nullopt);

// The OnCalendar= expressions of one entry: one, or two when both a day of the month and a
// weekday are given (either one matching fires, as in crontab).
std::vector<std::string> onCalendar(const CalendarInterval& interval);

// executable: what ExecStart= runs in place of the program (see execCommandLine).
std::string serviceUnit(const Job& job,
                        const std::optional<std::string>& executable = std::nullopt);
std::string timerUnit(const Job& job);

} // namespace SystemdUnits
