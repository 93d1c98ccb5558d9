/*
 * Drives the firmware update planner from the server lists to the packages it offers, using a
 * temporary root, fake connected printers and a real software catalogue. Entries keyed by model
 * name are filled from the RCX list and the updater information, then thinned out by connected
 * queues, reported versions, installed updaters and printer firmware. An entry that passes each
 * stage becomes a catalogue package. The stages must run in that order, because each works on the
 * entries the one before has left. The last tests cover how installed updater folders are read and
 * when they are deleted.
 */
#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"

#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "tests/support/navigator/FirmwarePlanFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using namespace firmwaretest;
using Names = std::vector<std::string>;

const std::string kModel = "Inkline D100";
// The package name is the model key followed directly by "- FW", with no space before the hyphen.
const std::string kPackage = "Inkline D100- FW";

// A planner over the root, the catalogue and the queues.
struct Planner {
    explicit Planner(const FirmwareRoot& root)
        : settings(root.layout()),
          manager(root.layout(),
                  FwlFirmwareUpdateInfoManager::Collaborators{&catalogue, &devices, &settings}) {}

    // The manager is given the addresses of these three members, so they must be declared before
    // it: they are then built first and destroyed last. Copying a Planner would leave the copy's
    // manager pointing at the original's members.
    FwlSoftwareInfoManager catalogue;
    FakeConnectedDevices devices;
    FwlSettingModeManager settings;
    FwlFirmwareUpdateInfoManager manager;
};

bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FwlFirmwareUpdateInfoManagerTest, ModelKeysLoseTheMakersNameOnce) {
    // Each of the spellings "KAVRO " and "Kavro " is removed at its first occurrence, together
    // with its blank. "KAVRO Kavro Inkline" therefore loses both, a second "KAVRO " stays, and the
    // lower-case spelling is left alone.
    const std::map<std::string, std::string> cases = {
        {"KAVRO Inkline D100", "Inkline D100"},
        {"Kavro Inkline D100", "Inkline D100"},
        {"KAVRO Kavro Inkline", "Inkline"},
        {"Inkline KAVRO D100 KAVRO ", "Inkline D100 KAVRO "},
        {"kavro Inkline", "kavro Inkline"},
        {"Inkline D100", "Inkline D100"},
        {"", ""},
    };
    // A std::string converts to string_view as well as to optional, so the argument type is
    // spelled out to pick the overload.
    for (const auto& [name, key] : cases)
        EXPECT_EQ(FwlFirmwareUpdateInfoManager::convertKeyModelName(std::string_view(name)), key)
            << name;
    EXPECT_FALSE(FwlFirmwareUpdateInfoManager::convertKeyModelName(std::optional<std::string>()));
}

TEST(FwlFirmwareUpdateInfoManagerTest, TheListsFillAndMergeEntriesByUpdaterName) {
    FirmwareRoot root;
    Planner planner(root);
    FwlFirmwareUpdateInfoManager& manager = planner.manager;
    platform::Dictionary first = rcxListEntry(kModel);
    // The marker lets the version check below tell a replaced entry from one that was kept.
    first["version"] = "old";
    manager.setRCXFileListModel({{kModel, first}, {"Inkline D200", rcxListEntry("Inkline D200")}});
    // A later list replaces the entry of the same key, and a value that is no entry is skipped.
    manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)}, {"Broken", "not an entry"}});
    // Updater information is matched by the model it describes and not by its own key. The one for
    // "Nobody" finds no entry and creates none, so two entries remain.
    manager.addFirmwareUpdaterInfoList({{kModel + " Updater", firmwareInformation(kModel)},
                                        {"Nobody's Updater", firmwareInformation("Nobody")}});

    // This is a copy, so values added to the manager further down only show when firmwareInfo() is
    // called again.
    const platform::Dictionary info = manager.firmwareInfo();
    ASSERT_EQ(info.size(), 2u);
    const platform::Value& entry = info.at(kModel);
    EXPECT_EQ(entry.find("version")->stringValue(), "01.2");
    // The updater's name replaces the model key under "modelName"; the entry keeps its key.
    EXPECT_EQ(entry.find("modelName")->stringValue(), kModel + " Updater");
    EXPECT_EQ(entry.find("downloadURL")->stringValue(), "http://127.0.0.1:1/fw/Inkline D100.dmg");
    EXPECT_EQ(entry.find("informationSize")->stringValue(), "900");
    // Inkline D200 got no updater information and so has only what the RCX list gave it.
    EXPECT_FALSE(info.at("Inkline D200").find("downloadURL"));
    EXPECT_EQ(manager.rcxFileURL(kModel), "http://127.0.0.1:1/rcx/Inkline D100.zip");
    EXPECT_FALSE(manager.rcxFileURL("Inkline D300"));

    // Values go only into entries that exist.
    manager.addValue("x", "extra", kModel);
    manager.addValue("x", "extra", "Inkline D300");
    EXPECT_EQ(manager.firmwareInfo().at(kModel).find("extra")->stringValue(), "x");
    EXPECT_FALSE(manager.firmwareInfo().contains("Inkline D300"));
    // An RCX arrives in its information form; one that is not valid is ignored.
    manager.addValue(rcxModel(kV2).informationValue(), "rcxDataModel", kModel);
    manager.addValue(platform::Dictionary{}, "rcxDataModel", "Inkline D200");
    EXPECT_EQ(*manager.firmwareInfo().at(kModel).find("rcxDataModel"),
              rcxModel(kV2).informationValue());
    EXPECT_FALSE(manager.firmwareInfo().at("Inkline D200").find("rcxDataModel"));
}

