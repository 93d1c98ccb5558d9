// The demo's served tree (build/demo/updates: resources/demo/updates with the packages the build
// makes and signs) and demo root (build/demo-root) against each other: every list line is in the
// list format with a key of its table, every address names a file of the tree, every information
// file holds what a package needs, and the packages of the demo printer tell the story the demo is
// meant to show on the demo root's system.

#include "navigator/devices/FwlRCXArchive.h"
#include "navigator/devices/FwlRCXDataModel.h"
#include "navigator/workflow/NSStringExtension.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "tests/support/DemoUpdateServerProcess.h"
#include "tools/demo-update-server/DemoUpdateServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace navigator;

#ifndef DEMO_ROOT
#error "DEMO_ROOT must name the demo system root"
#endif
#ifndef DEMO_UPDATES
#error "DEMO_UPDATES must name the demo's served update tree"
#endif
#ifndef FETCHWELL_BUNDLE_DIR
#error "FETCHWELL_BUNDLE_DIR must name the navigator's application folder"
#endif

namespace {

namespace fs = std::filesystem;
using demo::DemoUpdateServer;
using platform::Dictionary;
using platform::Value;

// Chunks without this label are left out of the software and model checks; the firmware lists are
// read without this filter.
constexpr std::string_view kArchitecture = "MacI10";

fs::path servedFolder() {
    return fs::path(DEMO_UPDATES);
}
constexpr std::string_view kDemoModel = "Inkline D100";

// One "[name;label...]" chunk with its key=value lines.
struct Chunk {
    std::string name;
    // The parts after the name: "[Tool;MacI10;X]" gives the name Tool and the labels MacI10 and X.
    std::vector<std::string> labels;
    // A list of pairs, not a map, so the order of the lines and repeated keys are kept.
    std::vector<std::pair<std::string, std::string>> values;
};

// Accepts 7-bit text and, of the control characters below 0x20, just newline, carriage return and
// tab. The unsigned type makes a byte such as 0xC3 compare as 195 and not as a negative number.
bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) {
            return false;
        }
    }
    return true;
}

// Reads a list file more strictly than the navigator does: each line must be a header that
// ends with "]" or a key=value line with one "=" and a key of the list's table, nothing before
// the first header, no blank lines; anything else is a failure of the test.
std::vector<Chunk> readList(const std::string& fileName, const std::set<std::string>& keys) {
    const platform::Result<std::string> read =
        platform::readWholeFile(servedFolder() / "lists" / fileName);
    // The checks in this function do not stop it, since the ASSERT macros need a void function.
    // After a failed read it goes on with empty text and returns no chunks.
    EXPECT_TRUE(read) << fileName;
    const std::string text = read.value_or("");
    EXPECT_TRUE(isAscii(text)) << fileName;
    std::vector<Chunk> chunks;
    for (const std::string& line : NSStringExtension::componentsSeparatedByParagraph(text)) {
        if (line.empty()) {
            continue; // the end of the last line
        }
        if (line.front() == '[') {
            EXPECT_EQ(line.back(), ']') << fileName << ": " << line;
            EXPECT_EQ(line.find('[', 1), std::string::npos) << fileName << ": " << line;
            Chunk chunk;
            const std::string header = line.substr(1, line.size() - 2);
            // Splits at semicolons; the last part ends where the header ends. Because the loop
            // also runs for at equal to the size, a trailing semicolon yields an empty last part:
            // "Tool;" gives the name Tool and one empty label.
            for (std::size_t at = 0, end; at <= header.size(); at = end + 1) {
                end = std::min(header.find(';', at), header.size());
                (at == 0 ? chunk.name : chunk.labels.emplace_back()) = header.substr(at, end - at);
            }
            EXPECT_FALSE(chunk.name.empty()) << fileName << ": " << line;
            EXPECT_FALSE(chunk.labels.empty()) << fileName << ": " << line;
            chunks.push_back(std::move(chunk));
            continue;
        }
        const std::size_t equals = line.find('=');
        EXPECT_TRUE(equals != std::string::npos && line.find('=', equals + 1) == std::string::npos)
            << fileName << ": " << line;
        EXPECT_FALSE(chunks.empty()) << fileName << ": a line before the first header";
        // The failure is already recorded; without an equals sign or a chunk there is nothing to
        // split or to add the value to.
        if (equals == std::string::npos || chunks.empty()) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        EXPECT_EQ(keys.count(key), 1u) << fileName << ": unknown key " << key;
        // Both searches agree when the first space is after the equals sign or there is none. In
        // "Driver Size=5" the first finds position 6 and the second nothing.
        EXPECT_EQ(line.find(' '), line.find(' ', equals)) << fileName << ": space in key " << key;
        chunks.back().values.emplace_back(key, line.substr(equals + 1));
    }
    return chunks;
}

