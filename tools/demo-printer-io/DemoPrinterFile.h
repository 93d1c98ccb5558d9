#pragma once

// The demo printers file shared by the demo RIO support library and the demo VIOP plug-in:
// which print queue leads to which printer address, and how the printer at each address
// answers. Read afresh on every use, so a test can change its printers between reads.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace demoprinter {

// The file's name in the RIOSupport folder that holds both components.
inline constexpr const char* kFileName = "DemoPrinters.txt";
// Names another file instead.
inline constexpr const char* kFileVariable = "FETCHWELL_DEMO_PRINTERS";

struct Printer {
    std::string address;
    std::string model;
    // Reply bytes by command: "vi:00", "vi:04", "cd", "ia", "status".
    std::map<std::string, std::string> replies;
    // Calls that fail: "create", "open", "status", "control".
    std::set<std::string> refusals;
};

struct File {
    std::string logPath; // empty: no call log
    std::map<std::string, std::string> queues;
    std::vector<Printer> printers;

    const Printer* printerAt(const std::string& address) const;
    // Appends one line to the call log, when there is one.
    void log(const std::string& line) const;
};

// The file of the component whose own library lies `levels` folders below the RIOSupport
// folder; absent when it cannot be read.
std::optional<File> readFile(const void* anchorInLibrary, int levels);

// Bytes as "76 69 01 00 04".
std::string hex(const void* bytes, std::size_t length);

} // namespace demoprinter
