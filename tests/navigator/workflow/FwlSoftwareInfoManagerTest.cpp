/*
 * Checks the software catalogue of FwlSoftwareInfoManager: which packages are offered for the
 * connected models, which are dropped by the system, region, RID and model rules, and which are
 * checked for download. The fixture replaces the outside world with a fake device list, settable
 * facts, a temporary system root and a captured log. A typical test fills the software map first,
 * then the model list that turns map entries into offered packages, then adds extra values by key
 * and runs one check. Results are read back from the offered list, from the accessors and from the
 * log lines. Static rules on names, patterns and locales are tested without the fixture, and the
 * last test runs two threads against one catalogue.
 */
#include "navigator/workflow/FwlSoftwareInfoManager.h"

#include "navigator/workflow/FwlConnectedDevices.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Names = std::vector<std::string>;

// Connected devices as the test sets them.
class FakeDevices : public FwlConnectedDevices {
public:
    // An unset optional means there is no list, while a set but empty one means a list with
    // nothing in it. registrationModelList() passes this difference on to the catalogue.
    std::optional<Names> printers;
    std::optional<Names> scanners;
    // RIDs keyed by the model name without the maker prefix. The lookup is exact, so a test that
    // connects "KAVRO Inkline Foo" still has to store its RID under "Inkline Foo".
    std::map<std::string, std::string> rids;

    // Joins printers first, then scanners, without removing duplicates. The result is nullopt only
    // when both lists are unset; with scanners set to an empty list and printers unset it is an
    // empty list.
    std::optional<Names> registrationModelList() override {
        if (!printers && !scanners)
            return std::nullopt;
        Names all = printers.value_or(Names{});
        const Names more = scanners.value_or(Names{});
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    std::optional<Names> printerModelList() override { return printers; }
    std::map<std::string, std::string> registrationPrinterInfo() override { return {}; }
    std::optional<std::string> ridWithModelName(const std::optional<std::string>& model) override {
        if (!model)
            return std::nullopt;
        const auto it = rids.find(*model);
        return it == rids.end() ? std::nullopt : std::optional(it->second);
    }
};

// The facts the rules read, as the test sets them.
struct Facts {
    // The lambdas in environment() read these fields on each call, so a test may change them after
    // the catalogue is built. The service country and the locale country are separate because the
    // region rule is driven by the first and the preset model rules by the second.
    std::optional<std::string> country = "US";
    bool american = false;
    std::optional<std::string> localeCountry = "US";
    std::string system = "10.5.8";
    Dictionary own;
};

class FwlSoftwareInfoManagerTest : public ::testing::Test {
protected:
    // The catalogue gets a bare pointer to devices_, so changes a test makes to the fake later are
    // seen at the next query.
    FwlSoftwareInfoManagerTest() { catalogue_.setConnectedDevices(&devices_); }

    // The lambdas capture the fixture, not copies of its fields, so they must not outlive it. A
    // test may take the returned value, change one field and build a catalogue of its own that
    // still shares facts_ and log_.
    FwlSoftwareInfoManager::Environment environment() {
        FwlSoftwareInfoManager::Environment environment;
        environment.countryCode = [this] { return facts_.country; };
        environment.isAmericanTimeZone = [this] { return facts_.american; };
        environment.localeCountryCode = [this] { return facts_.localeCountry; };
        environment.systemVersion = [this] { return std::optional(facts_.system); };
        environment.ownInfoDictionary = [this] { return facts_.own; };
        // Unlike the lambdas, the root is fixed when the environment is made. Installed
        // applications are looked up below this folder, which keeps the tests off the real
        // /Applications.
        environment.systemRoot = root_.path();
        environment.writeLog = [this](const std::string& line) { log_.push_back(line); };
        return environment;
    }

    // Builds an entry with the five keys the software map asks for. Leaving one out makes the
    // entry incomplete, as SoftwareMapKeepsOnlyCompleteEntries shows with informationURL. Version
    // and size are strings, so tests can pass values such as "x" that are not numbers.
    static Dictionary listEntry(const std::string& name, const std::string& version = "1.0",
                                const std::string& size = "1.0") {
        return Dictionary{{"uniqueSoftwareName", name},
                          {"version", version},
                          {"downloadURL", "http://h/" + name + ".dmg"},
                          {"size", size},
                          {"informationURL", "http://h/" + name + "/info.xml"}};
    }

    // Packages in the software map, offered for one connected printer "Inkline Foo".
    void offer(const std::vector<Dictionary>& entries) {
        // The map is keyed by package name, while the array keeps the order of the argument. That
        // order becomes the order of the offered list that the tests compare against.
        Dictionary map;
        Array names;
        for (const Dictionary& entry : entries) {
            const std::string name = entry.at("uniqueSoftwareName").stringValue();
            map.emplace(name, entry);
            names.emplace_back(name);
        }
        // The map has to be set before the model list, because a listed name that is absent from
        // the map is not offered.
        catalogue_.setSoftwareInfoMap(map);
        // The device reports the maker form and the model list below uses the short form, so each
        // test that calls offer() also relies on the model name rule to bring the two together.
        devices_.printers = Names{"KAVRO Inkline Foo"};
        catalogue_.setSoftwareNameListWithModelList(
            Dictionary{{"Inkline Foo", Dictionary{{"softwareList", names}}}});
    }
    // Goes through addSoftwareInfoValue() key by key, so the package keeps its listEntry() values
    // and gains the new ones. Note the argument order there: value, key, package name.
    void add(const std::string& name, const Dictionary& information) {
        for (const auto& [key, value] : information)
            catalogue_.addSoftwareInfoValue(value, key, name);
    }
    // Puts an application bundle below the temporary root. With nullopt the Info.plist is still
    // written but holds no version, and a second call for the same path replaces the version of
    // the first.
    void install(const std::string& path, std::optional<std::string> version) {
        // The leading slash must go: joining a std::filesystem path with an absolute one discards
        // the left side. "/Applications/Scan.app" becomes "Applications/Scan.app" below the root.
        // The path must therefore be absolute and not empty.
        const fs::path folder = root_.path() / path.substr(1);
        fs::create_directories(folder / "Contents");
        Dictionary info;
        if (version)
            info.emplace("CFBundleShortVersionString", *version);
        // A failing ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(platform::PropertyList::writeFile(folder / "Contents/Info.plist", info));
    }
    // Folds "no list" and "empty list" into one empty result. Tests that care about the difference
    // call uniqueSoftwareNameList() themselves.
    Names offered() const { return catalogue_.uniqueSoftwareNameList().value_or(Names{}); }