// True when one of the labels is exactly the architecture name; its place among the labels does
// not matter.
bool isForThisArchitecture(const Chunk& chunk) {
    return std::find(chunk.labels.begin(), chunk.labels.end(), kArchitecture) != chunk.labels.end();
}

// "<SERVER>/path" names a file of the fixture tree.
void expectServedFile(const std::string& address, const std::string& what) {
    const std::string prefix = std::string(DemoUpdateServer::kServerPlaceholder) + "/";
    // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << what << ": " << address;
    // Cuts one character less than the prefix, so the path keeps its leading slash:
    // "<SERVER>/a/b.zip" is resolved as "/a/b.zip".
    const auto file = DemoUpdateServer::resolveBelow(fs::canonical(servedFolder()),
                                                     address.substr(prefix.size() - 1));
    ASSERT_TRUE(file) << what << ": " << address;
    EXPECT_TRUE(fs::is_regular_file(*file)) << what << ": " << address;
}

// The software list as the navigator merges it: name -> list key -> value (MacI10 only).
std::map<std::string, std::map<std::string, std::string>> softwareMap() {
    std::map<std::string, std::map<std::string, std::string>> map;
    for (const Chunk& chunk :
         readList("SoftwareList.txt", {"DriverVersion", "DriverLocation", "DriverSize"})) {
        if (!isForThisArchitecture(chunk)) {
            continue;
        }
        const std::size_t info = chunk.name.find("Info");
        const bool isInfo = info != std::string::npos;
        // Joins two chunks per package: "ToolInfo" contributes its DriverLocation as
        // informationURL to the entry "Tool", and the chunk "Tool" its own keys. Either may come
        // first, as the lookup creates the entry when needed.
        auto& entry = map[isInfo ? chunk.name.substr(0, info) : chunk.name];
        for (const auto& [key, value] : chunk.values) {
            // Other keys of an Info chunk are dropped, so its version or size cannot overwrite
            // those of the package.
            if (isInfo && key == "DriverLocation") {
                entry["informationURL"] = value;
            } else if (!isInfo) {
                entry[key] = value;
            }
        }
    }
    return map;
}

// A package's information file with "SupportOS" spread into the top level.
Dictionary information(const std::string& address) {
    // Expects an address that starts with the placeholder; what is left is "/path".
    const std::string path = address.substr(DemoUpdateServer::kServerPlaceholder.size());
    // The leading slash is removed, because joining an absolute path to a folder would replace the
    // folder.
    auto info = platform::PropertyList::readFile(servedFolder() / path.substr(1));
    EXPECT_TRUE(info && info->isDictionary()) << address;
    if (!info || !info->isDictionary()) {
        return {};
    }
    Dictionary result = *info->asDictionary();
    if (auto os = result.find("SupportOS"); os != result.end() && os->second.isDictionary()) {
        // A copy is needed, as erase destroys the dictionary that os points to. On equal names the
        // inner value replaces the top-level one.
        const Dictionary inner = *os->second.asDictionary();
        result.erase(os);
        for (const auto& [key, value] : inner) {
            result[key] = value;
        }
    }
    return result;
}

// The demo root's own version file (not the platform's fallbacks, which would hide its loss).
std::string demoSystemVersion() {
    const auto file = platform::PropertyList::readFile(
        platform::SystemLayout(DEMO_ROOT).resolve(platform::SystemLayout::kSystemVersionFile));
    // version points into file, so file must stay alive until the string is taken. A missing file
    // or key gives an empty string, which the test of the demo root then reports.
    const Value* version = file ? file->find("ProductVersion") : nullptr;
    return version ? version->stringValue() : "";
}

