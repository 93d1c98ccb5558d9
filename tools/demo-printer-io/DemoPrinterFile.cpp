#include "DemoPrinterFile.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace demoprinter {

namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "\xHH" is one byte, "\\" a backslash.
std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes.push_back('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes.push_back(
                static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16)));
            i += 3;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// The first word of a line and the rest.
void split(const std::string& line, std::string& word, std::string& rest) {
    const auto space = line.find_first_of(" \t");
    word = line.substr(0, space);
    rest = space == std::string::npos ? std::string() : trim(line.substr(space));
}

void finish(Printer& printer) {
    printer.replies.try_emplace("vi:00", "vi:00:NA;");
    printer.replies.try_emplace("vi:04", "vi:04:NA;");
    printer.replies.try_emplace("status", "STS:00;MDL:" + printer.model + ";");
}

std::optional<File> parse(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    File file;
    Printer* printer = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::string word;
        std::string rest;
        split(line, word, rest);
        if (word == "log") {
            file.logPath = (path.parent_path() / rest).string();
        } else if (word == "queue") {
            std::string queue;
            std::string address;
            split(rest, queue, address);
            file.queues[queue] = address;
        } else if (word == "printer") {
            file.printers.push_back(Printer{rest, {}, {}, {}});
            printer = &file.printers.back();
        } else if (printer == nullptr) {
            continue;
        } else if (word == "model") {
            printer->model = rest;
        } else if (word == "firmware") {
            printer->replies["vi:00"] = "vi:00:" + rest + ";";
        } else if (word == "firmware-04") {
            printer->replies["vi:04"] = "vi:04:" + rest + ";";
        } else if (word == "busy") {
            printer->replies["vi:00"] = "vi:00:BUSY;";
            printer->replies["vi:04"] = "vi:04:BUSY;";
        } else if (word == "reply") {
            std::string command;
            std::string text;
            split(rest, command, text);
            printer->replies[command] = unescape(text);
        } else if (word == "refuse") {
            printer->refusals.insert(rest);
        }
    }
    for (Printer& each : file.printers)
        finish(each);
    return file;
}

} // namespace

const Printer* File::printerAt(const std::string& address) const {
    for (const Printer& printer : printers) {
        if (printer.address == address)
            return &printer;
    }
    return nullptr;
}

void File::log(const std::string& line) const {
    if (logPath.empty())
        return;
    if (FILE* out = std::fopen(logPath.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

std::optional<File> readFile(const void* anchorInLibrary, int levels) {
    if (const char* named = std::getenv(kFileVariable); named != nullptr && *named != '\0')
        return parse(named);
    Dl_info info{};
    if (::dladdr(anchorInLibrary, &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    std::filesystem::path folder = std::filesystem::absolute(info.dli_fname).parent_path();
    for (int i = 1; i < levels; ++i)
        folder = folder.parent_path();
    return parse(folder / kFileName);
}

std::string hex(const void* bytes, std::size_t length) {
    std::string text;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        if (!text.empty())
            text.push_back(' ');
        text += digits;
    }
    return text;
}

} // namespace demoprinter