    platform::testing::TempDir root_;
    FakeDevices devices_;
    Facts facts_;
    std::vector<std::string> log_;
    // Must stay the last member. Its initialiser calls environment(), which reads root_, and
    // members are built in the order of declaration. Being last it is also destroyed first, while
    // everything its lambdas refer to still exists.
    FwlSoftwareInfoManager catalogue_{environment()};
};

TEST(FwlSoftwareInfoManagerRulesTest, ModelNameRule) {
    // The expected forms lose the bracketed tail, the surrounding white space and the maker
    // prefix. Each of the two spellings comes off at most once: "KAVRO Kavro KAVRO X" loses "KAVRO
    // ", then "Kavro ", and the third prefix stays. The prefix is case-sensitive beyond these two
    // spellings, so "kavro lower" is unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"KAVRO Inkline Foo (ver 2)", "Inkline Foo"},
        {"KAVRO Flatline F21/F210", "Flatline F21/F210"},
        {"Inkline Foo", "Inkline Foo"},
        {"Kavro Inkline Foo", "Inkline Foo"},
        {"KAVRO Kavro KAVRO X", "KAVRO X"},
        {" \tInkline Foo\r\n", "Inkline Foo"},
        {"(only brackets)", ""},
        {"", ""},
        {"kavro lower", "kavro lower"},
    };
    for (const auto& [name, form] : cases) {
        EXPECT_EQ(FwlSoftwareInfoManager::convertModelName(name), form) << name;
    }
}

TEST(FwlSoftwareInfoManagerRulesTest, WildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* rid;
        bool matches;
    };
    // The whole RID has to match, so "A*" refuses "BA". The star also accepts nothing at all but
    // does not cross a space, and the question mark stands for exactly one character. A dot is
    // literal: "D1.0" does not match "D100". Brackets that do not form a valid expression match
    // nothing, not even themselves, while "|" does act as an alternative.
    const Case cases[] = {
        {"A*", "A", true},       {"A*", "A1", true},
        {"A*", "AB", true},      {"A*", "BA", false},
        {"A*", "A B", false},    {"A?", "A1", true},
        {"A?", "A", false},      {"D100-01", "D100-01", true},
        {"D1.0", "D100", false}, {"D1.0", "D1.0", true},
        {"*", "", true},         {"a*", "A1", false},
        {"(", "(", false},       {"[", "[", false},
        {"A|B", "B", true},      {"", "", true},
        {"", "X", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FwlSoftwareInfoManager::isMatchingRIDPattern(c.pattern, c.rid), c.matches)
            << c.pattern << " " << c.rid;
    }
}

// The country is what follows the underscore, up to a dot or an at sign, in upper case:
// "de_de@euro" gives "DE". Without an underscore, or with nothing after it, there is no country
// rather than an empty one.
TEST(FwlSoftwareInfoManagerRulesTest, CountryOfLocale) {
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("ja_JP.UTF-8"), "JP");
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("zh_TW"), "TW");
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("de_de@euro"), "DE");
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("C.UTF-8"), std::nullopt);
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("POSIX"), std::nullopt);
    EXPECT_EQ(FwlSoftwareInfoManager::countryCodeOfLocale("en_"), std::nullopt);
}

TEST_F(FwlSoftwareInfoManagerTest, SoftwareMapKeepsOnlyCompleteEntries) {
    Dictionary incomplete = listEntry("B");
    incomplete.erase("informationURL");
    catalogue_.setSoftwareInfoMap(
        Dictionary{{"A", listEntry("A")}, {"B", incomplete}, {"C", "not a dictionary"}});
    // A missing map is ignored and does not clear the catalogue: the entry "A" from the call
    // before is still there below.
    catalogue_.setSoftwareInfoMap(std::nullopt);
    EXPECT_EQ(catalogue_.softwareInfo(), (Dictionary{{"A", listEntry("A")}}));
    // Filling the map alone offers nothing; the list comes into being only once a model list or an
    // updater list names packages.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("A"), "1.0");
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("B"), std::nullopt);
}

TEST_F(FwlSoftwareInfoManagerTest, OfferedListFromTheConnectedModels) {
    catalogue_.setSoftwareInfoMap(Dictionary{{"A", listEntry("A")},
                                             {"B", listEntry("B")},
                                             {"C", listEntry("C")},
                                             {"D", listEntry("D")}});
    // One list in maker form with a version tail and one in short form, so both have to be reduced
    // to the same form before they match the keys of the model list.
    devices_.printers = Names{"KAVRO Inkline Foo (ver 2)"};
    devices_.scanners = Names{"Flatline F21"};
    const Dictionary models{
        {"Inkline Foo", Dictionary{{"softwareList", Array{"A", "Missing", "B"}}}},
        {"Flatline F21", Dictionary{{"softwareList", Array{"B", "C"}}}},
        {"Not Connected", Dictionary{{"softwareList", Array{"D"}}}},
        {"Broken", "not a dictionary"},
    };
    catalogue_.setSoftwareNameListWithModelList(models);
    // The order is that of walking the connected models, printers first: "Inkline Foo" brings A
    // and B, "Flatline F21" brings B again and C, and the repeated B is not added twice. D is left
    // out because its model is not connected.
    EXPECT_EQ(offered(), (Names{"A", "B", "C"}));
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName(name)) << name;
    // A package absent from the software map is not offered, but its model is recorded.
    EXPECT_EQ(catalogue_.modelNameListWithUniqueSoftwareName("Missing"), Names{"Inkline Foo"});
    EXPECT_EQ(catalogue_.modelNameListWithUniqueSoftwareName("B"),
              (Names{"Inkline Foo", "Flatline F21"}));
    // A package whose model is not connected has an empty model list, not a missing one.
    EXPECT_EQ(catalogue_.modelNameListWithUniqueSoftwareName("D"), Names{});

    // Listing again keeps the order, the check boxes and the models without duplicates.
    catalogue_.setInstallOptionFlag(false, "B");
    // A second listing must not check B again. Only a package that is new to the list starts out
    // checked, so the user's choice survives a refresh.
    catalogue_.setSoftwareNameListWithModelList(models);
    EXPECT_EQ(offered(), (Names{"A", "B", "C"}));
    EXPECT_FALSE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("B"));
    EXPECT_EQ(catalogue_.modelNameListWithUniqueSoftwareName("B"),
              (Names{"Inkline Foo", "Flatline F21"}));

    // Firmware updaters join the list the same way.
    catalogue_.addFirmwareUpdaterNameList({"D", "A", "Unknown"});
    // A is already listed and "Unknown" is not in the map, so only D is added, at the end and
    // checked.
    EXPECT_EQ(offered(), (Names{"A", "B", "C", "D"}));
    EXPECT_TRUE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("D"));
    EXPECT_EQ(catalogue_.uniqueSoftwareNameAtIndex(3), "D");
    // With four packages the valid indexes are 0 to 3; an index past the end gives nullopt.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameAtIndex(4), std::nullopt);
}

