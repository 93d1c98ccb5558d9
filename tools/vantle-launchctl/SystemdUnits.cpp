/*
 * Turns a parsed launch-agent dictionary into the text of a systemd service and its timer. readJob
 * runs the label, program and schedule steps in that order and stops at the first refusal, so a
 * Job it returns has passed every check. serviceUnit and timerUnit write that Job out without
 * checking it again, and so depend on readJob having accepted it. The label is the shared stem: it
 * names both units and the program link, and the timer points to its service through serviceName.
 * The functions keep no state and touch no files.
 */
#include "tools/vantle-launchctl/SystemdUnits.h"

#include <array>
#include <cstdio>
#include <limits>

namespace SystemdUnits {

namespace {

// The longest suffix added below has 8 characters, so a name reaches at most 208, within the 255
// that systemd allows a unit name and Linux file systems usually allow a file name.
constexpr std::size_t kLongestLabel = 200;
// 2147483647 seconds, about 68 years; a longer StartInterval is refused, not clamped.
constexpr std::int64_t kLongestInterval = std::numeric_limits<std::int32_t>::max();

// Takes the sequence length from the lead byte, gathers six bits from each following byte, then
// checks the resulting code point. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to text[i + length - 1]; a sequence cut
        // off by the end of the text stops here.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. Entries
        // 0 and 1 are fillers, since single bytes are handled above.
        constexpr std::array<std::uint32_t, 5> kShortest{0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 AF decodes to
        // 0x2F, below 0x80; ED A0 80 gives 0xD800; a lead byte F5 passes the mask above but gives
        // at least 0x140000.
        if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    for (const char ch : text) {
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed, and would count as below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Absolute, without empty, "." or ".." components and without a trailing slash: systemd
// refuses other program paths.
bool isNormalisedAbsolutePath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        // The part between two slashes, or the rest of the path after the last one. In "/opt//x"
        // the second search starts on the second slash, so the part is empty and the path is
        // refused.
        const std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

// An absent field becomes "*", which matches every value in a calendar expression; 5 becomes "05".
std::string twoDigits(const std::optional<int>& value) {
    if (!value) {
        return "*";
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", *value);
    return buf;
}

// Reads an integer field of a calendar entry; false with an error when it is out of range.
bool readField(const platform::Dictionary& entry, const char* key, int low, int high,
               std::optional<int>& field, std::string& error) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        // An absent key is not an error: the field stays empty and later matches every value.
        return true;
    }
    const std::int64_t* value = it->second.asInteger();
    if (value == nullptr || *value < low || *value > high) {
        error = std::string("StartCalendarInterval ") + key + " must be an integer from " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    // The range check above makes this narrowing lossless.
    field = static_cast<int>(*value);
    return true;
}

// An empty dictionary is accepted: with every field absent, onCalendar gives "*-*-* *:*:00", which
// fires every minute. After a failure the interval may be partly filled, and the callers drop it.
bool readCalendarEntry(const platform::Value& value, CalendarInterval& interval,
                       std::string& error) {
    const platform::Dictionary* entry = value.asDictionary();
    if (entry == nullptr) {
        error = "StartCalendarInterval must be a dictionary or an array of dictionaries";
        return false;
    }
    for (const auto& [key, item] : *entry) {
        if (key != "Minute" && key != "Hour" && key != "Day" && key != "Weekday" &&
            key != "Month") {
            // A misspelt key would otherwise silently widen the schedule to every value.
            error = "StartCalendarInterval has an unknown key \"" + key + "\"";
            return false;
        }
    }
    return readField(*entry, "Minute", 0, 59, interval.minute, error) &&
           readField(*entry, "Hour", 0, 23, interval.hour, error) &&
           readField(*entry, "Day", 1, 31, interval.day, error) &&
           readField(*entry, "Weekday", 0, 7, interval.weekday, error) &&
           readField(*entry, "Month", 1, 12, interval.month, error);
}

// All refusals share code 0, so the message is what tells them apart.
platform::Error refuse(std::string error) {
    return platform::Error{kJobErrorDomain, 0, std::move(error)};
}

} // namespace

// The label goes into file names, unit names and unit text. The allowed set keeps out '/', which
// would lead to another folder, '%', which systemd expands, and line breaks, which would start a
// new line in the unit.
bool isValidLabel(std::string_view label) {
    if (label.empty() || label.size() > kLongestLabel || label.front() == '.' ||
        label.front() == '-' || label.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : label) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string serviceName(std::string_view label) {
    return std::string(label) + ".service";
}

std::string timerName(std::string_view label) {
    return std::string(label) + ".timer";
}

std::string programLinkName(std::string_view label) {
    return std::string(label) + ".program";
}

// A job's program has already passed readJob's control character check, so there the quotes and
// backslashes decide. "/opt/it's/run" is accepted by readJob but is not nameable here.
bool isNameableExecutable(std::string_view path) {
    return !hasControlCharacter(path) && path.find_first_of("\"'\\") == std::string_view::npos;
}

namespace {

// The steps of readJob: each reads its keys into the job and answers why they cannot become
// units, or nothing when they can.

std::optional<std::string> readLabel(const platform::Value& agent, Job& job) {
    const platform::Value* label = agent.find("Label");
    if (label == nullptr || !label->isString()) {
        return "Label is missing or not a string";
    }
    if (!isValidLabel(*label->asString())) {
        return "Label \"" + *label->asString() +
               "\" is not usable as a unit name (letters, digits, '.', '_', '-')";
    }
    job.label = *label->asString();
    return std::nullopt;
}

std::optional<std::string> readProgramArguments(const platform::Value& agent, Job& job) {
    const platform::Value* arguments = agent.find("ProgramArguments");
    if (arguments == nullptr || !arguments->isArray() || arguments->asArray()->empty()) {
        return "ProgramArguments is missing or not a non-empty array";
    }
    for (const platform::Value& item : *arguments->asArray()) {
        const std::string* text = item.asString();
        if (text == nullptr) {
            return "ProgramArguments holds a value that is not a string";
        }
        // NUL is a valid one-byte UTF-8 character, so it needs its own test; an argument passed to
        // a program would end at it. Other control characters are let through because
        // quoteExecWord escapes them.
        if (text->find('\0') != std::string::npos || !isValidUtf8(*text)) {
            return "ProgramArguments holds a string with a NUL byte or invalid UTF-8";
        }
        job.programArguments.push_back(*text);
    }
    // Taken after the loop, since push_back may move the strings; the array was checked to be
    // non-empty, so front() exists.
    const std::string& program = job.programArguments.front();
    if (!isNormalisedAbsolutePath(program) || hasControlCharacter(program)) {
        return "the program \"" + program +
               "\" is not an absolute, normalised path without control characters";
    }
    return std::nullopt;
}

// "StartCalendarInterval": one dictionary, or a non-empty array of them.
std::optional<std::string> readCalendar(const platform::Value& calendar, Job& job) {
    std::string error;
    if (const platform::Array* entries = calendar.asArray()) {
        if (entries->empty()) {
            return "StartCalendarInterval is an empty array";
        }
        for (const platform::Value& entry : *entries) {
            // A fresh interval for each entry, so that a field absent here does not keep the value
            // of the entry before.
            CalendarInterval interval;
            if (!readCalendarEntry(entry, interval, error)) {
                return error;
            }
            job.calendar.push_back(interval);
        }
        return std::nullopt;
    }
    // A value that is neither array nor dictionary also comes here, and readCalendarEntry refuses
    // it.
    CalendarInterval interval;
    if (!readCalendarEntry(calendar, interval, error)) {
        return error;
    }
    job.calendar.push_back(interval);
    return std::nullopt;
}

// Both keys may be given; the timer then carries both schedules. A job with neither is refused,
// since its timer would have nothing to fire on.
std::optional<std::string> readSchedule(const platform::Value& agent, Job& job) {
    if (const platform::Value* interval = agent.find("StartInterval")) {
        const std::int64_t* seconds = interval->asInteger();
        if (seconds == nullptr || *seconds < 1 || *seconds > kLongestInterval) {
            return "StartInterval must be a positive integer number of seconds";
        }
        job.startInterval = *seconds;
    }
    if (const platform::Value* calendar = agent.find("StartCalendarInterval")) {
        if (auto error = readCalendar(*calendar, job)) {
            return error;
        }
    }
    if (!job.startInterval && job.calendar.empty()) {
        return "the job has neither StartInterval nor StartCalendarInterval";
    }
    return std::nullopt;
}

// The opening of both unit files: where the file comes from, and its [Unit] section.
std::string unitSection(const Job& job, const std::string& description) {
    std::string text = "# Made by vantle-launchctl from a launch-agent file; ";
    text += "\"vantle-launchctl remove " + job.label + "\" removes it.\n";
    text += "[Unit]\n";
    text += "Description=" + description + "\n";
    return text;
}

} // namespace

platform::Result<Job> readJob(const platform::Value& agent) {
    if (agent.asDictionary() == nullptr) {
        return refuse("the launch-agent file does not hold a dictionary");
    }
    Job job;
    // The steps share one signature, so they can be run from a list. What a failed step has
    // already put into the job is dropped with it.
    for (const auto step : {readLabel, readProgramArguments, readSchedule}) {
        if (auto error = step(agent, job)) {
            return refuse(std::move(*error));
        }
    }
    return job;
}

// The word 50% "off" becomes "50%% \"off\"". An empty word becomes a pair of quotes, so it still
// counts as an argument.
std::string quoteExecWord(std::string_view word, bool expandsVariables) {
    std::string out = "\"";
    for (const char ch : word) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '%':
            out += "%%";
            break;
        case '$':
            // In an argument systemd turns "$$" back into one dollar; in the program path nothing
            // is expanded, so a doubled dollar would stay doubled.
            out += expandsVariables ? "$$" : "$";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Two hex digits are written every time, so a digit that follows in the text is not
            // taken into the escape: byte 0x1B gives \x1b. Bytes from 0x80 up are copied, which
            // keeps UTF-8 characters whole.
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string execCommandLine(const std::vector<std::string>& programArguments,
                            const std::optional<std::string>& executable) {
    if (programArguments.empty()) {
        return {};
    }
    const std::string& program = programArguments.front();
    std::string line;
    if (executable) {
        // With the link /u/a.program and the program /opt/it's/run this gives @"/u/a.program"
        // "/opt/it's/run": the link is run, but the program sees its own path as argv[0].
        line = "@" + quoteExecWord(*executable, false) + " " + quoteExecWord(program, true);
    } else if (program.find('$') != std::string::npos) {
        // The path is taken literally but argv[0] has its variables expanded, so a path with
        // '$' names argv[0] separately ("@" form) with the dollar escaped there.
        line = "@" + quoteExecWord(program, false) + " " + quoteExecWord(program, true);
    } else {
        // Without a dollar in the path, one word serves as both the path and argv[0].
        line = quoteExecWord(program, false);
    }
    for (std::size_t i = 1; i < programArguments.size(); ++i) {
        line += " " + quoteExecWord(programArguments[i], true);
    }
    return line;
}

// Day 1, weekday 1, 09:30 gives "*-*-01 09:30:00" and "Mon *-*-* 09:30:00". A single expression
// with both would fire only on a Monday that is the first of the month.
std::vector<std::string> onCalendar(const CalendarInterval& interval) {
    static constexpr std::array<const char*, 8> kWeekdays{"Sun", "Mon", "Tue", "Wed",
                                                          "Thu", "Fri", "Sat", "Sun"};
    const std::string time = twoDigits(interval.hour) + ":" + twoDigits(interval.minute) + ":00";
    const std::string month = twoDigits(interval.month);
    std::vector<std::string> expressions;
    // Left out when just a weekday is given: its day would be "*", and the job would run daily.
    // With neither given, this is the one expression.
    if (interval.day || !interval.weekday) {
        expressions.push_back("*-" + month + "-" + twoDigits(interval.day) + " " + time);
    }
    if (interval.weekday) {
        const auto weekday = static_cast<std::size_t>(*interval.weekday);
        // at() throws for an index above 7, which readJob's range check rules out.
        expressions.push_back(std::string(kWeekdays.at(weekday)) + " *-" + month + "-* " + time);
    }
    return expressions;
}

std::string serviceUnit(const Job& job, const std::optional<std::string>& executable) {
    std::string text = unitSection(job, "Launch agent " + job.label);
    text += "\n[Service]\n";
    // The service counts as starting until the program exits, so a timer that fires meanwhile does
    // not start a second run.
    text += "Type=oneshot\n";
    text += "ExecStart=" + execCommandLine(job.programArguments, executable) + "\n";
    // Programs the job starts (the launcher opens the client) must outlive it, and stopping
    // the job must not end them.
    text += "KillMode=process\n";
    return text;
}

std::string timerUnit(const Job& job) {
    std::string text = unitSection(job, "Schedule of launch agent " + job.label);
    text += "\n[Timer]\n";
    if (job.startInterval) {
        const std::string seconds = std::to_string(*job.startInterval) + "s";
        // Counted from loading, then from each start: the job does not run at load.
        text += "OnActiveSec=" + seconds + "\n";
        // OnActiveSec fires once; this line makes the job repeat. A StartInterval of 300 gives
        // "300s" in both.
        text += "OnUnitActiveSec=" + seconds + "\n";
        // systemd's default accuracy is one minute, which could delay a short interval by more
        // than its own length.
        text += "AccuracySec=1s\n";
    }
    // Several OnCalendar lines add up: the timer fires when any of them matches.
    for (const CalendarInterval& interval : job.calendar) {
        for (const std::string& expression : onCalendar(interval)) {
            text += "OnCalendar=" + expression + "\n";
        }
    }
    // Persistent= has an effect on OnCalendar= times alone, so a job with just an interval goes
    // without it.
    if (!job.calendar.empty()) {
        // A time missed while the user was logged out or the machine was off runs at once.
        text += "Persistent=true\n";
    }
    text += "Unit=" + serviceName(job.label) + "\n";
    text += "\n[Install]\n";
    // Enabling the timer links it to this target, so that it starts again with the user manager.
    text += "WantedBy=timers.target\n";
    return text;
}

} // namespace SystemdUnits
