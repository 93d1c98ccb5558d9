/*
 * Keeps the software entries the navigator may download and install, and narrows them down.
 * Entries arrive first through setSoftwareInfoMap; the models of the connected devices then pick
 * the names offered, and each newly offered name is checked for install. The check methods drop or
 * report packages by system version, installed version, region, RID, preset and duplicate path.
 * The download and install lists are then read from what is left. All of it shares one State
 * behind lock_, which must be re-entrant because locked methods call each other.
 */
#include "navigator/workflow/FwlSoftwareInfoManager.h"

#include "navigator/workflow/FwlConnectedDevices.h"
#include "navigator/workflow/FwlInformationServiceManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/NSStringExtension.h"
#include "navigator/workflow/NSURLExtension.h"
#include "platform/Bundle.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <system_error>

namespace navigator {

namespace {

using platform::Dictionary;
using platform::Value;

// Entry keys read from the information file and the firmware planner.
constexpr std::string_view kApplicationName = "ApplicationName";
constexpr std::string_view kDisplayName = "DisplayName";
constexpr std::string_view kInstallFolderPath = "InstallFolderPath";
constexpr std::string_view kSilentInstall = "SilentInstall";
constexpr std::string_view kMinimumOS = "MinimumOS";
constexpr std::string_view kMaximumOS = "MaximumOS";
constexpr std::string_view kApplicationDescription = "ApplicationDescription";
// The elements are ApplicationName values, not unique software names, so they are matched against
// the application of a package.
constexpr std::string_view kEssentialApplicationNameList = "EssentialApplicationNameList";
constexpr std::string_view kShowInstallFolder = "ShowInstallFolder";
constexpr std::string_view kInstallUpdateOnly = "InstallUpdateOnly";
constexpr std::string_view kIgnoreFetchwellApp = "IgnoreFetchwellApp";
// Only a dictionary value restricts a package; a missing value or one of another type leaves it
// unrestricted.
constexpr std::string_view kDeviceIDDownloadAreaControll = "DeviceIDDownloadAreaControll";
constexpr std::string_view kPresetSetting = "PresetSetting";
constexpr std::string_view kDoNotShowFXLicenseAgreement = "DoNotShowFXLicenseAgreement";
// The mere presence of this key, whatever its value, makes an entry a firmware updater.
constexpr std::string_view kRcxDataModel = "rcxDataModel";
constexpr std::string_view kMdlModelName = "mdlModelName";

// Rule dictionaries of the region and RID restriction.
constexpr std::string_view kCommonRule = "common";
constexpr std::string_view kApproveRegionCodeList = "ApproveRegionCodeList";
constexpr std::string_view kApproveRIDList = "ApproveRIDList";
constexpr std::string_view kIgnoreRegionCodeList = "IgnoreRegionCodeList";
constexpr std::string_view kIgnoreRIDList = "IgnoreRIDList";
// Not a key like the names above but an element looked for inside the two approve lists. The
// ignore lists give it no special meaning.
constexpr std::string_view kApproveAll = "ApproveAll";

// Keys of the installed application's information dictionary.
constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";
// Read from the navigator's own information dictionary; without its extension the value serves as
// the unique software name of the navigator's own entry.
constexpr std::string_view kOwnBundleNameKey = "Bundle name";

// The model list's key for a model's software.
constexpr std::string_view kSoftwareListKey = "softwareList";

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The strings of an array value (other elements are left out); absent for a non-array.
std::optional<std::vector<std::string>> stringArray(const Value* value) {
    // Callers tell a missing list from an empty one: a missing or non-array value is absent, while
    // an array without strings gives an empty list.
    if (!value || !value->isArray())
        return std::nullopt;
    std::vector<std::string> strings;
    for (const Value& element : *value->asArray()) {
        if (element.isString())
            strings.push_back(*element.asString());
    }
    return strings;
}

// The text of a string value. A number is not converted: it counts as absent, just like a null
// pointer.
std::optional<std::string> stringOf(const Value* value) {
    if (!value || !value->isString())
        return std::nullopt;
    return *value->asString();
}

// A printf-style line for the log with the system's "(null)" for an absent text.
std::string textOrNull(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}

// A fixed set of characters, so trimming does not depend on the locale as std::isspace would.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Case-insensitive comparison of two texts (ASCII letters folded): -1, 0 or 1.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char of a
        // UTF-8 text can have.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // When one text begins the other, the shorter comes first: "App" and "apple" agree on three
    // letters, then 3 < 5 gives -1.
    return a.size() < b.size() ? -1 : 1;
}

// The path of an application in its folder, as the system joins path components.
std::string joinPath(std::string folder, const std::string& name) {
    // Trailing slashes are dropped so that equal folders give equal paths, which
    // checkSoftwareInformation compares as text. "/Applications//" and "Tool.app" give
    // "/Applications/Tool.app". The loop stops at one character, so the root stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return name;
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

// Cuts at the last dot only: "Tool.app" gives "Tool" and "a.tar.gz" gives "a.tar". A name whose
// only dot comes first, such as ".tool", is returned whole rather than as an empty text.
std::string withoutExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return fileName;
    return fileName.substr(0, dot);
}

} // namespace

// What the manager's methods share. The helpers here take no lock; the manager's methods hold
// lock_ while they use them. The pointers that entry and value return lead into the dictionary, so
// they hold only until that entry is replaced or removed.
struct FwlSoftwareInfoManager::State {
    Environment environment;
    // Not owned: the object must outlive its use here or be replaced through setConnectedDevices.
    // Null means that no connected model and no RID is known.
    FwlConnectedDevices* devices = nullptr;