// Both fake lists are unset here, so registrationModelList() returns nullopt and no offered list
// is created at all, which the test tells apart from an empty one.
TEST_F(FwlSoftwareInfoManagerTest, NoConnectedDeviceOffersNothing) {
    catalogue_.setSoftwareInfoMap(Dictionary{{"A", listEntry("A")}});
    catalogue_.setSoftwareNameListWithModelList(
        Dictionary{{"Inkline Foo", Dictionary{{"softwareList", Array{"A"}}}}});
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    // A null device source is a permitted state and behaves like having no connected device.
    catalogue_.setConnectedDevices(nullptr);
    catalogue_.setSoftwareNameListWithModelList(
        Dictionary{{"Inkline Foo", Dictionary{{"softwareList", Array{"A"}}}}});
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    EXPECT_FALSE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("A"));
}

TEST_F(FwlSoftwareInfoManagerTest, SupportedSystemRange) {
    struct Case {
        std::optional<std::string> minimum;
        std::optional<std::string> maximum;
        std::string system;
        bool supported;
    };
    // The minimum is required: without it the system is refused. A missing maximum leaves the
    // range open. A bound is compared only as far as it has segments, so a maximum of "10.5" still
    // admits "10.5.8", while "10.4.11" refuses it because 5 is above 4 in the second segment.
    const Case cases[] = {
        {"10.4", std::nullopt, "10.5.8", true}, {"10.4", "10.4.11", "10.5.8", false},
        {"10.5.8", "10.5.8", "10.5.8", true},   {"10.5.9", std::nullopt, "10.5.8", false},
        {"10.5", "10.5", "10.5.8", true},       {std::nullopt, std::nullopt, "10.5.8", false},
        {"10.6", "10.7", "10.6.0", true},
    };
    for (const Case& c : cases) {
        offer({listEntry("P")});
        if (c.minimum)
            catalogue_.addSoftwareInfoValue(*c.minimum, "MinimumOS", "P");
        if (c.maximum)
            catalogue_.addSoftwareInfoValue(*c.maximum, "MaximumOS", "P");
        // Set after the package is offered, which works because the version is fetched through the
        // environment when the check runs.
        facts_.system = c.system;
        log_.clear();
        EXPECT_EQ(catalogue_.checkSupportOSWithUniqueSoftwareName("P"), c.supported)
            << c.minimum.value_or("-") << " " << c.maximum.value_or("-") << " " << c.system;
        if (!c.supported) {
            // A refusal is logged with both bounds, and a bound that is not set appears as the
            // text "(null)".
            EXPECT_EQ(log_, Names{"*** [P] support OS version is [" + c.minimum.value_or("(null)") +
                                  "] - [" + c.maximum.value_or("(null)") + "]."});
        } else {
            EXPECT_TRUE(log_.empty());
        }
        // Drops the bounds together with the package. Otherwise a MaximumOS from one case could
        // decide the next case, which may set none.
        catalogue_.removeAllSoftwareInformation();
    }
    // A package that is not offered passes.
    EXPECT_TRUE(catalogue_.checkSupportOSWithUniqueSoftwareName("Unlisted"));
}