TEST(FwlFirmwareUpdateInfoManagerTest, QueuesAreTiedToTheEntriesTheirModelNamesContain) {
    FirmwareRoot root;
    Planner planner(root);
    planner.manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)},
                                         {"Inkline", rcxListEntry("Inkline")},
                                         {"Graphia 4000", rcxListEntry("Graphia 4000")}});
    planner.devices.queues = {
        {"Plus", "Inkline D100 Plus"}, {"D100", "Inkline D100"}, {"Other", "Scanline 20"}};
    // A queue comes once for every key its model name contains; keys match case-sensitively.
    EXPECT_EQ(planner.manager.checkAddedPrinter(), (Names{"D100", "Plus", "D100", "Plus"}));
    const platform::Dictionary info = planner.manager.firmwareInfo();
    // Each matching queue sets it in turn: the last in queue order stays.
    EXPECT_EQ(info.at(kModel).find("mdlModelName")->stringValue(), "Inkline D100 Plus");
    // Entries that match no queue stay until the versions are in.
    EXPECT_TRUE(info.contains("Graphia 4000"));
    EXPECT_FALSE(info.at("Graphia 4000").find("mdlModelName"));

    // Only queues that reported a version count, under their own model key: "Inkline D100
    // Plus" is not "Inkline D100".
    planner.manager.setFirmwareVersion(kV1, "Plus");
    planner.manager.setFirmwareVersion("", "D100");
    planner.manager.setFirmwareVersion(kV1, "Gone");
    EXPECT_EQ(planner.manager.checkFirmwareVersionPrinter(), (Names{"Inkline D100 Plus"}));
    EXPECT_TRUE(planner.manager.firmwareInfo().empty());
    // Versions are recorded as given, even an empty one or one for an unknown queue; the selection
    // happens in checkFirmwareVersionPrinter().
    EXPECT_EQ(planner.manager.firmwareVersionInfo(),
              (std::map<std::string, std::string>{{"D100", ""}, {"Gone", kV1}, {"Plus", kV1}}));
}

TEST(FwlFirmwareUpdateInfoManagerTest, WithoutAnyQueueTheEntriesGo) {
    FirmwareRoot root;
    Planner planner(root);
    planner.manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    // The entries go already at this step, without waiting for the versions.
    EXPECT_TRUE(planner.manager.checkAddedPrinter().empty());
    EXPECT_TRUE(planner.manager.firmwareInfo().empty());
}

// One run of the plan, as the workflow drives it.
struct PlanCase {
    const char* what;
    std::map<std::string, std::string> queues;   // queue -> model name
    // Needs a value for each queue that checkAddedPrinter() returns, because the test looks it up
    // with at().
    std::map<std::string, std::string> versions; // queue -> reported version
    std::optional<std::string> server;           // the downloaded RCX; none: the download failed
    std::optional<std::string> installed;        // the installed updater's RCX
    // When false, the entry never gets its updater information: it cannot be offered, yet it stays
    // in the plan.
    bool withFirmwareInformation = true;
    // Outcome:
    bool offered;
    // Checked only when an updater was installed; in the other rows the value has no effect.
    bool installedRemains;
};