    // Unique software name -> software entry (a dictionary value).
    Dictionary mutableDictionary_SoftwareInfo;
    // The packages on offer, in list order and without duplicates, since
    // addFirmwareUpdaterNameList skips a listed name. An absent list and an empty one are
    // different answers to callers. An entry in the dictionary above is not on offer until its
    // name is here.
    std::optional<std::vector<std::string>> mutableArray_UniqueSoftwareName;
    // Unique software name to check box state. It may hold names no longer on offer, so the flag
    // counts only together with isListed.
    std::map<std::string, bool, std::less<>> mutableDictionary_InstallOption;
    // Checked packages that have a non-empty essential list.
    // isEnabledInstallOptionFlagWithUniqueSoftwareName walks them to see whether a package is
    // needed by another.
    std::vector<std::string> mutableArray_EssentialOwnerUniqueSoftwareName;
    // Unique software name to the models it was offered for, in the form convertModelName gives.
    // Anything compared with these names has to be converted first.
    std::map<std::string, std::vector<std::string>, std::less<>> mutableDictionary_ModelNameMap;

    // Null both for an unknown name and for a value that is not a dictionary, so callers need one
    // test only.
    const Dictionary* entry(std::string_view name) const {
        const auto it = mutableDictionary_SoftwareInfo.find(name);
        if (it == mutableDictionary_SoftwareInfo.end())
            return nullptr;
        return it->second.asDictionary();
    }
    // A single field of an entry; null when the entry or the field is missing. The other typed
    // reads build on it.
    const Value* value(std::string_view name, std::string_view key) const {
        const Dictionary* found = entry(name);
        if (!found)
            return nullptr;
        const auto it = found->find(key);
        return it == found->end() ? nullptr : &it->second;
    }
    std::optional<std::string> string(std::string_view name, std::string_view key) const {
        return stringOf(value(name, key));
    }
    bool isListed(std::string_view name) const {
        return mutableArray_UniqueSoftwareName && contains(*mutableArray_UniqueSoftwareName, name);
    }
    // An unknown name gives an empty list, the same as a package without models.
    std::vector<std::string> models(std::string_view name) const {
        const auto it = mutableDictionary_ModelNameMap.find(name);
        return it == mutableDictionary_ModelNameMap.end() ? std::vector<std::string>{} : it->second;
    }
    // Needs both the folder and the application name; with either one missing there is no path,
    // and the version check and the duplicate search pass the package over.
    std::optional<std::string> installedPath(std::string_view name) const {
        const auto folder = string(name, kInstallFolderPath);
        const auto application = string(name, kApplicationName);
        if (!folder || !application)
            return std::nullopt;
        return joinPath(*folder, *application);
    }
    bool isFirmwareUpdater(std::string_view name) const {
        return value(name, kRcxDataModel) != nullptr;
    }
    // The callback runs while the calling thread holds lock_, so it must not wait for another
    // thread that needs this manager. Without a callback the line is dropped.
    void log(const std::string& line) const {
        if (environment.writeLog)
            environment.writeLog(line);
    }
};

namespace {

// Answers with the environment's function, or the fallback when it has none.
template <typename Result>
Result ask(const std::function<Result()>& function, Result fallback = Result()) {
    // Calling an empty std::function would throw, so a partly filled Environment is answered with
    // the fallback: no country, no version, or false for a yes-or-no question.
    return function ? function() : fallback;
}

// The country of the user's locale: LC_ALL, then LC_MESSAGES, then LANG.
std::optional<std::string> standardLocaleCountryCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even when it names no country:
        // with LC_ALL=C and LANG=ja_JP.UTF-8 the answer is absent, not JP.
        if (value != nullptr && *value != '\0')
            return FwlSoftwareInfoManager::countryCodeOfLocale(value);
    }
    return std::nullopt;
}

} // namespace

// Wires the environment to the running system. The functions ask their source at each call, so a
// later change there is seen; only systemRoot is fixed when the environment is made.
FwlSoftwareInfoManager::Environment FwlSoftwareInfoManager::Environment::standard() {
    Environment environment;
    environment.countryCode = []() -> std::optional<std::string> {
        const FwlInformationServiceManager* service = FwlInformationServiceManager::sharedManager();
        // Without the service the country is unknown rather than a default one. Region approval by
        // country code then fails, and only approval of all or by RID is left.
        return service ? service->countryCode() : std::nullopt;
    };
    environment.isAmericanTimeZone = [] {
        const FwlInformationServiceManager* service = FwlInformationServiceManager::sharedManager();
        return service != nullptr && service->isAmericanTimeZone();
    };
    environment.localeCountryCode = standardLocaleCountryCode;
    environment.systemVersion = []() -> std::optional<std::string> {
        // Joined into the dotted form the version comparison takes: parts 12, 3 and 0 give
        // "12.3.0".
        const auto parts = platform::SystemVersion(platform::SystemLayout()).parts();
        return std::to_string(parts.major) + "." + std::to_string(parts.minor) + "." +
               std::to_string(parts.bugFix);
    };
    environment.ownInfoDictionary = [] { return platform::Bundle::main().infoDictionary(); };
    environment.systemRoot = platform::SystemLayout().root();
    environment.writeLog = [](const std::string& line) {
        // The line goes in as an argument, not as the format, because package names come from data
        // and a percent sign in one would otherwise be read as a conversion.
        FwlSettingModeManager::sharedManager().writeLog("%s", line.c_str());
    };
    return environment;
}

FwlSoftwareInfoManager::FwlSoftwareInfoManager()
    : FwlSoftwareInfoManager(Environment::standard()) {}

// Takes the surroundings from the caller, so country, version, root folder and log can all be
// replaced. No entry, list or device is set at this point.
FwlSoftwareInfoManager::FwlSoftwareInfoManager(Environment environment)
    : state_(std::make_unique<State>()) {
    state_->environment = std::move(environment);
}

// Defined here because State is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
FwlSoftwareInfoManager::~FwlSoftwareInfoManager() = default;