TEST_F(FwlSoftwareInfoManagerTest, InstalledVersionDecidesTheUpdate) {
    struct Case {
        const char* what;
        std::optional<std::optional<std::string>> installed; // absent: nothing installed
        std::optional<std::string> server;
        bool update;
    };
    // The update is wanted only when the installed version is lower. Segments compare as text: in
    // "1.10" against "1.9" the second segments are "10" and "9", and "1" sorts before "9", so 1.10
    // counts as older. Trailing zeros do not count, so "2.0.0" equals "2.0". An application
    // without a version is treated as up to date.
    const Case cases[] = {
        {"nothing installed", std::nullopt, "2.0", true},
        {"older installed", std::optional<std::string>("1.9"), "2.0", true},
        {"same installed", std::optional<std::string>("2.0"), "2.0", false},
        {"same with a trailing zero", std::optional<std::string>("2.0.0"), "2.0", false},
        {"newer installed", std::optional<std::string>("2.1"), "2.0", false},
        {"text order of segments", std::optional<std::string>("1.10"), "1.9", true},
        {"installed without a version", std::optional<std::string>(), "2.0", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own root, so an Info.plist written by an earlier case cannot make
        // "nothing installed" look installed.
        const platform::testing::TempDir root;
        // The explicit this-> is required: the new variable has the same name as the method and
        // hides it from its own declaration onwards.
        FwlSoftwareInfoManager::Environment environment = this->environment();
        environment.systemRoot = root.path();
        FwlSoftwareInfoManager catalogue(environment);
        catalogue.setConnectedDevices(&devices_);
        Dictionary entry = listEntry("P");
        entry["version"] = c.server.value_or("");
        catalogue.setSoftwareInfoMap(Dictionary{{"P", entry}});
        devices_.printers = Names{"Inkline Foo"};
        catalogue.setSoftwareNameListWithModelList(
            Dictionary{{"Inkline Foo", Dictionary{{"softwareList", Array{"P"}}}}});
        // The folder ends with a slash here and has none in other tests; the joined path expected
        // below has exactly one separator either way.
        catalogue.addSoftwareInfoValue("/Applications/", "InstallFolderPath", "P");
        catalogue.addSoftwareInfoValue("Scan.app", "ApplicationName", "P");
        if (c.installed) {
            const fs::path folder = root / "Applications/Scan.app/Contents";
            fs::create_directories(folder);
            Dictionary info;
            // The outer optional says whether the application exists, the inner one whether it
            // states a version. An empty inner value still writes an Info.plist, only without the
            // key.
            if (*c.installed)
                info.emplace("CFBundleShortVersionString", **c.installed);
            ASSERT_TRUE(platform::PropertyList::writeFile(folder / "Info.plist", info));
        }
        log_.clear();
        // The path is put together from the catalogue values alone: it does not contain the system
        // root, and it is returned even when nothing is installed there.
        EXPECT_EQ(catalogue.installedSoftwarePathWithUniqueSoftwareName("P"),
                  "/Applications/Scan.app");
        EXPECT_EQ(catalogue.checkSoftwareVersionWithUniqueSoftwareName("P"), c.update) << c.what;
        // The log line goes with the answer "no update", including the case where the installed
        // version is unknown.
        EXPECT_EQ(log_, c.update ? Names{} : Names{"*** [P] is already the newest thing."})
            << c.what;
    }
}

TEST_F(FwlSoftwareInfoManagerTest, InstalledVersionIsReadAfreshAndNeedsAPath) {
    // offer() sets neither a folder nor an application name, so the package has no installed path
    // yet.
    offer({listEntry("P", "2.0")});
    // No installed path: no, without a log line.
    EXPECT_FALSE(catalogue_.checkSoftwareVersionWithUniqueSoftwareName("P"));
    EXPECT_TRUE(log_.empty());
    add("P", {{"InstallFolderPath", "/Applications"}, {"ApplicationName", "Scan.app"}});
    install("/Applications/Scan.app", "1.0");
    EXPECT_TRUE(catalogue_.checkSoftwareVersionWithUniqueSoftwareName("P"));
    // Only the file on disk changes between the two checks. The answer turning from true to false
    // proves that the installed version is not remembered from the first call.
    install("/Applications/Scan.app", "2.0");
    EXPECT_FALSE(catalogue_.checkSoftwareVersionWithUniqueSoftwareName("P"));
    EXPECT_FALSE(catalogue_.checkSoftwareVersionWithUniqueSoftwareName("Unlisted"));
    // A plain file where the application would be is no installed application.
    catalogue_.addSoftwareInfoValue("Tool", "ApplicationName", "P");
    // The new application name moves the installed path to /Applications/Tool. A plain file there
    // has no bundle to read, so the package counts as not installed and the update is wanted.
    platform::testing::writeText(root_ / "Applications/Tool", "#!/bin/sh\n");
    EXPECT_TRUE(catalogue_.checkSoftwareVersionWithUniqueSoftwareName("P"));
}

TEST_F(FwlSoftwareInfoManagerTest, UpdateOnlyAndBan) {
    offer({listEntry("Update"), listEntry("Installed"), listEntry("Banned"), listEntry("Plain")});
    // Marked as update only, with a path where nothing exists: there is nothing to update, so the
    // check refuses it.
    add("Update", {{"InstallUpdateOnly", true},
                   {"InstallFolderPath", "/Applications"},
                   {"ApplicationName", "Missing.app"}});
    add("Installed", {{"InstallUpdateOnly", true},
                      {"InstallFolderPath", "/Applications"},
                      {"ApplicationName", "Scan.app"}});
    install("/Applications/Scan.app", "1.0");
    add("Banned", {{"IgnoreFetchwellApp", true}});
    add("Plain", {{"IgnoreFetchwellApp", false}, {"InstallUpdateOnly", false}});

    // This check only answers and logs. "Update" is refused here but remains in the offered list
    // below, whereas the ban check removes the package itself.
    EXPECT_FALSE(catalogue_.checkSoftwareIsOnlyUpdateOrInstallNew("Update"));
    EXPECT_TRUE(catalogue_.checkSoftwareIsOnlyUpdateOrInstallNew("Installed"));
    EXPECT_TRUE(catalogue_.checkSoftwareIsOnlyUpdateOrInstallNew("Plain"));
    EXPECT_TRUE(catalogue_.isInstallOnlyUpdate("Update"));
    for (const char* name : {"Update", "Installed", "Banned", "Plain"})
        catalogue_.checkFetchwellIgnoreSetting(name);
    EXPECT_EQ(offered(), (Names{"Update", "Installed", "Plain"}));
    // The ban removes the map entry as well as the place in the list, so later lookups find no
    // version. A key that is present but false, as for "Plain", does not ban.
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("Banned"), std::nullopt);
    EXPECT_EQ(log_, (Names{"*** [Update] can only be updated. ",
                           "*** Installing [Banned] with this application is not permitted."}));
}

// A control is a dictionary of rules by model name, with "common" as the fallback. A rule has to
// approve, by region or by RID, and then no ban may apply. When no key names the model and there
// is no "common", the package is kept, but a rule that was selected and approves nothing refuses.
TEST_F(FwlSoftwareInfoManagerTest, RegionAndRIDRestriction) {
    const Dictionary approveAll{{"ApproveRegionCodeList", Array{"ApproveAll"}}};
    struct Case {
        const char* what;
        Value control;
        std::optional<std::string> country;
        std::optional<std::string> rid; // of "Inkline Foo"
        bool kept;
    };
    // Keys may hold several models separated by commas: "KAVRO Inkline Foo , Other" is split and
    // reduced to "Inkline Foo", and its rule replaces "common" instead of adding to it. An RID ban
    // list needs a RID to test against, so a device without one is refused even under ApproveAll.
    // "D?00-0?" approves "D100-01", with "1" filling both places, although the rule names no
    // region.
    const Case cases[] = {
        {"approved region",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"US"}}}}}, "US",
         std::nullopt, true},
        {"region not approved",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"JP"}}}}}, "US",
         std::nullopt, false},
        {"no country from the service",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"US"}}}}}, std::nullopt,
         std::nullopt, false},
        {"approve all, RID ban list, no RID: refused",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"ApproveAll"}},
                                          {"IgnoreRIDList", Array{"X*"}}}}},
         "US", std::nullopt, false},
        {"approve all, RID ban list, other RID: kept",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"ApproveAll"}},
                                          {"IgnoreRIDList", Array{"X*"}}}}},
         "US", "D100-01", true},
        {"RID banned by pattern",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"ApproveAll"}},
                                          {"IgnoreRIDList", Array{"D100-*"}}}}},
         "US", "D100-01", false},
        {"approved by RID pattern",
         Dictionary{{"common", Dictionary{{"ApproveRIDList", Array{"D?00-0?"}}}}}, "DE", "D100-01",
         true},
        {"approved by RID ApproveAll without a RID",
         Dictionary{{"common", Dictionary{{"ApproveRIDList", Array{"ApproveAll"}}}}}, "DE",
         std::nullopt, true},
        {"region ban",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"ApproveAll"}},
                                          {"IgnoreRegionCodeList", Array{"US"}}}}},
         "US", std::nullopt, false},
        {"region ban of another country",
         Dictionary{{"common", Dictionary{{"ApproveRegionCodeList", Array{"ApproveAll"}},
                                          {"IgnoreRegionCodeList", Array{"JP"}}}}},
         "US", std::nullopt, true},
        {"only a key naming other models, no common: kept",
         Dictionary{{"Graphia 4000GX, Other", Dictionary{}}}, "US", std::nullopt, true},
        {"a key naming the model in maker form beats common",
         Dictionary{{"KAVRO Inkline Foo , Other", approveAll},
                    {"common", Dictionary{{"ApproveRegionCodeList", Array{"JP"}}}}},
         "US", std::nullopt, true},
        {"a key naming the model with a refusing rule",
         Dictionary{{"Other,Inkline Foo", Dictionary{}}, {"common", approveAll}}, "US",
         std::nullopt, false},
        {"a rule that is not a dictionary refuses", Dictionary{{"common", "x"}}, "US", std::nullopt,
         false},
        {"no control keeps", Value(), "US", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // A refusing case removes P and a keeping case leaves it with its control, so each case
        // starts from an empty catalogue. Without this the case with no control could inherit one.
        catalogue_.removeAllSoftwareInformation();
        offer({listEntry("P")});
        // A null control is not stored at all, so the last case tests a package that lacks the
        // key.
        if (!c.control.isNull())
            catalogue_.addSoftwareInfoValue(c.control, "DeviceIDDownloadAreaControll", "P");
        facts_.country = c.country;
        // The RIDs live in the fake and not in the catalogue, so clearing the catalogue does not
        // reset them.
        devices_.rids.clear();
        if (c.rid)
            devices_.rids["Inkline Foo"] = *c.rid;
        log_.clear();
        catalogue_.checkDeviceIDDownlaodAreaRestriction("P");
        EXPECT_EQ(offered() == Names{"P"}, c.kept) << c.what;
        EXPECT_EQ(log_, c.kept ? Names{}
                               : Names{"*** Installing [P] with this RID or this Region is not "
                                       "permitted."})
            << c.what;
    }
}