// An update is offered when the server's RCX is newer than the installed one, if any, and newer
// than the firmware of at least one matching printer. With printers at kV3 and kV1 and a server
// RCX of kV2, the second printer is enough. An installed updater goes only when the comparison
// shows that no printer needs it: installed kV2 goes with a printer at kV2 but stays with one at
// kV1. Without a reported version, a matching printer or a downloaded RCX, it stays.
const std::vector<PlanCase> kPlanCases = {
    {"a newer RCX", {{"Q", kModel}}, {{"Q", kV1}}, kV2, std::nullopt, true, true, true},
    {"the printer is up to date",
     {{"Q", kModel}},
     {{"Q", kV2}},
     kV2,
     std::nullopt,
     true,
     false,
     true},
    {"the printer is newer", {{"Q", kModel}}, {{"Q", kV3}}, kV2, std::nullopt, true, false, true},
    {"installed as new, still needed", {{"Q", kModel}}, {{"Q", kV1}}, kV2, kV2, true, false, true},
    {"installed as new, no printer needs it",
     {{"Q", kModel}},
     {{"Q", kV2}},
     kV2,
     kV2,
     true,
     false,
     false},
    {"installed older, no printer needs it",
     {{"Q", kModel}},
     {{"Q", kV2}},
     kV3,
     kV2,
     true,
     true,
     false},
    {"installed older, still needed", {{"Q", kModel}}, {{"Q", kV1}}, kV3, kV2, true, true, true},
    {"one of two printers is older",
     {{"A", kModel}, {"B", kModel}},
     {{"A", kV3}, {"B", kV1}},
     kV2,
     std::nullopt,
     true,
     true,
     true},
    {"one of two printers still needs the installed one",
     {{"A", kModel}, {"B", kModel}},
     {{"A", kV2}, {"B", kV1}},
     kV2,
     kV2,
     true,
     false,
     true},
    {"the printer gave no version", {{"Q", kModel}}, {{"Q", ""}}, kV2, kV1, true, false, true},
    {"no printer of the model", {{"Q", "Inkline D200"}}, {{"Q", kV1}}, kV2, kV1, true, false, true},
    {"only a longer model name",
     {{"Q", "Inkline D100 Plus"}},
     {{"Q", kV1}},
     kV2,
     std::nullopt,
     true,
     false,
     true},
    {"the RCX download failed",
     {{"Q", kModel}},
     {{"Q", kV1}},
     std::nullopt,
     kV1,
     true,
     false,
     true},
    {"no updater information",
     {{"Q", kModel}},
     {{"Q", kV1}},
     kV2,
     std::nullopt,
     false,
     false,
     true},
};

TEST(FwlFirmwareUpdateInfoManagerTest, ThePlanOffersWhatAConnectedPrinterNeeds) {
    for (const PlanCase& item : kPlanCases) {
        SCOPED_TRACE(item.what);
        // Each case gets its own root and planner, since a run changes the catalogue and may
        // delete folders.
        FirmwareRoot root;
        fs::path installedFolder;
        // The updater has to be in place before the planner reads the installed folders, because
        // it reads them only once.
        if (item.installed)
            installedFolder = root.installUpdaterWithVersion(kModel, *item.installed);
        Planner planner(root);
        FwlFirmwareUpdateInfoManager& manager = planner.manager;
        planner.devices.queues = item.queues;

        manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
        if (item.withFirmwareInformation)
            manager.addFirmwareUpdaterInfoList(
                {{kModel + " Updater", firmwareInformation(kModel)}});
        // The queues come back by name and their versions are stored by queue; the next call turns
        // them into the model keys that need an RCX.
        for (const std::string& queue : manager.checkAddedPrinter())
            manager.setFirmwareVersion(item.versions.at(queue), queue);
        for (const std::string& key : manager.checkFirmwareVersionPrinter()) {
            // What the RCX download does on success and on failure.
            if (item.server && key == kModel)
                manager.addRCXDataModel(rcxModel(*item.server), key);
            else
                manager.removeFirmwareInfoWithDeviceID(key);
        }
        // The installed updaters are compared first. That drops an entry whose installed RCX is
        // already as new as the server's, so the printer comparison after it cannot offer the same
        // update again.
        manager.compareInstalledRCXFileVersion();
        manager.compareRCXVersionWithPrinterFirmwareVersion();

        const auto offered = planner.catalogue.uniqueSoftwareNameList();
        // A catalogue without any list counts as offering nothing.
        EXPECT_EQ(offered && contains(*offered, kPackage), item.offered);
        EXPECT_EQ(planner.catalogue.softwareInfo().contains(kPackage), item.offered);
        // An entry survives the plan only if it was offered, except that one without updater
        // information is left in place.
        EXPECT_EQ(manager.firmwareInfo().contains(kModel),
                  item.offered || !item.withFirmwareInformation);
        if (item.installed) {
            EXPECT_EQ(fs::exists(installedFolder), item.installedRemains);
        }
    }
}