FwlSoftwareInfoManager& FwlSoftwareInfoManager::sharedManager() {
    // Made on first use, with the language making sure that only one thread constructs it, and
    // never deleted, so it can still be used while other static objects are destroyed at exit.
    static FwlSoftwareInfoManager* manager = new FwlSoftwareInfoManager();
    return *manager;
}

// Has to come before setSoftwareNameListWithModelList, which takes the connected models from this
// object. Null takes the devices away again.
void FwlSoftwareInfoManager::setConnectedDevices(FwlConnectedDevices* devices) {
    const std::lock_guard lock(lock_);
    state_->devices = devices;
}

// --- filling ---

void FwlSoftwareInfoManager::setSoftwareInfoMap(const std::optional<platform::Dictionary>& map) {
    const std::lock_guard lock(lock_);
    if (!map || &*map == &state_->mutableDictionary_SoftwareInfo)
        return;
    static constexpr std::string_view required[] = {kUniqueSoftwareNameKey, kVersionKey,
                                                    kDownloadURLKey, kSizeKey, kInformationURLKey};
    // Entries are merged into those already held; names missing from the map stay. An entry that
    // is no dictionary or lacks one of the five required keys is skipped, leaving an older entry
    // of that name in place.
    for (const auto& [name, entry] : *map) {
        const Dictionary* fields = entry.asDictionary();
        if (!fields)
            continue;
        const bool complete =
            std::all_of(std::begin(required), std::end(required),
                        [&](std::string_view key) { return fields->contains(key); });
        // The whole entry is replaced, so fields that addSoftwareInfoValue put into the older one
        // are gone unless the new one brings them too.
        if (complete)
            state_->mutableDictionary_SoftwareInfo.insert_or_assign(name, entry);
    }
}

void FwlSoftwareInfoManager::setSoftwareNameListWithModelList(
    const platform::Dictionary& modelMap) {
    const std::lock_guard lock(lock_);
    // Call this after setSoftwareInfoMap: addFirmwareUpdaterNameList takes only names that already
    // have an entry. Without devices or without a registration list, nothing changes.
    FwlConnectedDevices* devices = state_->devices;
    const std::optional<std::vector<std::string>> connected =
        devices ? devices->registrationModelList() : std::nullopt;
    if (!connected)
        return;
    for (const std::string& model : *connected) {
        std::string key;
        // The name as registered is tried first, then its converted form, so a map may list a
        // model with or without the maker's name. A model found under neither is skipped, and the
        // others still count.
        if (modelMap.contains(model)) {
            key = model;
        } else if (const std::string form = convertModelName(model); modelMap.contains(form)) {
            key = form;
        } else {
            continue;
        }
        const std::vector<std::string> names = stringArray(modelMap.at(key).find(kSoftwareListKey))
                                                   .value_or(std::vector<std::string>{});
        addFirmwareUpdaterNameList(names);
        // Stored converted, whichever form matched, so that later comparisons need one form only.
        // Two devices of the same model add it once.
        const std::string keyForm = convertModelName(key);
        for (const std::string& name : names) {
            std::vector<std::string>& models = state_->mutableDictionary_ModelNameMap[name];
            if (!contains(models, keyForm))
                models.push_back(keyForm);
        }
    }
}

void FwlSoftwareInfoManager::addSoftwareInfoValue(const platform::Value& value,
                                                  const std::string& key,
                                                  const std::string& uniqueSoftwareName) {
    const std::lock_guard lock(lock_);
    // A null value is ignored outright: it neither clears an existing field nor creates an entry.
    if (value.isNull())
        return;
    // Creates the entry when the name is new. Such an entry has only the fields given here,
    // without the required keys that setSoftwareInfoMap insists on.
    Value& entry = state_->mutableDictionary_SoftwareInfo[uniqueSoftwareName];
    if (!entry.isDictionary())
        entry = Dictionary{};
    entry.asDictionary()->insert_or_assign(key, value);
    // A package may have been checked before its essential list was known, and was then not
    // registered as an owner. Registering it when the list arrives checks the packages it needs.
    if (key == kEssentialApplicationNameList &&
        isInstallOptionFlagWithUniqueSoftwareName(uniqueSoftwareName)) {
        SIM_RegisterEssentialOwner(uniqueSoftwareName);
    }
}

void FwlSoftwareInfoManager::addFirmwareUpdaterNameList(const std::vector<std::string>& names) {
    const std::lock_guard lock(lock_);
    for (const std::string& name : names) {
        // Names without an entry are skipped because nothing could be shown or downloaded for
        // them. Listed names are skipped so that a check box the user cleared is not set again.
        if (!state_->entry(name) || state_->isListed(name))
            continue;
        if (!state_->mutableArray_UniqueSoftwareName)
            state_->mutableArray_UniqueSoftwareName.emplace();
        // Listed before it is checked: registering an essential owner walks the list of offered
        // packages, and a flag counts only for a listed name.
        state_->mutableArray_UniqueSoftwareName->push_back(name);
        setInstallOptionFlag(true, name);
    }
}

// Brings the different spellings of a model to one form. The first occurrence of each maker
// spelling is removed, then everything from the first bracket on, then the outer spaces: the
// maker's name followed by " X100 (PS)" gives "X100". Spaces inside the name stay.
std::string FwlSoftwareInfoManager::convertModelName(std::string_view modelName) {
    std::string name(modelName);
    for (const std::string_view maker : {"KAVRO", "Kavro"}) {
        if (const auto at = name.find(maker); at != std::string::npos)
            name.erase(at, maker.size());
    }
    if (const auto bracket = name.find('('); bracket != std::string::npos)
        name.erase(bracket);
    std::size_t begin = 0;
    std::size_t end = name.size();
    while (begin < end && isSpace(name[begin]))
        ++begin;
    while (end > begin && isSpace(name[end - 1]))
        --end;
    return name.substr(begin, end - begin);
}

