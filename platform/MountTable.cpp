#include "platform/MountTable.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::MountTable {

namespace {

std::string unescaped(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() + 1) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                text.push_back(static_cast<char>(std::stoi(std::string(digits), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t space = line.find(' ', pos);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > pos) {
            parts.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

std::string readMountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::filesystem::path stateFolder() {
    if (const char* folder = std::getenv(kStateFolderVariable); folder && *folder) {
        return folder;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return std::filesystem::path(runtime) / "fetchwell-hdiutil";
    }
    return "/tmp/fetchwell-hdiutil-" + std::to_string(::geteuid());
}

std::filesystem::path standInVolumesFolder() {
    return stateFolder() / "volumes";
}

std::set<std::string> mountPointsOfMountInfo(std::string_view mountInfo) {
    std::set<std::string> points;
    std::size_t pos = 0;
    while (pos < mountInfo.size()) {
        const std::size_t newline = mountInfo.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? mountInfo.size() : newline;
        const std::vector<std::string_view> parts = fields(mountInfo.substr(pos, end - pos));
        // id parent major:minor root mount-point ...
        if (parts.size() >= 5) {
            points.insert(unescaped(parts[4]));
        }
        pos = end + 1;
    }
    return points;
}

std::optional<std::string> sourceOfMountPoint(const std::string& mountPoint) {
    const std::string info = readMountInfo();
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string_view> parts = fields(line);
        if (parts.size() < 5 || unescaped(parts[4]) != mountPoint) {
            continue;
        }
        // ... optional fields, "-", type, source, options.
        for (std::size_t i = 5; i + 2 < parts.size(); ++i) {
            if (parts[i] == "-") {
                return unescaped(parts[i + 2]);
            }
        }
    }
    return std::nullopt;
}

std::set<std::string> mountPoints() {
    std::set<std::string> points = mountPointsOfMountInfo(readMountInfo());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(standInVolumesFolder(), error)) {
        points.insert(entry.path().string());
    }
    return points;
}

} // namespace platform::MountTable