TEST_F(FwlSoftwareInfoManagerTest, RestrictionWithoutModelsRefusesAndAnyModelMayApprove) {
    // A package no connected model lists: the evaluation has no model and refuses.
    catalogue_.setSoftwareInfoMap(Dictionary{{"P", listEntry("P")}});
    catalogue_.addSoftwareInfoValue(Dictionary{{"common", Dictionary{}}},
                                    "DeviceIDDownloadAreaControll", "P");
    // No model list was set, so P has no recorded model. With no model to evaluate, nothing can
    // approve, and the package is removed instead of being kept by default.
    catalogue_.checkDeviceIDDownlaodAreaRestriction("P");
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("P"), std::nullopt);

    // Two models: the second one's rule approves.
    catalogue_.setSoftwareInfoMap(Dictionary{{"Q", listEntry("Q")}});
    devices_.printers = Names{"Inkline Foo", "Inkline Bar"};
    catalogue_.setSoftwareNameListWithModelList(
        Dictionary{{"Inkline Foo", Dictionary{{"softwareList", Array{"Q"}}}},
                   {"Inkline Bar", Dictionary{{"softwareList", Array{"Q"}}}}});
    // Only the second model has a RID. "Inkline Foo" finds no approval under "common", while "B-1"
    // matches "B-*" for "Inkline Bar", and one approving model is enough to keep the package.
    devices_.rids = {{"Inkline Bar", "B-1"}};
    catalogue_.addSoftwareInfoValue(
        Dictionary{{"common", Dictionary{{"ApproveRIDList", Array{"B-*"}}}}},
        "DeviceIDDownloadAreaControll", "Q");
    catalogue_.checkDeviceIDDownlaodAreaRestriction("Q");
    EXPECT_EQ(offered(), Names{"Q"});
}

TEST_F(FwlSoftwareInfoManagerTest, OCRSoftwareModelRules) {
    struct Case {
        const char* what;
        std::optional<std::string> locale;
        bool american;
        Names printers;     // connected printers
        Names listedModels; // the connected models the model list names the package for
        bool kept;
        const char* logLine;
    };
    // The two refusals have different texts: the general one names only the package, the other
    // also names the model in maker form.
    const char* modelLine = "*** Installing [P] with this model is not permitted.";
    const char* graphiaLine =
        "*** Installing [P] with this model(KAVRO Graphia 4000GX) is not permitted.";
    // The locale country picks the rule. JP needs a listed printer, so a scanner alone fails. CN
    // accepts "Flatline F21/F210", KR refuses the same scanner and TW refuses "Flatline X".
    // Elsewhere, and without a country, the package fails only if "Graphia 4000GX" is its sole
    // model and the time zone is not American; a second model such as "Flatline X" is enough to
    // keep it.
    const Case cases[] = {
        {"JP with a listed printer",
         "JP",
         false,
         {"KAVRO Inkline Foo"},
         {"Inkline Foo"},
         true,
         nullptr},
        {"JP with a scanner only", "JP", false, {}, {"Flatline F21/F210"}, false, modelLine},
        {"CN with the named scanner", "CN", false, {}, {"Flatline F21/F210"}, true, nullptr},
        {"KR with the named scanner", "KR", false, {}, {"Flatline F21/F210"}, false, modelLine},
        {"TW with another scanner", "TW", false, {}, {"Flatline X"}, false, modelLine},
        {"US outside America with Graphia only",
         "US",
         false,
         {},
         {"Graphia 4000GX"},
         false,
         graphiaLine},
        {"US in America with Graphia only", "US", true, {}, {"Graphia 4000GX"}, true, nullptr},
        {"DE with Graphia and another",
         "DE",
         false,
         {},
         {"Graphia 4000GX", "Flatline X"},
         true,
         nullptr},
        {"no locale country", std::nullopt, false, {}, {"Graphia 4000GX"}, false, graphiaLine},
    };
    for (const Case& c : cases) {
        // A new catalogue for each case keeps recorded models from piling up, since an extra model
        // could change the outcome of the single-model rule.
        FwlSoftwareInfoManager catalogue(environment());
        catalogue.setConnectedDevices(&devices_);
        catalogue.setSoftwareInfoMap(Dictionary{{"P", listEntry("P")}});
        devices_.printers = c.printers;
        // Set to an empty list rather than left unset, because the loop below appends through the
        // optional, which must hold a value.
        devices_.scanners = Names{};
        Dictionary models;
        for (const std::string& model : c.listedModels) {
            // Every listed model is connected as a scanner, including the printer of the first
            // case. Only the printers list makes a model a printer, so a package listed for a
            // scanner stays distinguishable.
            devices_.scanners->push_back(model);
            models.emplace(model, Dictionary{{"softwareList", Array{"P"}}});
        }
        catalogue.setSoftwareNameListWithModelList(models);
        // The value 1 switches these rules on; the value 2 at the end of the test leaves the
        // package alone.
        catalogue.addSoftwareInfoValue(1, "PresetSetting", "P");
        facts_.localeCountry = c.locale;
        facts_.american = c.american;
        log_.clear();
        catalogue.checkPresetSoftwareSetting("P");
        // Asks the software map rather than the offered list, so a kept package has to be still in
        // the map as well.
        EXPECT_EQ(catalogue.versionWithUniqueSoftwareName("P").has_value(), c.kept) << c.what;
        EXPECT_EQ(log_, c.logLine ? Names{c.logLine} : Names{}) << c.what;
    }
    // Without "PresetSetting" 1 the rules do not apply.
    catalogue_.setSoftwareInfoMap(Dictionary{{"R", listEntry("R")}});
    catalogue_.addSoftwareInfoValue(2, "PresetSetting", "R");
    catalogue_.checkPresetSoftwareSetting("R");
    EXPECT_TRUE(catalogue_.versionWithUniqueSoftwareName("R"));
}