TEST(FwlFirmwareUpdateInfoManagerTest, AnOfferedUpdaterCarriesTheEntryIntoTheCatalogue) {
    FirmwareRoot root;
    LogLines log;
    Planner planner(root);
    FwlFirmwareUpdateInfoManager& manager = planner.manager;
    planner.devices.queues = {{"Inkline_D100", kModel}};
    manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    manager.addFirmwareUpdaterInfoList({{kModel + " Updater", firmwareInformation(kModel)}});
    ASSERT_EQ(manager.checkAddedPrinter(), (Names{"Inkline_D100"}));
    manager.setFirmwareVersion(kV1, "Inkline_D100");
    ASSERT_EQ(manager.checkFirmwareVersionPrinter(), (Names{kModel}));
    manager.addRCXDataModel(rcxModel(kV2), kModel);
    manager.compareInstalledRCXFileVersion();
    manager.compareRCXVersionWithPrinterFirmwareVersion();

    const platform::Dictionary packages = planner.catalogue.softwareInfo();
    ASSERT_TRUE(packages.contains(kPackage));
    const platform::Value& package = packages.at(kPackage);
    // These values must reach the package unchanged. The entry can still be read from the manager
    // because offering it does not remove it.
    for (const char* key : {"version", "informationURL", "downloadURL", "size", "RCXFileURL",
                            "RCXFileSize", "FirmwareUpdaterName", "informationSize"})
        EXPECT_EQ(*package.find(key), *manager.firmwareInfo().at(kModel).find(key)) << key;
    EXPECT_EQ(*package.find("rcxDataModel"), rcxModel(kV2).informationValue());
    EXPECT_TRUE(planner.catalogue.isFirmwareupdater(kPackage));
    // The package name leads back to the model key, although the two strings differ.
    EXPECT_EQ(planner.catalogue.mdlWithUniqueSoftwareName(kPackage), kModel);
    EXPECT_TRUE(log.contains("Check Installed RCX File..."));
    EXPECT_TRUE(log.contains("Check Server RCX File and the Printer firmware version."));
    EXPECT_TRUE(log.contains("[Inkline D100] is a candidate for updating."));
}

TEST(FwlFirmwareUpdateInfoManagerTest, RemovalsAreLogged) {
    FirmwareRoot root;
    // Installed updater, server RCX and printer are all at kV2. The server has nothing newer, so
    // the entry goes, and the printer needs nothing, so the installed folder goes as well.
    const fs::path installed = root.installUpdaterWithVersion(kModel, kV2);
    LogLines log;
    Planner planner(root);
    planner.devices.queues = {{"Q", kModel}};
    planner.manager.setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    planner.manager.checkAddedPrinter();
    planner.manager.setFirmwareVersion(kV2, "Q");
    planner.manager.checkFirmwareVersionPrinter();
    planner.manager.addRCXDataModel(rcxModel(kV2), kModel);
    // This one comparison does both removals; the comparison with the printers is not called here.
    planner.manager.compareInstalledRCXFileVersion();
    EXPECT_TRUE(log.contains("RCX of [Inkline D100] is the newest."));
    EXPECT_TRUE(log.contains("Firmware Information of [Inkline D100] is deleted."));
    EXPECT_TRUE(log.contains("Remove Installed Firmware Updater [" + installed.string() + "]."));
    EXPECT_FALSE(fs::exists(installed));
}