std::optional<std::string> FwlSoftwareInfoManager::countryCodeOfLocale(std::string_view locale) {
    // Encoding and modifier go first, then the part after the separator is the country:
    // "en_US.UTF-8" is cut to "en_US" and gives "US", and "zh_cn" gives "CN". "C" has no separator
    // and "ja_" has nothing after it, so both are absent.
    const auto cut = locale.find_first_of(".@");
    locale = locale.substr(0, cut);
    const auto underscore = locale.find_first_of("_-");
    if (underscore == std::string_view::npos || underscore + 1 >= locale.size())
        return std::nullopt;
    std::string country(locale.substr(underscore + 1));
    for (char& c : country)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return country;
}

bool FwlSoftwareInfoManager::isMatchingRIDPattern(std::string_view pattern,
                                                  std::string_view target) {
    // Turns the pattern into an extended regular expression and matches the whole target, not a
    // part of it. "AB?.*" becomes "^AB.\.[[:graph:]]*$", which accepts "AB1.x9" and rejects
    // "AB.x9", where no character is left for the escaped dot.
    std::string expression = "^";
    for (const char c : pattern) {
        switch (c) {
        case '.':
            expression += "\\.";
            break;
        case '*':
            // A star covers any run of visible characters, an empty one included, but no space.
            expression += "[[:graph:]]*";
            break;
        case '?':
            expression += ".";
            break;
        default:
            expression += c;
        }
    }
    expression += "$";
    regex_t compiled;
    // A pattern that does not compile matches nothing. There is nothing to free in that case, so
    // regfree belongs only to the path below.
    if (regcomp(&compiled, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    // A target with a NUL inside cannot be handed to the matcher whole: no match.
    const std::string subject(target);
    const bool matched = subject.find('\0') == std::string::npos &&
                         regexec(&compiled, subject.c_str(), 0, nullptr, 0) != REG_NOMATCH;
    // The compiled expression owns memory of its own, so it has to be released before returning,
    // matched or not.
    regfree(&compiled);
    return matched;
}

// --- eligibility ---

bool FwlSoftwareInfoManager::checkSupportOSWithUniqueSoftwareName(const std::string& name) {
    const std::lock_guard lock(lock_);
    // Only packages on offer are judged; any other name passes without a log line.
    if (!state_->isListed(name))
        return true;
    // With an unknown system version "0.0.0" stands in, which is below any ordinary minimum, so
    // the package counts as unsupported.
    const std::string system = ask(state_->environment.systemVersion).value_or("0.0.0");
    const auto minimum = state_->string(name, kMinimumOS);
    const auto maximum = state_->string(name, kMaximumOS);
    // Both limits are inclusive. The minimum is required and a package without one is unsupported,
    // while a missing maximum sets no upper limit. For 10.13 to 11.9 on system 12.3.0 the minimum
    // passes, but 11.9 compares below 12.3.0, so the result is false.
    const bool supported =
        minimum && NSStringExtension::compareWithVersionString(*minimum, system, false) <= 0 &&
        (!maximum || NSStringExtension::compareWithVersionString(*maximum, system, false) >= 0);
    if (!supported) {
        state_->log("*** [" + name + "] support OS version is [" + textOrNull(minimum) + "] - [" +
                    textOrNull(maximum) + "].");
    }
    return supported;
}

bool FwlSoftwareInfoManager::SIM_ShouldUpdateSoftware(
    const std::optional<platform::Dictionary>& installedInfo,
    const std::optional<std::string>& latestVersion) {
    // The order of the tests matters: software that is not installed needs installing even when
    // the latest version is unknown. Once it is installed, a version missing on either side means
    // no update, because nothing can be compared.
    if (!installedInfo)
        return true;
    if (!latestVersion)
        return false;
    const auto installed = stringOf(installedInfo->contains(kShortVersionKey)
                                        ? &installedInfo->find(kShortVersionKey)->second
                                        : nullptr);
    if (!installed)
        return false;
    // Strictly less, so an equal version is no update: 2.1 against 2.2 gives true, 2.2 against 2.2
    // gives false.
    return NSStringExtension::compareWithVersionString(*installed, *latestVersion) < 0;
}

bool FwlSoftwareInfoManager::checkSoftwareVersionWithUniqueSoftwareName(const std::string& name) {
    const std::lock_guard lock(lock_);
    const auto path = state_->installedPath(name);
    // A package that is not on offer or has no install path is never reported as needing an
    // update, and no line is logged.
    if (!state_->isListed(name) || !path)
        return false;
    // Read afresh every time, so that a version installed during this run is seen.
    const auto folder = platform::SystemLayout(state_->environment.systemRoot).resolve(*path);
    // Only a folder opens as an application bundle; anything else counts as not installed.
    std::optional<Dictionary> installedInfo;
    std::error_code ec;
    // The error_code form does not throw. A folder that cannot be examined gives false and is
    // treated as not installed, which leads to an update.
    if (std::filesystem::is_directory(folder, ec))
        installedInfo = platform::Bundle(folder).infoDictionary();
    const bool update = SIM_ShouldUpdateSoftware(installedInfo, state_->string(name, kVersionKey));
    if (!update)
        state_->log("*** [" + name + "] is already the newest thing.");
    return update;
}

bool FwlSoftwareInfoManager::checkSoftwareIsOnlyUpdateOrInstallNew(const std::string& name) {
    const std::lock_guard lock(lock_);
    const Value* updateOnly = state_->value(name, kInstallUpdateOnly);
    // Despite the name this only answers; it removes nothing. Packages without the flag pass at
    // once, and an update-only package passes when something exists at its install path.
    if (!updateOnly || !updateOnly->boolValue())
        return true;
    const auto path = state_->installedPath(name);
    std::error_code ec;
    // Any existing item counts here, not only a folder as in
    // checkSoftwareVersionWithUniqueSoftwareName. An update-only package without an install path
    // is refused.
    if (path && std::filesystem::exists(
                    platform::SystemLayout(state_->environment.systemRoot).resolve(*path), ec))
        return true;
    state_->log("*** [" + name + "] can only be updated. ");
    return false;
}

void FwlSoftwareInfoManager::checkFetchwellIgnoreSetting(const std::string& name) {
    const std::lock_guard lock(lock_);
    const Value* ignore = state_->value(name, kIgnoreFetchwellApp);
    if (!ignore || !ignore->boolValue())
        return;
    state_->log("*** Installing [" + name + "] with this application is not permitted.");
    removeSoftwareInformationWithUniqueSoftwareName(name);
}

// Judges one model against one rule in two stages: the region or the RID must be approved, and
// then neither may be on an ignore list. A rule that is no dictionary refuses. It takes no lock
// itself; the caller holds it.
bool FwlSoftwareInfoManager::SIM_IsEnableDownloadWith(const platform::Value* rule,
                                                      const std::string& model) const {
    if (!rule || !rule->isDictionary())
        return false;
    const auto country = ask(state_->environment.countryCode);
    FwlConnectedDevices* devices = state_->devices;
    const std::optional<std::string> rid =
        devices ? devices->ridWithModelName(model) : std::nullopt;
    const auto list = [&](std::string_view key) {
        return stringArray(rule->find(key)).value_or(std::vector<std::string>{});
    };
    const auto matchesAny = [&](const std::vector<std::string>& patterns) {
        // An unknown RID matches no pattern, so it can be approved only by region or by the
        // element for all.
        return rid && std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                   return isMatchingRIDPattern(p, *rid);
               });
    };

    const std::vector<std::string> approveRegions = list(kApproveRegionCodeList);
    const std::vector<std::string> approveRIDs = list(kApproveRIDList);
    // One approval is enough, by country, by RID or for all. When both approve lists are missing,
    // nothing is approved.
    const bool approved = (country && contains(approveRegions, *country)) ||
                          contains(approveRegions, kApproveAll) || matchesAny(approveRIDs) ||
                          contains(approveRIDs, kApproveAll);
    if (!approved)
        return false;
    const std::vector<std::string> ignoreRegions = list(kIgnoreRegionCodeList);
    // Ignoring outranks approval: with all regions approved and CN ignored, a user in CN is
    // refused and one in KR is not. An unknown country cannot be on the list, so it passes here.
    const bool regionAllowed =
        ignoreRegions.empty() || !(country && contains(ignoreRegions, *country));
    const std::vector<std::string> ignoreRIDs = list(kIgnoreRIDList);
    if (ignoreRIDs.empty())
        return regionAllowed;
    // Stricter than for regions: where RIDs are ignored, a device whose RID is unknown is refused,
    // since it cannot be shown to be outside the list.
    if (!rid || matchesAny(ignoreRIDs))
        return false;
    return regionAllowed;
}