TEST_F(FwlSoftwareInfoManagerTest, DuplicatesForOneApplication) {
    // Three groups in one list: two versions of one application, two equal versions of another,
    // and packages that share no path.
    offer({listEntry("Old", "2.1"), listEntry("New", "2.3"), listEntry("Same1", "3.0"),
           listEntry("Same2", "3.0"), listEntry("Alone", "1.0"), listEntry("NoPath", "9")});
    const Dictionary scan{{"InstallFolderPath", "/Applications"}, {"ApplicationName", "Scan.app"}};
    const Dictionary print{{"InstallFolderPath", "/Applications"},
                           {"ApplicationName", "Print.app"}};
    add("Old", scan);
    add("New", scan);
    add("Same1", print);
    add("Same2", print);
    add("Alone", {{"InstallFolderPath", "/Applications"}, {"ApplicationName", "Alone.app"}});
    catalogue_.checkSoftwareInformation();
    // The lower version goes, so 2.1 yields to 2.3. With equal versions the earlier entry goes and
    // "Same2" stays. "NoPath" has no installed path to compare and is kept, and the survivors keep
    // their order.
    EXPECT_EQ(offered(), (Names{"New", "Same2", "Alone", "NoPath"}));
    EXPECT_EQ(log_, (Names{"*** [Old] in which the same software exists is deleted.",
                           "*** [Same1] in which the same software exists is deleted."}));
}

TEST_F(FwlSoftwareInfoManagerTest, EssentialPackagesAreForcedAndLocked) {
    offer({listEntry("Owner"), listEntry("Driver"), listEntry("Other")});
    add("Driver", {{"ApplicationName", "Driver.app"}});
    add("Other", {{"ApplicationName", "Other.app"}});
    // Offered packages start out checked. Both flags are cleared first, or the checked "Driver"
    // further down would not prove that the owner forced it.
    catalogue_.setInstallOptionFlag(false, "Driver");
    catalogue_.setInstallOptionFlag(false, "Owner");
    // The owner is unchecked: nothing is forced.
    add("Owner", {{"EssentialApplicationNameList", Array{"Driver.app"}}});
    // Enabled means that the user may change the check box, which is separate from whether it is
    // checked.
    EXPECT_TRUE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("Driver"));
    EXPECT_FALSE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("Driver"));
    // Checking the owner checks and locks what it needs.
    catalogue_.setInstallOptionFlag(true, "Owner");
    EXPECT_TRUE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("Driver"));
    EXPECT_FALSE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("Driver"));
    EXPECT_TRUE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("Other"));
    EXPECT_TRUE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("Owner"));
    // The download list holds the checked packages in offered order. "Other" is in it only because
    // it was never unchecked.
    EXPECT_EQ(catalogue_.downloadUniqueSoftwareNameList(), (Names{"Owner", "Driver", "Other"}));
    // Unchecking the owner unlocks, and leaves the flag as it is.
    catalogue_.setInstallOptionFlag(false, "Owner");
    // The lock follows the owner's present state, but the flag it forced is not restored: "Driver"
    // was unchecked at the start and stays checked now.
    EXPECT_TRUE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("Driver"));
    EXPECT_TRUE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("Driver"));
}

TEST_F(FwlSoftwareInfoManagerTest, EssentialChainsAndFirmwareModels) {
    offer({listEntry("A"), listEntry("B"), listEntry("C"), listEntry("FW")});
    // All flags are cleared, so each package in the later download list other than A must have
    // been checked by the chain.
    for (const char* name : {"A", "B", "C", "FW"})
        catalogue_.setInstallOptionFlag(false, name);
    add("B", {{"ApplicationName", "B.app"}, {"EssentialApplicationNameList", Array{"C.app"}}});
    add("C", {{"ApplicationName", "C.app"}});
    // An updater for a model the owner is not listed for stays free.
    add("FW", {{"ApplicationName", "B.app"},
               {"mdlModelName", "KAVRO Graphia 4000GX"},
               {"rcxDataModel", Dictionary{}}});
    // The owner's list is added while A is still unchecked, so nothing moves until the next line
    // checks it.
    add("A", {{"ApplicationName", "A.app"}, {"EssentialApplicationNameList", Array{"B.app"}}});
    catalogue_.setInstallOptionFlag(true, "A");
    // A forces B; B, now checked with a list of its own, forces C.
    EXPECT_EQ(catalogue_.downloadUniqueSoftwareNameList(), (Names{"A", "B", "C"}));
    // C is locked through B and not by A, whose own list names only "B.app".
    EXPECT_FALSE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("C"));
    // FW has the same application name as B, but its model is not one that A is recorded for. The
    // name match alone does not lock an updater.
    EXPECT_TRUE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("FW"));
    EXPECT_TRUE(catalogue_.isFirmwareupdater("FW"));
    // Without a DisplayName the application name is used without ".app", and an updater adds its
    // model in brackets so that it can be told from B itself.
    EXPECT_EQ(catalogue_.displayNameWithUniqueSoftwareName("FW"), "B (KAVRO Graphia 4000GX)");
    // Listed for the owner's model (catalogue form): locked.
    catalogue_.addSoftwareInfoValue("Inkline Foo", "mdlModelName", "FW");
    // The lock is worked out from the present values: changing the model to "Inkline Foo", which A
    // is listed for, is enough to lock FW with no flag touched.
    EXPECT_FALSE(catalogue_.isEnabledInstallOptionFlagWithUniqueSoftwareName("FW"));
}