TEST(DemoUpdateFixtureTest, SoftwareListEntriesAreWholeAndNameServedFiles) {
    const auto map = softwareMap();
    ASSERT_FALSE(map.empty());
    for (const auto& [name, entry] : map) {
        // Also catches a package that has just one of its two chunks: without the Info chunk, for
        // example, there is no informationURL.
        for (const char* key :
             {"DriverVersion", "DriverLocation", "DriverSize", "informationURL"}) {
            ASSERT_EQ(entry.count(key), 1u) << name << " lacks " << key;
        }
        expectServedFile(entry.at("DriverLocation"), name);
        expectServedFile(entry.at("informationURL"), name);
        const std::string& size = entry.at("DriverSize");
        // Digits only; an empty text has to be excluded separately, as find_first_not_of finds
        // nothing in it.
        EXPECT_TRUE(!size.empty() && size.find_first_not_of("0123456789") == std::string::npos)
            << name << ": " << size;

        const Dictionary info = information(entry.at("informationURL"));
        for (const char* key : {"ApplicationName", "InstallFolderPath", "MinimumOS"}) {
            ASSERT_TRUE(info.count(key) && info.at(key).isString()) << name << " lacks " << key;
        }
        // The path must start at the system's root; the package test below resolves it inside the
        // demo root.
        EXPECT_EQ(info.at("InstallFolderPath").asString()->front(), '/') << name;
        // An application folder, or a bundle folder of another kind (the colour profiles).
        const std::string& application = *info.at("ApplicationName").asString();
        EXPECT_TRUE(application.ends_with(".app") || application.ends_with(".bundle")) << name;
        // Described in English, so the package is kept whatever the user's languages are.
        const Value* description =
            info.count("ApplicationDescription") ? &info.at("ApplicationDescription") : nullptr;
        ASSERT_TRUE(description && description->isDictionary()) << name;
        EXPECT_TRUE(description->find("EN") && description->find("EN")->isString()) << name;
    }
}

TEST(DemoUpdateFixtureTest, ModelListNamesListedSoftware) {
    const auto map = softwareMap();
    std::map<std::string, std::vector<std::string>> models;
    for (const Chunk& chunk : readList("ModelList.txt", {"ScannerDriver"})) {
        if (!isForThisArchitecture(chunk)) {
            continue;
        }
        for (const auto& [key, value] : chunk.values) {
            std::string name = chunk.name;
            // "KAVRO Inkline D100" and "Inkline D100" both count as the model "Inkline D100".
            if (name.rfind("KAVRO ", 0) == 0) {
                name = name.substr(6);
            }
            auto& list = models[name];
            // One value may name several packages: "A;B" adds A and B. An empty part is added too
            // and looked up like the others.
            for (std::size_t at = 0, end; at <= value.size(); at = end + 1) {
                end = std::min(value.find(';', at), value.size());
                list.push_back(value.substr(at, end - at));
            }
        }
    }
    // Also guards against an empty list, with which the loops below would check nothing.
    ASSERT_EQ(models.count(std::string(kDemoModel)), 1u);
    for (const auto& [model, list] : models) {
        for (const std::string& name : list) {
            EXPECT_EQ(map.count(name), 1u) << model << " names " << name;
        }
    }
}

// The firmware version the demo printer of tools/demo-printer-io reports.
std::string demoPrinterFirmware() {
    const platform::Result<std::string> read =
        platform::readWholeFile(fs::path(SUITE_FIXTURES_DIR) / ".." / ".." / "tools" /
                                "demo-printer-io" / "DemoPrinters.txt");
    EXPECT_TRUE(read);
    const std::string text = read.value_or("");
    // Set by the model line and cleared by the next printer line, so the model line has to come
    // before the firmware line within a printer's block.
    bool inDemoPrinter = false;
    for (const std::string& line : NSStringExtension::componentsSeparatedByParagraph(text)) {
        if (line.rfind("printer ", 0) == 0) {
            inDemoPrinter = false;
        } else if (line == "  model " + std::string(kDemoModel)) {
            inDemoPrinter = true;
        } else if (inDemoPrinter && line.rfind("  firmware ", 0) == 0) {
            // 11 is the length of "  firmware ", so the version itself remains. When no such line
            // is found the function returns an empty string, which its caller rejects.
            return line.substr(11);
        }
    }
    return {};
}