void FwlSoftwareInfoManager::checkDeviceIDDownlaodAreaRestriction(const std::string& name) {
    const std::lock_guard lock(lock_);
    const Value* control = state_->value(name, kDeviceIDDownloadAreaControll);
    if (!control || !control->isDictionary())
        return;
    const Dictionary& rules = *control->asDictionary();
    // Starts as refused, so a restricted package that has no recorded model is removed. One model
    // that passes is enough to keep the package.
    bool result = false;
    for (const std::string& model : state_->models(name)) {
        const Value* rule = nullptr;
        for (const auto& [key, value] : rules) {
            for (const std::string_view part :
                 NSStringExtension::componentsSeparatedByCharacter(key, ',')) {
                // A rule key may name several models separated by commas. Each part is compared as
                // it stands and in converted form, so maker names and spaces after a comma do no
                // harm: the key "X100, X200" serves model "X200" through its second part.
                if (part == model || convertModelName(part) == model) {
                    rule = &value;
                    break;
                }
            }
            if (rule)
                break;
        }
        // A model with no rule of its own falls back to the common rule. If there is none either,
        // the model is unrestricted, which settles the whole package.
        if (!rule) {
            const auto common = rules.find(kCommonRule);
            if (common == rules.end()) {
                result = true;
                break;
            }
            rule = &common->second;
        }
        result = SIM_IsEnableDownloadWith(rule, model);
        if (result)
            break;
    }
    if (!result) {
        state_->log("*** Installing [" + name + "] with this RID or this Region is not permitted.");
        removeSoftwareInformationWithUniqueSoftwareName(name);
    }
}

void FwlSoftwareInfoManager::checkPresetSoftwareSetting(const std::string& name) {
    const std::lock_guard lock(lock_);
    const Value* preset = state_->value(name, kPresetSetting);
    // Only the value 1 turns this check on.
    if (!preset || preset->intValue() != 1)
        return;
    // This country comes from the user's locale, unlike the one used for the region rules. An
    // unknown country becomes an empty text and takes the branch for other countries.
    const std::string country = ask(state_->environment.localeCountryCode).value_or("");
    const std::vector<std::string> models = state_->models(name);
    if (country == "JP" || country == "CN" || country == "TW" || country == "KR") {
        bool keep = false;
        FwlConnectedDevices* devices = state_->devices;
        if (!models.empty() && devices) {
            const auto printers = devices->printerModelList().value_or(std::vector<std::string>{});
            // In these four countries the package stays only when a connected printer is one of
            // its models. The printer names are converted because the recorded models are.
            keep = std::any_of(printers.begin(), printers.end(), [&](const std::string& printer) {
                return contains(models, convertModelName(printer));
            });
        }
        // For CN and TW there is one exception: a package offered for this model stays even
        // without a matching printer connected.
        if (!keep && (country == "CN" || country == "TW"))
            keep = contains(models, convertModelName("KAVRO Flatline F21/F210"));
        if (!keep) {
            state_->log("*** Installing [" + name + "] with this model is not permitted.");
            removeSoftwareInformationWithUniqueSoftwareName(name);
        }
        return;
    }
    if (ask(state_->environment.isAmericanTimeZone, false))
        return;
    // Outside those countries and the American time zones, a package goes only if this is its sole
    // model; one that also serves another model stays.
    if (models.size() == 1 && models.front() == convertModelName("KAVRO Graphia 4000GX")) {
        state_->log("*** Installing [" + name +
                    "] with this model(KAVRO Graphia 4000GX) is not permitted.");
        removeSoftwareInformationWithUniqueSoftwareName(name);
    }
}