TEST_F(FwlSoftwareInfoManagerTest, TermsSizesAndInstallList) {
    offer({listEntry("A", "1", "10.0"), listEntry("B", "1", "2.5"), listEntry("C", "1", "x")});
    for (const char* name : {"A", "B", "C"})
        catalogue_.setInstallOptionFlag(false, name);
    // With nothing checked there are no terms to show, even though none of the packages is exempt.
    EXPECT_FALSE(catalogue_.isNeedToShowLicenseAgreement());
    EXPECT_EQ(catalogue_.necessaryDownloadSoftwareSize({}), 0);
    // Fractions are dropped and the sum is doubled: 10 from "10.0", 2 from "2.5", and nothing for
    // "x" or for the unknown package make 12, so the need is 24.
    EXPECT_EQ(catalogue_.necessaryDownloadSoftwareSize({"A", "B", "C", "Missing"}), 24);

    catalogue_.setInstallOptionFlag(true, "A");
    catalogue_.addSoftwareInfoValue(true, "DoNotShowFXLicenseAgreement", "A");
    EXPECT_FALSE(catalogue_.isNeedToShowLicenseAgreement());
    catalogue_.setInstallOptionFlag(true, "B");
    // One checked package without the exemption is enough to require the terms, whatever A says.
    // Setting the key to false afterwards is the same as not having it.
    EXPECT_TRUE(catalogue_.isNeedToShowLicenseAgreement());
    catalogue_.addSoftwareInfoValue(false, "DoNotShowFXLicenseAgreement", "B");
    EXPECT_TRUE(catalogue_.isNeedToShowLicenseAgreement());

    catalogue_.addSoftwareInfoValue("/tmp/dl/B.dmg", "downloadFilePath", "B");
    EXPECT_EQ(catalogue_.downloadUniqueSoftwareNameList(), (Names{"A", "B"}));
    // Installing needs a downloaded file as well as a check mark. A is checked but has no
    // downloadFilePath, so only B is listed.
    EXPECT_EQ(catalogue_.installUniqueSoftwareNameList(), Names{"B"});
    EXPECT_EQ(catalogue_.downloadFilePathWithUniqueSoftwareName("B"), "/tmp/dl/B.dmg");

    // A size beyond the 32-bit range saturates instead of wrapping round to a small need.
    catalogue_.setSoftwareInfoMap(Dictionary{{"Huge", listEntry("Huge", "1", "3000000000")},
                                             {"Big", listEntry("Big", "1", "1073741824")}});
    // 3000000000 is already above the largest 32-bit value, 2147483647, before any doubling.
    EXPECT_EQ(catalogue_.necessaryDownloadSoftwareSize({"Huge"}),
              std::numeric_limits<std::int32_t>::max());
    // Here each size fits but the need does not: 1073741824 doubled is 2147483648, one more than
    // the limit, even before A is counted.
    EXPECT_EQ(catalogue_.necessaryDownloadSoftwareSize({"Big", "A"}),
              std::numeric_limits<std::int32_t>::max());
}

TEST_F(FwlSoftwareInfoManagerTest, OwnUpdate) {
    struct Case {
        const char* what;
        Dictionary own;
        std::optional<std::string> catalogueVersion; // of package "Fetchwell"
        bool update;
    };
    // The bundle name without ".app" is the package name to look up. An update needs that name, an
    // own version and a catalogue entry with a higher version: "1.0.0" is below "1.1", so the
    // first case updates. Any missing piece answers no, even with "2.0" on the server.
    const Case cases[] = {
        {"newer on the server",
         {{"Bundle name", "Fetchwell.app"}, {"CFBundleShortVersionString", "1.0.0"}},
         "1.1",
         true},
        {"same version",
         {{"Bundle name", "Fetchwell.app"}, {"CFBundleShortVersionString", "1.1"}},
         "1.1",
         false},
        {"not in the catalogue",
         {{"Bundle name", "Fetchwell.app"}, {"CFBundleShortVersionString", "1.0"}},
         std::nullopt,
         false},
        {"no bundle name", {{"CFBundleShortVersionString", "1.0"}}, "2.0", false},
        {"no own version", {{"Bundle name", "Fetchwell"}}, "2.0", false},
    };
    for (const Case& c : cases) {
        catalogue_.removeAllSoftwareInformation();
        // Only the map is filled; no model list is set, so the application finds its own entry
        // without it being offered for a device.
        if (c.catalogueVersion)
            catalogue_.setSoftwareInfoMap(
                Dictionary{{"Fetchwell", listEntry("Fetchwell", *c.catalogueVersion)}});
        facts_.own = c.own;
        EXPECT_EQ(catalogue_.shouldUpdateFetchwell(), c.update) << c.what;
    }
}

TEST_F(FwlSoftwareInfoManagerTest, SortingByEachType) {
    // The values are chosen so that text order and number order differ: "1.10" against "1.9" for
    // versions, and "10" against "9" for sizes.
    offer({listEntry("a", "1.10", "10"), listEntry("b", "1.9", "9"), listEntry("c", "2.0", "9.5")});
    add("a", {{"DisplayName", "beta"}});
    add("b", {{"DisplayName", "Alpha"}});
    add("c", {{"ApplicationName", "Gamma.app"}});
    catalogue_.setInstallOptionFlag(false, "c");

    struct Case {
        int type;
        bool ascending;
        Names expected;
    };
    // Names sort without regard to case, as "beta" comes before "Gamma". Sizes sort as numbers: 9,
    // 9.5, 10. Versions use text order by segment, so "1.10" comes before "1.9". An unchecked
    // package comes before checked ones when ascending.
    const Case cases[] = {
        {FwlSoftwareInfoManager::kSortName, true, {"b", "a", "c"}},
        {FwlSoftwareInfoManager::kSortName, false, {"c", "a", "b"}},
        {FwlSoftwareInfoManager::kSortSize, true, {"b", "c", "a"}},
        {FwlSoftwareInfoManager::kSortVersion, true, {"a", "b", "c"}},
        {FwlSoftwareInfoManager::kSortVersion, false, {"c", "b", "a"}},
        {FwlSoftwareInfoManager::kSortInstall, true, {"c", "b", "a"}},
        {FwlSoftwareInfoManager::kSortInstall, false, {"b", "a", "c"}},
        {7, true, {"b", "a", "c"}}, // unknown type: unchanged
    };
    for (const Case& c : cases) {
        // Each case sorts the result of the one before, so the order of the cases matters.
        // Descending by version leaves c, b, a; sorting by check mark then keeps b before a,
        // because equal packages hold their places. The unknown type must return exactly the order
        // before it.
        catalogue_.sortSoftwareNameListWithType(c.type, c.ascending);
        EXPECT_EQ(offered(), c.expected) << c.type << " " << c.ascending;
    }
}