TEST(DemoUpdateFixtureTest, FirmwareListsNameARealRCXNewerThanTheDemoPrinter) {
    const auto rcx = readList("RCXFileList.txt",
                              {"DriverVersion", "DriverLocation", "DriverSize", "ScannerDriver"});
    ASSERT_EQ(rcx.size(), 1u);
    const Chunk& chunk = rcx.front();
    ASSERT_EQ(chunk.values.size(), 4u) << chunk.name;
    std::map<std::string, std::string> values(chunk.values.begin(), chunk.values.end());
    expectServedFile(values["DriverLocation"], chunk.name);
    // One more than the placeholder is cut, so the rest is relative and stays below the served
    // folder when joined.
    const fs::path file = servedFolder() / values["DriverLocation"].substr(
                                               DemoUpdateServer::kServerPlaceholder.size() + 1);
    EXPECT_EQ(values["DriverSize"], std::to_string(fs::file_size(file)));
    // The list names the RCX archive: a zip with the RCX file at its top.
    const platform::Result<std::string> read = platform::readWholeFile(file);
    ASSERT_TRUE(read);
    const std::string& archive = *read;
    const platform::testing::TempDir work;
    const auto unpacked = FwlRCXArchive::dataModelFromArchive(archive, work.path());
    const auto& model = unpacked.model;
    ASSERT_TRUE(model) << FwlRCXArchive::failureText(unpacked.failure);
    const std::string firmware = demoPrinterFirmware();
    ASSERT_FALSE(firmware.empty());
    // The archive must compare as newer than the printer's version; an equal one is not enough.
    EXPECT_EQ(model->compareVersion(firmware), 1) << firmware;

    const auto updaters = readList("FirmwareInformation.txt", {"DriverLocation", "DriverSize"});
    std::set<std::string> updaterNames;
    for (const Chunk& updater : updaters) {
        // Cuts the name at FirmwareInfo: "ToolFirmwareInfo" becomes "Tool". A name without that
        // text is kept whole, as substr(0, npos) takes everything.
        const std::size_t info = updater.name.find("FirmwareInfo");
        updaterNames.insert(updater.name.substr(0, info));
        for (const auto& [key, value] : updater.values) {
            if (key == "DriverLocation") {
                expectServedFile(value, updater.name);
            }
        }
    }
    // Being a set, it counts several chunks for one updater once. ScannerDriver of the RCX entry
    // links the two lists: it must be the only updater name found, and an empty list fails.
    EXPECT_EQ(updaterNames, std::set<std::string>{values["ScannerDriver"]});
}

TEST(DemoUpdateFixtureTest, DemoRootIsASharedFolderSystemWithoutSettings) {
    EXPECT_EQ(demoSystemVersion(), "10.6.8");
    const platform::SystemLayout root(DEMO_ROOT);
    EXPECT_TRUE(fs::is_directory(root.resolve("/Users/Shared")));
    EXPECT_FALSE(fs::exists(root.resolve("/Users/Shared/com.kavro.Fetchwell.plist")));
    EXPECT_TRUE(fs::exists(root.resolve("/Library/Frameworks/KavroInformationService.framework")));
}

// What the navigator should do with each package of the demo printer, and why.
enum class Outcome {
    // The navigator's own bundle name, listed at a version that compares equal to the built one.
    OwnPackageRemoved,
    // Installed in the demo root with a version below the listed one.
    OfferedUpdate,
    // Not installed, on a supported system, with neither flag against it.
    OfferedNew,
    // The system version lies outside the range from MinimumOS to MaximumOS.
    SystemRange,
    // InstallUpdateOnly is set and there is no installed copy to update.
    UpdateOnly,
    // IgnoreFetchwellApp is set, although the system range and the update-only flag would let the
    // package through.
    Banned
};