void FwlSoftwareInfoManager::checkSoftwareInformation() {
    const std::lock_guard lock(lock_);
    if (!state_->mutableArray_UniqueSoftwareName)
        return;
    // A copy, because the removals below change the list while the loop runs. A name removed in an
    // earlier round is still in the copy, and the test for its entry skips it.
    const std::vector<std::string> packages = *state_->mutableArray_UniqueSoftwareName;
    for (const std::string& package : packages) {
        if (!state_->entry(package) || state_->isFirmwareUpdater(package))
            continue;
        const auto path = state_->installedPath(package);
        const auto version = state_->string(package, kVersionKey);
        if (!path || !version)
            continue;
        std::string best = package;
        std::string bestVersion = *version;
        std::vector<std::string> removals;
        const std::vector<std::string> current =
            state_->mutableArray_UniqueSoftwareName.value_or(std::vector<std::string>{});
        // Finds the newest package for one install path. With A 1.0, B 1.2 and C 1.1 on the same
        // path, B beats A and C loses to B, so A and C are removed and B stays.
        for (const std::string& other : current) {
            if (other == package || !state_->entry(other) || state_->isFirmwareUpdater(other))
                continue;
            const auto otherVersion = state_->string(other, kVersionKey);
            if (state_->installedPath(other) != path || !otherVersion)
                continue;
            // On equal versions the later one in the list wins, so exactly one package per path is
            // left even when the versions are the same.
            if (NSStringExtension::compareWithVersionString(bestVersion, *otherVersion) <= 0) {
                removals.push_back(best);
                best = other;
                bestVersion = *otherVersion;
            } else {
                removals.push_back(other);
            }
        }
        // Removed only after the search, so the best one is settled before any entry goes.
        // Firmware updaters never get here, as both loops skip them, so several may share a path.
        for (const std::string& removed : removals) {
            state_->log("*** [" + removed + "] in which the same software exists is deleted.");
            removeSoftwareInformationWithUniqueSoftwareName(removed);
        }
    }
}

// --- removing ---

void FwlSoftwareInfoManager::removeSoftwareInformationWithUniqueSoftwareName(
    const std::string& name) {
    const std::lock_guard lock(lock_);
    // The name must not refer into this list, since std::remove moves elements while it compares
    // with it. The getters return copies, so a name obtained from them is fine. The list may
    // become empty but stays present.
    if (auto& list = state_->mutableArray_UniqueSoftwareName)
        list->erase(std::remove(list->begin(), list->end(), name), list->end());
    // Check box, owner and model records remain. They do not bring the package back, because the
    // flag is read only for listed names and an owner without an entry has no essential list.
    state_->mutableDictionary_SoftwareInfo.erase(name);
}

void FwlSoftwareInfoManager::removeInsufficientSoftwareInformationWithUniqueSoftwareName(
    const std::string& name) {
    const std::lock_guard lock(lock_);
    removeSoftwareInformationWithUniqueSoftwareName(name);
    // Goes further than the plain removal: when the last package is gone, the list becomes absent,
    // so uniqueSoftwareNameList answers with no list instead of an empty one.
    if (state_->mutableArray_UniqueSoftwareName && state_->mutableArray_UniqueSoftwareName->empty())
        state_->mutableArray_UniqueSoftwareName.reset();
}

void FwlSoftwareInfoManager::removeAllSoftwareInformation() {
    const std::lock_guard lock(lock_);
    // Absent, not empty: uniqueSoftwareNameList has no list to give until
    // addFirmwareUpdaterNameList adds a name again.
    state_->mutableArray_UniqueSoftwareName.reset();
    state_->mutableDictionary_SoftwareInfo.clear();
}

// --- reading ---

platform::Dictionary FwlSoftwareInfoManager::softwareInfo() const {
    const std::lock_guard lock(lock_);
    // A copy, so the caller can read it without the lock, and changes to it do not reach the
    // manager.
    return state_->mutableDictionary_SoftwareInfo;
}

std::optional<std::vector<std::string>> FwlSoftwareInfoManager::uniqueSoftwareNameList() const {
    const std::lock_guard lock(lock_);
    return state_->mutableArray_UniqueSoftwareName;
}

std::optional<std::string>
FwlSoftwareInfoManager::uniqueSoftwareNameAtIndex(std::size_t index) const {
    const std::lock_guard lock(lock_);
    const auto& list = state_->mutableArray_UniqueSoftwareName;
    // Covers both a missing list and an index past its end. An index is good only until the next
    // removal or sort.
    if (!list || index >= list->size())
        return std::nullopt;
    return (*list)[index];
}

