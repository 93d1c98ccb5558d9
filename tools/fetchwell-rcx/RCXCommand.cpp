#include "tools/fetchwell-rcx/RCXCommand.h"

#include "navigator/devices/FwlRCXDataModel.h"
#include "navigator/devices/FwlRCXParser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <ostream>

using navigator::FwlRCXDataModel;
using navigator::FwlRCXFailure;
using navigator::FwlRCXParser;

namespace RCXCommand {

namespace {

constexpr const char* kProgram = "fetchwell-rcx";

struct Options {
    bool help = false;
    bool explain = false;
    std::vector<std::string> operands; // the command, then its arguments
};

std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            options.help = true;
        } else if (!optionsEnded && argument == "--explain") {
            options.explain = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return "unknown option " + argument;
        } else {
            options.operands.push_back(argument);
        }
    }
    if (options.help) {
        return std::nullopt;
    }
    if (options.operands.empty()) {
        return std::string("no command given");
    }
    const std::string& command = options.operands.front();
    const std::size_t count = options.operands.size() - 1;
    if (command == "show" || command == "check") {
        if (count != 1) {
            return command + " takes one FILE";
        }
    } else if (command == "newer") {
        if (count != 2) {
            return std::string("newer takes a FILE and a VERSION");
        }
    } else {
        return "unknown command " + command;
    }
    return std::nullopt;
}

// Text as it can be read on a terminal: control bytes and bytes above 0x7E escaped.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte > 0x7e) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", static_cast<unsigned>(byte));
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out;
}

// Keys are decimal numbers: they are listed by value, other names after them by text.
bool keyOrder(const std::string& left, const std::string& right) {
    const auto isNumber = [](const std::string& text) {
        return !text.empty() && text.size() < 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const bool leftNumber = isNumber(left);
    const bool rightNumber = isNumber(right);
    if (leftNumber && rightNumber) {
        return std::stoul(left) != std::stoul(right) ? std::stoul(left) < std::stoul(right)
                                                     : left < right;
    }
    if (leftNumber != rightNumber) {
        return leftNumber;
    }
    return left < right;
}

std::string failureText(FwlRCXFailure failure, const std::string& detail) {
    std::string text = describeRCXFailure(failure);
    if (!detail.empty()) {
        text += " (" + detail + ")";
    }
    return text;
}

// The header of the file, or the exit status when it cannot be read.
std::optional<FwlRCXParser::Header> readHeader(const std::string& path, std::ostream& err,
                                               int& status) {
    FwlRCXParser::Header header = FwlRCXParser::readHeader(path);
    if (header.failure == FwlRCXFailure::Unreadable) {
        err << kProgram << ": cannot read " << path << ": " << header.reason << "\n";
        status = kExitNoInput;
        return std::nullopt;
    }
    return header;
}

int show(const std::string& path, std::ostream& out, std::ostream& err) {
    int status = kExitNo;
    const auto header = readHeader(path, err, status);
    if (!header) {
        return status;
    }
    FwlRCXParser::Result parsed;
    if (header->failure != FwlRCXFailure::None) {
        parsed.failure = header->failure;
    } else {
        parsed = FwlRCXParser::parse(header->bytes);
    }
    if (!parsed.sections) {
        err << kProgram << ": " << path << ": " << failureText(parsed.failure, parsed.detail)
            << "\n";
        return kExitNo;
    }
    for (const auto& [name, keys] : *parsed.sections) {
        out << "[" << printable(name) << "]\n";
        std::vector<std::string> names;
        for (const auto& entry : keys) {
            names.push_back(entry.first);
        }
        std::sort(names.begin(), names.end(), keyOrder);
        for (const std::string& key : names) {
            out << printable(key) << "=\"" << printable(keys.at(key)) << "\"\n";
        }
    }
    // The sections are shown even when the navigator would refuse the header; say so.
    const auto loaded = FwlRCXDataModel::load(header->bytes);
    if (!loaded.model) {
        err << kProgram << ": note: the navigator does not accept " << path << ": "
            << failureText(loaded.failure, loaded.detail) << "\n";
    }
    return kExitYes;
}

// The data model of the file, or the exit status when there is none.
std::optional<FwlRCXDataModel> loadModel(const std::string& path, std::ostream& err, int& status) {
    const auto header = readHeader(path, err, status);
    if (!header) {
        return std::nullopt;
    }
    const auto loaded = header->failure != FwlRCXFailure::None
                            ? FwlRCXDataModel::Loaded{std::nullopt, header->failure, {}}
                            : FwlRCXDataModel::load(header->bytes);
    if (!loaded.model) {
        err << kProgram << ": " << path << ": " << failureText(loaded.failure, loaded.detail)
            << "\n";
        status = kExitNo;
    }
    return loaded.model;
}

int check(const std::string& path, std::ostream& out, std::ostream& err) {
    int status = kExitNo;
    const auto model = loadModel(path, err, status);
    if (!model) {
        return status;
    }
    out << path << ": valid (header version "
        << model->value(FwlRCXDataModel::kHeaderSection, FwlRCXDataModel::kHeaderVersionKey)
               .value_or("")
        << ", file type "
        << model->value(FwlRCXDataModel::kHeaderSection, FwlRCXDataModel::kFileTypeKey).value_or("")
        << ")\n";
    return kExitYes;
}

int newer(const std::string& path, const std::string& version, bool explain, std::ostream& out,
          std::ostream& err) {
    int status = kExitNo;
    const auto model = loadModel(path, err, status);
    if (!model) {
        return status;
    }
    const auto comparison = model->explainCompareVersion(version);
    const bool isNewer = comparison.result == 1;
    out << (isNewer ? "newer" : "not newer") << "\n";
    if (explain) {
        err << kProgram << ": " << printable(comparison.reason) << " (result " << comparison.result
            << ")\n";
    }
    return isNewer ? kExitYes : kExitNo;
}

} // namespace

std::string usageText() {
    return R"(usage: fetchwell-rcx [--explain] show FILE
       fetchwell-rcx check FILE
       fetchwell-rcx [--explain] newer FILE VERSION

Reads an RCX firmware description file exactly as the navigator does: the text header up
to the form feed, in CR LF lines, beginning with "RCX" and "MORIN KAVRO KavroNet Form".

  show FILE            prints the sections and their keys (names upper-cased, values as
                       quoted in the file).
  check FILE           validates the header as the navigator does (identification lines,
                       at least one section, [A] 1 is "2" or "3", [A] 2 is "8" or "11");
                       prints the first rule that fails on standard error.
  newer FILE VERSION   prints "newer" when the file's firmware is newer than a printer
                       reporting VERSION and may be applied to it, else "not newer".
  --explain            with newer: the rule that decided, on standard error.
  --help               this text.

Exit status: 0 shown, valid, or newer; 1 the file gives no result, is not valid, or is
not newer; 64 bad arguments; 66 the file cannot be read.
)";
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    if (const auto problem = parseOptions(arguments, options)) {
        err << kProgram << ": " << *problem << "\n\n" << usageText();
        return kExitUsage;
    }
    if (options.help) {
        out << usageText();
        return kExitYes;
    }
    const std::string& command = options.operands[0];
    if (command == "show") {
        return show(options.operands[1], out, err);
    }
    if (command == "check") {
        return check(options.operands[1], out, err);
    }
    return newer(options.operands[1], options.operands[2], options.explain, out, err);
}

} // namespace RCXCommand