struct InstalledCase {
    const char* what;
    // File name and raw content of each kfu file, so a case can supply bytes that are no archive.
    std::vector<std::pair<std::string, std::string>> kfuFiles;
    bool withApplication;
    std::optional<std::string> recorded; // the RCX version recorded; none: the folder goes
};

std::vector<InstalledCase> installedCases() {
    using namespace ziptest;
    // A kfu file is a zip that holds an RCX. This one carries kV2, the version the usable cases
    // must record.
    const std::string good = zip({file("Inkline D100.rcx", rcxFile(kV2))});
    // With several kfu files only the last one counts: a good a.kfu does not save the folder from
    // a broken b.kfu, while a good b.kfu makes up for a broken a.kfu. An archive whose entry or
    // link points outside its folder is treated as unusable.
    return {
        {"a usable updater", {{"Inkline D100.kfu", good}}, true, kV2},
        {"no application", {{"Inkline D100.kfu", good}}, false, std::nullopt},
        {"no kfu file", {}, true, std::nullopt},
        {"a kfu that is no zip", {{"Inkline D100.kfu", "not a zip"}}, true, std::nullopt},
        {"a kfu without an RCX",
         {{"Inkline D100.kfu", zip({file("readme", "x")})}},
         true,
         std::nullopt},
        {"a kfu climbing out",
         {{"Inkline D100.kfu", zip({file("../../escaped.rcx", "x")})}},
         true,
         std::nullopt},
        {"a kfu with a link out",
         {{"Inkline D100.kfu", zip({symlinkEntry("x.rcx", "/etc/passwd")})}},
         true,
         std::nullopt},
        {"the last kfu decides", {{"a.kfu", good}, {"b.kfu", "broken"}}, true, std::nullopt},
        {"the last kfu is usable", {{"a.kfu", "broken"}, {"b.kfu", good}}, true, kV2},
    };
}

TEST(FwlFirmwareUpdateInfoManagerTest, InstalledUpdatersAreReadOnceAndUnusableOnesDeleted) {
    for (const InstalledCase& item : installedCases()) {
        SCOPED_TRACE(item.what);
        FirmwareRoot root;
        const fs::path folder = root.installUpdater(kModel, item.kfuFiles, item.withApplication);
        // A plain file beside the folders is no updater and stays.
        platform::testing::writeText(root.updaterFolder() / "notes.txt", "x");
        Planner planner(root);
        const platform::Dictionary installed = planner.manager.installedFirmwareInfo();
        // One expectation covers both sides: a folder that stays must have an entry, and a deleted
        // one must have none.
        EXPECT_EQ(fs::exists(folder), item.recorded.has_value());
        EXPECT_TRUE(fs::exists(root.updaterFolder() / "notes.txt"));
        ASSERT_EQ(installed.contains(kModel), item.recorded.has_value());
        if (item.recorded) {
            const platform::Value& entry = installed.at(kModel);
            EXPECT_EQ(entry.find("mdlModelName")->stringValue(), kModel);
            EXPECT_EQ(entry.find("path")->stringValue(), folder.string());
            EXPECT_EQ(*entry.find("rcxDataModel"), rcxModel(*item.recorded).informationValue());
        }
        // The archives were unpacked in work folders that are gone again.
        EXPECT_FALSE(fs::exists(root.layout().resolve("/escaped.rcx")));
        // The download folder may not exist at all, for example when there was no archive to
        // unpack.
        if (fs::exists(root.downloadFolder())) {
            EXPECT_TRUE(fs::is_empty(root.downloadFolder()));
        }
        // Read once: a folder installed later is not seen.
        root.installUpdaterWithVersion("Inkline D200", kV1);
        EXPECT_EQ(planner.manager.installedFirmwareInfo(), installed);
    }
}

TEST(FwlFirmwareUpdateInfoManagerTest, NoUpdaterFolderMeansNothingInstalled) {
    FirmwareRoot root;
    Planner planner(root);
    // A missing updater folder gives an empty result and not an error.
    EXPECT_TRUE(planner.manager.installedFirmwareInfo().empty());
}

} // namespace