std::vector<std::string> FwlSoftwareInfoManager::downloadUniqueSoftwareNameList() const {
    const std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const std::string& name :
         state_->mutableArray_UniqueSoftwareName.value_or(std::vector<std::string>{})) {
        // Keeps the order of the offered list, so sorting that list also changes the order of the
        // download.
        if (isInstallOptionFlagWithUniqueSoftwareName(name))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> FwlSoftwareInfoManager::installUniqueSoftwareNameList() const {
    const std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const std::string& name : downloadUniqueSoftwareNameList()) {
        // Of the checked packages, only those with a recorded download path can be installed. One
        // whose download did not record a path is left out without notice.
        if (state_->value(name, kDownloadFilePathKey))
            names.push_back(name);
    }
    return names;
}

std::optional<std::string>
FwlSoftwareInfoManager::versionWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kVersionKey);
}

std::optional<std::string>
FwlSoftwareInfoManager::downloadURLWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const auto address = state_->string(name, kDownloadURLKey);
    // Spaces in the address are replaced before it is handed out, so it can differ from the text
    // stored in the entry.
    return address ? NSURLExtension::replaceSpaceURLWithString(*address) : std::nullopt;
}

std::optional<std::string>
FwlSoftwareInfoManager::sizeWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kSizeKey);
}

std::optional<std::string>
FwlSoftwareInfoManager::informationURLWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const auto address = state_->string(name, kInformationURLKey);
    return address ? NSURLExtension::replaceSpaceURLWithString(*address) : std::nullopt;
}

std::optional<std::string>
FwlSoftwareInfoManager::softwareNameWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kApplicationName);
}

std::optional<std::string>
FwlSoftwareInfoManager::displayNameWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    std::optional<std::string> display = state_->string(name, kDisplayName);
    // The display name of the entry comes first, then the application name without its extension:
    // "Tool.app" shows as "Tool". With neither there is no name, for firmware updaters too.
    if (!display) {
        if (const auto application = state_->string(name, kApplicationName))
            display = withoutExtension(*application);
    }
    // The same updater can be offered for several models, so the model is added to tell them
    // apart: "Tool" with model "X100" becomes "Tool (X100)". An empty model adds no brackets.
    if (display && state_->isFirmwareUpdater(name)) {
        if (const auto model = state_->string(name, kMdlModelName); model && !model->empty())
            *display += " (" + *model + ")";
    }
    return display;
}

std::optional<std::string>
FwlSoftwareInfoManager::installFolderPathWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kInstallFolderPath);
}

std::optional<std::string>
FwlSoftwareInfoManager::installedSoftwarePathWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->installedPath(name);
}

int FwlSoftwareInfoManager::installModeWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const Value* mode = state_->value(name, kSilentInstall);
    // Mode 0 stands for a missing setting as well as for a stored 0, so callers cannot tell the
    // two apart.
    return mode ? mode->intValue() : 0;
}

std::optional<std::string>
FwlSoftwareInfoManager::supportMinimumOSWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kMinimumOS);
}

std::optional<std::string>
FwlSoftwareInfoManager::supportMaximumOSWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kMaximumOS);
}

std::optional<std::string>
FwlSoftwareInfoManager::descriptionWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kApplicationDescription);
}

std::optional<std::vector<std::string>>
FwlSoftwareInfoManager::essentialApplicationNameListWithUniqueSoftwareName(
    const std::string& name) const {
    const std::lock_guard lock(lock_);
    // Absent when the package has no such array, which differs from an array that is empty.
    return stringArray(state_->value(name, kEssentialApplicationNameList));
}

bool FwlSoftwareInfoManager::isShowInstallFolder(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const Value* show = state_->value(name, kShowInstallFolder);
    return show && show->boolValue();
}

bool FwlSoftwareInfoManager::isInstallOnlyUpdate(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const Value* updateOnly = state_->value(name, kInstallUpdateOnly);
    return updateOnly && updateOnly->boolValue();
}

std::optional<std::string>
FwlSoftwareInfoManager::downloadFilePathWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kDownloadFilePathKey);
}

bool FwlSoftwareInfoManager::isFirmwareupdater(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->isFirmwareUpdater(name);
}

std::optional<std::string>
FwlSoftwareInfoManager::mdlWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->string(name, kMdlModelName);
}

std::vector<std::string>
FwlSoftwareInfoManager::modelNameListWithUniqueSoftwareName(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return state_->models(name);
}

// --- check boxes ---

bool FwlSoftwareInfoManager::isInstallOptionFlagWithUniqueSoftwareName(
    const std::string& name) const {
    const std::lock_guard lock(lock_);
    // A flag can outlive its package, so a name that is no longer on offer counts as unchecked
    // whatever was stored.
    if (!state_->isListed(name))
        return false;
    const auto it = state_->mutableDictionary_InstallOption.find(name);
    return it != state_->mutableDictionary_InstallOption.end() && it->second;
}

// Checking a package also checks those it needs. Clearing it ends its ownership and so frees their
// check boxes, but leaves them checked. The name need not be on offer.
void FwlSoftwareInfoManager::setInstallOptionFlag(bool flag, const std::string& name) {
    const std::lock_guard lock(lock_);
    state_->mutableDictionary_InstallOption.insert_or_assign(name, flag);
    auto& owners = state_->mutableArray_EssentialOwnerUniqueSoftwareName;
    if (flag)
        SIM_RegisterEssentialOwner(name);
    else
        owners.erase(std::remove(owners.begin(), owners.end(), name), owners.end());
}