TEST_F(FwlSoftwareInfoManagerTest, AccessorsAndRemoval) {
    offer({listEntry("P P"), listEntry("Q")});
    // Replaces the entry with one that has spaces in both the URL path and the file name, which
    // offer() would not give in the folder part.
    catalogue_.setSoftwareInfoMap(
        Dictionary{{"P P", Dictionary{{"uniqueSoftwareName", "P P"},
                                      {"version", "1"},
                                      {"downloadURL", "http://h/a b/P P.dmg"},
                                      {"size", "1.5"},
                                      {"informationURL", "http://h/P P/info.xml"}}}});
    add("P P", {{"ApplicationName", "Scan It.app"},
                {"InstallFolderPath", "/Applications/Kavro"},
                {"SilentInstall", 2},
                {"ApplicationDescription", "Scans."},
                {"ShowInstallFolder", true},
                {"EssentialApplicationNameList", Array{"A.app", 3, "B.app"}},
                {"MinimumOS", "10.4"}});
    // Only the spaces are escaped; the colon and the slashes of the URL stay as they are.
    EXPECT_EQ(catalogue_.downloadURLWithUniqueSoftwareName("P P"), "http://h/a%20b/P%20P.dmg");
    EXPECT_EQ(catalogue_.informationURLWithUniqueSoftwareName("P P"), "http://h/P%20P/info.xml");
    EXPECT_EQ(catalogue_.sizeWithUniqueSoftwareName("P P"), "1.5");
    EXPECT_EQ(catalogue_.softwareNameWithUniqueSoftwareName("P P"), "Scan It.app");
    // There is no DisplayName, so the name shown is the application name without its ".app"
    // ending, while softwareNameWithUniqueSoftwareName() returns it whole.
    EXPECT_EQ(catalogue_.displayNameWithUniqueSoftwareName("P P"), "Scan It");
    EXPECT_EQ(catalogue_.installFolderPathWithUniqueSoftwareName("P P"), "/Applications/Kavro");
    EXPECT_EQ(catalogue_.installedSoftwarePathWithUniqueSoftwareName("P P"),
              "/Applications/Kavro/Scan It.app");
    EXPECT_EQ(catalogue_.installModeWithUniqueSoftwareName("P P"), 2);
    // A package without "SilentInstall" reads as mode 0.
    EXPECT_EQ(catalogue_.installModeWithUniqueSoftwareName("Q"), 0);
    EXPECT_EQ(catalogue_.descriptionWithUniqueSoftwareName("P P"), "Scans.");
    EXPECT_EQ(catalogue_.supportMinimumOSWithUniqueSoftwareName("P P"), "10.4");
    EXPECT_EQ(catalogue_.supportMaximumOSWithUniqueSoftwareName("P P"), std::nullopt);
    // The number 3 in the stored array is not a string and is skipped, without spoiling the names
    // around it.
    EXPECT_EQ(catalogue_.essentialApplicationNameListWithUniqueSoftwareName("P P"),
              (Names{"A.app", "B.app"}));
    EXPECT_TRUE(catalogue_.isShowInstallFolder("P P"));
    EXPECT_FALSE(catalogue_.isShowInstallFolder("Q"));
    EXPECT_EQ(catalogue_.displayNameWithUniqueSoftwareName("Q"), std::nullopt);
    EXPECT_EQ(catalogue_.mdlWithUniqueSoftwareName("Q"), std::nullopt);
    for (const auto& name : {"Absent"}) {
        EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName(name), std::nullopt);
        EXPECT_EQ(catalogue_.installedSoftwarePathWithUniqueSoftwareName(name), std::nullopt);
        EXPECT_FALSE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName(name));
    }

    catalogue_.removeSoftwareInformationWithUniqueSoftwareName("P P");
    EXPECT_EQ(offered(), Names{"Q"});
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("P P"), std::nullopt);
    // The flag of a package no longer offered reads as unchecked.
    EXPECT_FALSE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("P P"));
    catalogue_.removeSoftwareInformationWithUniqueSoftwareName("Q");
    // Removing the last package one by one leaves an empty list that still exists. The two other
    // removals below end with no list at all, so callers must be ready for both.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), Names{});
    offer({listEntry("R")});
    catalogue_.removeInsufficientSoftwareInformationWithUniqueSoftwareName("R");
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    offer({listEntry("S")});
    catalogue_.removeAllSoftwareInformation();
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    EXPECT_TRUE(catalogue_.softwareInfo().empty());
}

TEST_F(FwlSoftwareInfoManagerTest, OperationsFromTwoThreadsAreSerialised) {
    offer({listEntry("A"), listEntry("B")});
    // Shared by both threads, hence atomic; with a plain bool the loop in the reader would be a
    // data race.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            for (const std::string& name : catalogue_.downloadUniqueSoftwareNameList())
                (void)catalogue_.displayNameWithUniqueSoftwareName(name);
            // Sorting rewrites the offered list, so this thread changes the catalogue as well as
            // reading it.
            catalogue_.sortSoftwareNameListWithType(FwlSoftwareInfoManager::kSortName, true);
            (void)catalogue_.softwareInfo();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Fifty names are reused 40 times. As 3 does not divide 50, a name is removed in some
        // rounds and kept in others, so the reader may ask for a package that has just gone; its
        // results are therefore not checked.
        const std::string name = "P" + std::to_string(i % 50);
        catalogue_.setSoftwareInfoMap(Dictionary{{name, listEntry(name)}});
        catalogue_.addFirmwareUpdaterNameList({name});
        catalogue_.addSoftwareInfoValue("x", "DisplayName", name);
        if (i % 3 == 0)
            catalogue_.removeSoftwareInformationWithUniqueSoftwareName(name);
    }
    // Has to come before join(), since the reader leaves its loop only when it sees this flag.
    stop = true;
    reader.join();
    EXPECT_TRUE(catalogue_.uniqueSoftwareNameList());
}

} // namespace