TEST(DemoUpdateFixtureTest, DemoPrinterPackagesTellTheDemoStory) {
    const auto map = softwareMap();
    const auto ownInfo = platform::PropertyList::readFile(fs::path(FETCHWELL_BUNDLE_DIR) /
                                                          "Contents" / "Info.plist");
    ASSERT_TRUE(ownInfo && ownInfo->isDictionary());
    const Dictionary& own = *ownInfo->asDictionary();
    ASSERT_TRUE(own.count("Bundle name") && own.count("CFBundleShortVersionString"));
    // stem drops an extension, so "Fetchwell.app" and "Fetchwell" both give "Fetchwell".
    const std::string ownName = fs::path(own.at("Bundle name").stringValue()).stem().string();
    const std::string system = demoSystemVersion();
    const platform::SystemLayout root(DEMO_ROOT);

    const struct {
        const char* name;
        Outcome outcome;
    } cases[] = {
        {"Fetchwell", Outcome::OwnPackageRemoved},
        {"InklineD100Utility", Outcome::OfferedUpdate},
        {"InklineD100Driver", Outcome::OfferedNew},
        {"InklinePhotoStudio", Outcome::SystemRange},
        {"InklineNetworkSetup", Outcome::UpdateOnly},
        {"InklineEasyPrintAgent", Outcome::Banned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(map.count(c.name), 1u);
        const auto& entry = map.at(c.name);
        const std::string& version = entry.at("DriverVersion");
        const Dictionary info = information(entry.at("informationURL"));
        // The folder is taken as a path of the demo system and resolved below the demo root, so
        // applications installed on the real machine play no part.
        const fs::path installed = root.resolve(info.at("InstallFolderPath").stringValue() + "/" +
                                                info.at("ApplicationName").stringValue());
        const bool isInstalled = fs::exists(installed);
        // Both ends of the range count as supported, and a missing MaximumOS means no upper end.
        // With the system at 10.6.8, a minimum of 10.7 would compare above it and give false.
        const bool systemSupported = NSStringExtension::compareWithVersionString(
                                         info.at("MinimumOS").stringValue(), system, false) <= 0 &&
                                     (!info.count("MaximumOS") ||
                                      NSStringExtension::compareWithVersionString(
                                          info.at("MaximumOS").stringValue(), system, false) >= 0);
        const bool updateOnly =
            info.count("InstallUpdateOnly") && info.at("InstallUpdateOnly").boolValue();
        const bool banned =
            info.count("IgnoreFetchwellApp") && info.at("IgnoreFetchwellApp").boolValue();
        switch (c.outcome) {
        case Outcome::OwnPackageRemoved:
            EXPECT_EQ(c.name, ownName);
            // Together with the check below this leaves 0 as the only result that passes, so the
            // versions have to compare equal.
            EXPECT_LE(NSStringExtension::compareWithVersionString(
                          own.at("CFBundleShortVersionString").stringValue(), version),
                      0);
            EXPECT_GE(NSStringExtension::compareWithVersionString(
                          own.at("CFBundleShortVersionString").stringValue(), version),
                      0)
                << "the own package is listed at the built version";
            break;
        case Outcome::OfferedUpdate: {
            EXPECT_TRUE(systemSupported);
            ASSERT_TRUE(isInstalled) << installed;
            const auto bundleInfo =
                platform::PropertyList::readFile(installed / "Contents" / "Info.plist");
            ASSERT_TRUE(bundleInfo && bundleInfo->find("CFBundleShortVersionString"));
            EXPECT_LT(NSStringExtension::compareWithVersionString(
                          bundleInfo->find("CFBundleShortVersionString")->stringValue(), version),
                      0);
            EXPECT_FALSE(banned);
            break;
        }
        case Outcome::OfferedNew:
            EXPECT_TRUE(systemSupported);
            EXPECT_FALSE(isInstalled);
            EXPECT_FALSE(updateOnly);
            EXPECT_FALSE(banned);
            break;
        case Outcome::SystemRange:
            EXPECT_FALSE(systemSupported);
            break;
        case Outcome::UpdateOnly:
            EXPECT_TRUE(systemSupported);
            EXPECT_FALSE(isInstalled);
            EXPECT_TRUE(updateOnly);
            break;
        case Outcome::Banned:
            EXPECT_TRUE(systemSupported);
            EXPECT_FALSE(isInstalled);
            EXPECT_FALSE(updateOnly);
            EXPECT_TRUE(banned);
            break;
        }
    }
}

// The real server on the real fixture: the lists come back with this server's address in
// place of the placeholder, and the addresses they name are served.
TEST(DemoUpdateFixtureTest, ServedListsNameThisServer) {
    demoupdate::testing::DemoUpdateServerProcess::Options served;
    served.root = servedFolder();
    demoupdate::testing::DemoUpdateServerProcess server(served);
    const auto list = demoupdate::testing::httpGet(server.listUrl("PR=SW&CTI=61&LG2=EN"));
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body.find(DemoUpdateServer::kServerPlaceholder), std::string::npos);
    const std::string needle = "DriverLocation=" + server.address() + "/";
    std::size_t checked = 0;
    // Visits each occurrence of the address in the list; moving on by one character is enough to
    // pass the current hit.
    for (std::size_t at = list.body.find(needle); at != std::string::npos;
         at = list.body.find(needle, at + 1)) {
        const std::size_t end = list.body.find('\n', at);
        // 15 is the length of "DriverLocation=", so the address runs from there to the end of the
        // line. On a last line without a newline, substr stops at the end of the text.
        const std::string url = list.body.substr(at + 15, end - at - 15);
        EXPECT_EQ(demoupdate::testing::httpGet(url).status, 200) << url;
        ++checked;
    }
    // Without a match the loop would check nothing and the test would pass.
    EXPECT_GT(checked, 0u);
}

} // namespace