// Adds a checked package to the owners and checks what it needs. If P lists "Tool.app" as
// essential and the offered Q has that application name, Q is checked as well. It takes no lock
// itself; its callers hold it.
void FwlSoftwareInfoManager::SIM_RegisterEssentialOwner(const std::string& name) {
    auto& owners = state_->mutableArray_EssentialOwnerUniqueSoftwareName;
    const auto essentials = stringArray(state_->value(name, kEssentialApplicationNameList));
    // Stops the recursion: two packages that need each other would otherwise check one another
    // without end. For this the owner must be added before the loop below runs.
    if (contains(owners, name) || !essentials || essentials->empty())
        return;
    owners.push_back(name);
    // Packages that the owners need are checked; such a package may own others in turn.
    const std::vector<std::string> offered =
        state_->mutableArray_UniqueSoftwareName.value_or(std::vector<std::string>{});
    for (const std::string& package : offered) {
        // Not enabled means that some owner needs the package. All owners are considered, not just
        // the new one, so a needed package whose box had been cleared is checked again.
        if (!isEnabledInstallOptionFlagWithUniqueSoftwareName(package))
            setInstallOptionFlag(true, package);
    }
}

bool FwlSoftwareInfoManager::isEnabledInstallOptionFlagWithUniqueSoftwareName(
    const std::string& name) const {
    const std::lock_guard lock(lock_);
    const auto application = state_->string(name, kApplicationName);
    // Owners name what they need by application, so a package without an application name cannot
    // be needed and its check box stays free.
    if (!application)
        return true;
    const auto model = state_->string(name, kMdlModelName);
    for (const std::string& owner : state_->mutableArray_EssentialOwnerUniqueSoftwareName) {
        const auto essentials = stringArray(state_->value(owner, kEssentialApplicationNameList));
        if (!essentials || !contains(*essentials, *application))
            continue;
        // A package bound to a model is needed only by owners that serve that model; one without a
        // model is needed by any owner listing its application. False means the check box is
        // fixed.
        if (!model || contains(state_->models(owner), convertModelName(*model)))
            return false;
    }
    return true;
}

// --- installation side ---

std::int32_t
FwlSoftwareInfoManager::necessaryDownloadSoftwareSize(const std::vector<std::string>& names) const {
    const std::lock_guard lock(lock_);
    // Saturated, so that a huge or hostile size never wraps round to a small need.
    std::int64_t total = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    for (const std::string& name : names) {
        const Value* size = state_->value(name, kSizeKey);
        if (!size)
            continue;
        // Each size is clamped before it is doubled, so the sum below stays far inside 64 bits and
        // cannot overflow.
        const std::int64_t megabytes =
            std::clamp<std::int64_t>(size->integerValue(), lowest, limit);
        // Twice the size of each package is counted: sizes 30 and 12 give 60 + 24 = 84. A single
        // size of 2000000000 doubles to 4000000000 and is held at 2147483647. A name given twice
        // counts twice.
        total = std::clamp<std::int64_t>(total + 2 * megabytes, lowest, limit);
    }
    return static_cast<std::int32_t>(total);
}

bool FwlSoftwareInfoManager::isNeedToShowLicenseAgreement() const {
    const std::lock_guard lock(lock_);
    for (const std::string& name : downloadUniqueSoftwareNameList()) {
        const Value* skip = state_->value(name, kDoNotShowFXLicenseAgreement);
        // One checked package without the skip flag is enough to show the agreement. With nothing
        // checked there is nothing to agree to, and the answer is false.
        if (!skip || !skip->boolValue())
            return true;
    }
    return false;
}

bool FwlSoftwareInfoManager::shouldUpdateFetchwell() const {
    const std::lock_guard lock(lock_);
    const Dictionary own = ask(state_->environment.ownInfoDictionary);
    const auto bundleName = own.contains(kOwnBundleNameKey)
                                ? stringOf(&own.find(kOwnBundleNameKey)->second)
                                : std::nullopt;
    std::optional<std::string> latest;
    if (bundleName)
        latest = state_->string(withoutExtension(*bundleName), kVersionKey);
    return SIM_ShouldUpdateSoftware(own, latest);
}

void FwlSoftwareInfoManager::sortSoftwareNameListWithType(int type, bool isAscending) {
    const std::lock_guard lock(lock_);
    // An unknown type leaves the order as it is. This relies on the sort constants forming one
    // unbroken range from kSortInstall to kSortSize.
    if (!state_->mutableArray_UniqueSoftwareName || type < kSortInstall || type > kSortSize)
        return;
    // Every key is read once, before sorting.
    struct Row {
        std::string name;
        bool checked;
        std::string displayName;
        std::string version;
        double size;
    };
    std::vector<Row> rows;
    for (const std::string& name : *state_->mutableArray_UniqueSoftwareName) {
        const Value* size = state_->value(name, kSizeKey);
        // Missing fields become an empty text or 0, so such packages still take part in the sort
        // and are not lost from the list.
        rows.push_back(Row{name, isInstallOptionFlagWithUniqueSoftwareName(name),
                           displayNameWithUniqueSoftwareName(name).value_or(""),
                           state_->string(name, kVersionKey).value_or(""),
                           size ? size->doubleValue() : 0.0});
    }
    const auto compare = [type](const Row& a, const Row& b) -> int {
        switch (type) {
        case kSortInstall:
            // Unchecked packages come first in ascending order, so descending order brings the
            // checked ones to the top.
            return a.checked == b.checked ? 0 : (a.checked ? 1 : -1);
        case kSortName:
            return compareIgnoringCase(a.displayName, b.displayName);
        case kSortVersion:
            return NSStringExtension::compareWithVersionString(a.version, b.version);
        default:
            return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
        }
    };
    // Equal packages keep their present order, so sorting by name and then by install state leaves
    // each group in name order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int order = compare(a, b);
        // Descending tests for greater instead of negating less: two equal rows must both give
        // false, as a strict ordering requires.
        return isAscending ? order < 0 : order > 0;
    });
    std::vector<std::string> sorted;
    for (Row& row : rows)
        sorted.push_back(std::move(row.name));
    if (sorted.size() == state_->mutableArray_UniqueSoftwareName->size())
        state_->mutableArray_UniqueSoftwareName = std::move(sorted);
}

} // namespace navigator
