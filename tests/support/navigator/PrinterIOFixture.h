#pragma once

// A system root of its own for tests of the printer I/O channel: the demo RIO support library
// and the demo VIOP plug-in copied to their places (copies, so that every root loads its own),
// the printers they answer from, and the call log they write.

#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "platform/Value.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace printeriotest {

// Where the build puts the demo components.
inline const std::filesystem::path kDemoRIOFolder =
    std::filesystem::path(DEMO_ROOT) / "Library/Printers/KAVRO/RIOSupport";

inline constexpr const char* kRIOFolder = "/Library/Printers/KAVRO/RIOSupport";

class PrinterIORoot {
public:
    // A root with the system version given (its version file) and nothing else.
    explicit PrinterIORoot(const std::string& systemVersion = "10.6.8") {
        writePlist("/System/Library/CoreServices/SystemVersion.plist",
                   platform::Dictionary{{"ProductVersion", systemVersion}});
    }

    platform::SystemLayout layout() const { return platform::SystemLayout(dir_.path()); }
    std::filesystem::path path(std::string_view absolute) const {
        return layout().resolve(absolute);
    }

    void installSupportLibrary() {
        copy(kDemoRIOFolder / "RIOSupport.framework/RIOSupport.so",
             path(kRIOFolder) / "RIOSupport.framework/RIOSupport.so");
    }

    // A plug-in folder holding the demo plug-in with the given "CFBundleVersion" (none for an
    // empty one), by default the installed plug-in's folder.
    void installPlugIn(const std::string& version,
                       const std::string& folder = std::string(kRIOFolder) + "/VIOP.plugin") {
        const auto plugIn = path(folder);
        copy(kDemoRIOFolder / "VIOP.plugin/Contents/Linux/VIOP.so",
             plugIn / "Contents/Linux" / (plugIn.stem().string() + ".so"));
        platform::Dictionary info{{"CFBundleName", "VIOP"}};
        if (!version.empty())
            info.emplace("CFBundleVersion", version);
        writePlist(folder + "/Contents/Info.plist", info);
    }

    // The printers file in a RIOSupport-like folder (the components find it four and two
    // folders above their code), with a call log beside it.
    void writePrinters(const std::string& text, const std::string& folder = kRIOFolder) {
        const auto file = path(folder) / "DemoPrinters.txt";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "log calls.log\n" << text;
    }

    // The calls logged in the folder's call log since the last clear.
    std::vector<std::string> calls(const std::string& folder = kRIOFolder) const {
        std::vector<std::string> lines;
        std::ifstream in(path(folder) / "calls.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void clearCalls(const std::string& folder = kRIOFolder) const {
        std::error_code error;
        std::filesystem::remove(path(folder) / "calls.log", error);
    }

    void writeSupportPrinter(const std::string& model, const platform::Dictionary& info) {
        writePlist("/Library/Printers/KAVRO/InkjetPrinter2/SupportPrinters/" + model +
                       ".data/Contents/Resources/SupportPrinter.xml",
                   info);
    }

    void writePlist(const std::string& absolute, const platform::Dictionary& info) {
        const auto file = path(absolute);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::PropertyList::writeFile(file, info)) << file;
    }

private:
    static void copy(const std::filesystem::path& from, const std::filesystem::path& to) {
        // A new file, never one rewritten in place: the old one may still be mapped.
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::remove(to);
        std::filesystem::copy_file(from, to);
    }

    platform::testing::TempDir dir_;
};

// The standard demo printer at one address, reached through queue "Q".
inline const std::string kAddress = "usb://KAVRO/Inkline%20D100?serial=T-01";
inline std::string printerLines(const std::string& lines) {
    return "queue Q " + kAddress + "\nprinter " + kAddress + "\nmodel Inkline D100\n" + lines;
}

inline platform::Data bytes(std::string_view text) {
    return platform::Data(text.begin(), text.end());
}

// The text of a buffer up to its first zero byte, and whether everything after it is zero.
inline std::string textOf(const platform::Data& data) {
    return std::string(data.begin(), std::find(data.begin(), data.end(), 0));
}

} // namespace printeriotest
