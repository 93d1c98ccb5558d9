/*
 * Turns list text and property lists into dictionaries. The four list parsers share one path:
 * FwlListTextParser splits the body into chunks for the current architecture, and a callback folds
 * each chunk into one map. The software and firmware lists choose their values through tables of
 * key lines, while the model and RCX lists pick them by hand. Information dictionaries take a
 * separate route, in which nested system data is flattened first, then texts are reduced to one
 * language, and required keys are checked last. Nothing is kept between calls.
 */
#include "navigator/workflow/FwlUpdateListParsers.h"

#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "navigator/workflow/FwlListTextParser.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/NSStringExtension.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <span>

namespace navigator {

namespace FwlUpdateListParsers {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Chunk = FwlListTextParser::Chunk;

// Finds or creates the nested dictionary for a name, so a second chunk for that name adds to the
// first one's entry. A value of another type, including a freshly made one, is replaced by an
// empty dictionary, which is what makes the dereference on return valid.
Dictionary& entryFor(Dictionary& map, const std::string& name) {
    Value& entry = map[name];
    if (!entry.isDictionary())
        entry = Dictionary{};
    return *entry.asDictionary();
}

// A name of the form <name><marker>... is an information chunk for <name>.
bool splitInformationName(std::string& name, std::string_view marker) {
    // The cut is at the first occurrence of the marker and drops everything after it: with "Info",
    // both "ScanKitInfo" and "ScanKitInfoJA" become "ScanKit". The caller's string changes only
    // when the marker is found.
    const auto at = name.find(marker);
    if (at == std::string::npos)
        return false;
    name.erase(at);
    return true;
}

// The map the list's chunks give, each added to it by addChunk(map, chunk) in body order;
// absent when the body is not list text.
template <typename AddChunk>
std::optional<Dictionary> parseChunks(std::string_view body, AddChunk addChunk) {
    const auto chunks = FwlListTextParser::parse(body, FwlEnvironmentUtility::architecture());
    // Unusable text ends here, whereas a readable list without chunks goes on to give an empty
    // map. Callers that treat both alike wrap the result in nonEmpty.
    if (!chunks)
        return std::nullopt;
    Dictionary map;
    for (const Chunk& chunk : *chunks)
        addChunk(map, chunk);
    return map;
}

// The map, absent when it is empty.
std::optional<Dictionary> nonEmpty(std::optional<Dictionary> map) {
    if (map && map->empty())
        return std::nullopt;
    return map;
}

// A key line of a chunk kept in its entry under entryKey; a byte count in mebibytes when asked.
struct EntryKey {
    std::string_view listKey;
    std::string_view entryKey;
    // Left false, the value goes into the entry just as the list sent it.
    bool mebibytes = false;
};

// The entries of a list that gives a name an ordinary chunk <name> and an information chunk
// <name><marker>...: each entry holds its name under nameKey and the key lines its chunks'
// table names; other lines are left out.
std::optional<Dictionary> parseNamedEntries(std::string_view body, std::string_view marker,
                                            std::string_view nameKey,
                                            std::span<const EntryKey> ordinaryKeys,
                                            std::span<const EntryKey> informationKeys) {
    return parseChunks(body, [&](Dictionary& map, const Chunk& chunk) {
        // A copy, because splitting shortens the name in place and the chunk is const.
        std::string name = chunk.name;
        // This must come before the entry is looked up: only the shortened name brings the
        // ordinary and the information chunk together in one entry.
        const bool information = splitInformationName(name, marker);
        Dictionary& entry = entryFor(map, name);
        // Written for each chunk, even one with no kept key lines, so an entry has at least its
        // name.
        entry.insert_or_assign(std::string(nameKey), name);
        // The same list key has a different meaning in the two kinds of chunk, so the table is
        // chosen per chunk rather than per list.
        const std::span<const EntryKey> keys = information ? informationKeys : ordinaryKeys;
        for (const auto& [key, value] : chunk.values) {
            // Bound by name: clang before 16 cannot capture a structured binding.
            const auto kept =
                std::find_if(keys.begin(), keys.end(),
                             [&lineKey = key](const EntryKey& k) { return k.listKey == lineKey; });
            if (kept != keys.end()) {
                // A later chunk of the same kind overwrites the values it repeats; values it does
                // not mention stay from the earlier one.
                entry.insert_or_assign(std::string(kept->entryKey),
                                       kept->mebibytes ? FwlListTextParser::sizeInMebibytes(value)
                                                       : value);
            }
        }
    });
}

// The key lines kept from the ordinary and the information chunks of each list.
constexpr std::array<EntryKey, 3> kSoftwareKeys{{
    {"DriverVersion", FwlSoftwareInfoManager::kVersionKey},
    {"DriverLocation", FwlSoftwareInfoManager::kDownloadURLKey},
    {"DriverSize", FwlSoftwareInfoManager::kSizeKey, true},
}};
// DriverLocation is also in the ordinary table, but goes to another entry key here, so the two
// addresses do not overwrite each other in the merged entry.
constexpr std::array<EntryKey, 1> kSoftwareInformationKeys{{
    {"DriverLocation", FwlSoftwareInfoManager::kInformationURLKey},
}};
constexpr std::array<EntryKey, 2> kFirmwareKeys{{
    {"DriverLocation", "downloadURL"},
    {"DriverSize", "size", true},
}};
constexpr std::array<EntryKey, 2> kFirmwareInformationKeys{{
    {"DriverLocation", "informationURL"},
    {"DriverSize", "informationSize"},
}};

// The text of the first listed language that the dictionary of texts holds.
std::optional<Value> localised(const Dictionary& texts, const std::vector<std::string>& languages) {
    // The order of the languages decides, not the order of the texts: JA, EN against texts for EN
    // and FR gives the EN text.
    for (const std::string& language : languages) {
        if (const auto it = texts.find(language); it != texts.end())
            return it->second;
    }
    return std::nullopt;
}

// Replaces the dictionary of texts under key, in place, by a single text. If it holds none of the
// languages the key is removed, so callers can test for the key alone afterwards. A value that is
// not a dictionary survives only with plainTextStays.
void localise(Dictionary& information, std::string_view key,
              const std::vector<std::string>& languages, bool plainTextStays) {
    const auto it = information.find(key);
    if (it == information.end())
        return;
    const Dictionary* texts = it->second.asDictionary();
    if (!texts) {
        if (!plainTextStays)
            information.erase(it);
        return;
    }
    // The chosen text is a copy of its own. That matters because the assignment overwrites the
    // very dictionary that texts points into.
    if (auto text = localised(*texts, languages))
        it->second = std::move(*text);
    else
        information.erase(it);
}

// Cuts at the first separator and raises the rest to upper case: "pt-BR" gives "PT", and "de"
// without a separator gives "DE". The cast to unsigned char is needed because toupper is undefined
// for negative character values.
std::string upperLanguagePart(std::string_view text) {
    text = text.substr(0, text.find_first_of("_.@-"));
    std::string language(text);
    for (char& c : language)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return language;
}

} // namespace

std::optional<platform::Dictionary> parseSoftwareList(std::string_view body) {
    // The result does not pass through nonEmpty, so a readable list that names no software is an
    // empty map, not a failure.
    return parseNamedEntries(body, "Info", FwlSoftwareInfoManager::kUniqueSoftwareNameKey,
                             kSoftwareKeys, kSoftwareInformationKeys);
}

std::optional<platform::Dictionary> parseModelList(std::string_view body) {
    return parseChunks(body, [](Dictionary& map, const Chunk& chunk) {
        const auto drivers = chunk.value("ScannerDriver");
        // Leaving before entryFor means a chunk without drivers creates no entry for its model.
        if (!drivers)
            return;
        Array names;
        for (const std::string_view name :
             NSStringExtension::componentsSeparatedByCharacter(*drivers, ';'))
            names.emplace_back(name);
        // The converted name serves as key and as field, so listed names that convert to the same
        // model share one entry.
        const std::string model = FwlSoftwareInfoManager::convertModelName(chunk.name);
        Dictionary& entry = entryFor(map, model);
        entry.insert_or_assign("modelName", model);
        Value& list = entry["softwareList"];
        // Only a model's first chunk gets a new array. Later names are appended without removing
        // duplicates: "A;B" followed by "B;C" gives A, B, B, C.
        if (!list.isArray())
            list = Array{};
        list.asArray()->insert(list.asArray()->end(), names.begin(), names.end());
    });
}

std::string convertFirmwareVersion(std::string_view version) {
    const auto dot = version.rfind('.');
    // No dot, or nothing after the last one, means there is no last part to judge.
    if (dot == std::string_view::npos || dot + 1 == version.size())
        return std::string(version);
    const std::string_view last = version.substr(dot + 1);
    // Only the last part counts, and it must have exactly four characters: "1.2.FY1" and
    // "1.FY10.2" both stay whole.
    if (last.size() == 4 && last.starts_with("FY"))
        return std::string(version.substr(0, dot));
    return std::string(version);
}

std::optional<platform::Dictionary>
parseRCXFileList(std::string_view body,
                 const std::function<std::string(std::string_view)>& convertKeyModelName) {
    // With nonEmpty around it, a readable list whose chunks were all dropped also gives absent.
    return nonEmpty(parseChunks(body, [&](Dictionary& map, const Chunk& chunk) {
        const auto version = chunk.value("DriverVersion");
        const auto location = chunk.value("DriverLocation");
        const auto size = chunk.value("DriverSize");
        const auto updater = chunk.value("ScannerDriver");
        // Checked before the map is touched, so an incomplete chunk cannot displace a complete one
        // already stored for the model.
        if (!version || !location || !size || !updater)
            return;
        // An empty function is allowed and keeps the header's name as the key.
        const std::string model =
            convertKeyModelName ? convertKeyModelName(chunk.name) : chunk.name;
        map.insert_or_assign(model, Dictionary{{"modelName", model},
                                               {"version", convertFirmwareVersion(*version)},
                                               {"RCXFileURL", *location},
                                               {"RCXFileSize", *size},
                                               {"FirmwareUpdaterName", *updater}});
    }));
}

std::optional<platform::Dictionary> parseFirmwareInformationList(std::string_view body) {
    // The marker is longer than the software list's, so a name that merely contains "Info" still
    // counts as an ordinary chunk here.
    return nonEmpty(parseNamedEntries(body, "FirmwareInfo", "modelName", kFirmwareKeys,
                                      kFirmwareInformationKeys));
}

std::optional<platform::Dictionary>
parseSoftwareInformation(const platform::Dictionary& information,
                         const std::vector<std::string>& languages) {
    Dictionary parsed = information;
    if (const auto it = parsed.find("SupportOS"); it != parsed.end() && it->second.isDictionary()) {
        // Copied out before the erase, which destroys the dictionary that the iterator refers to.
        const Dictionary supported = *it->second.asDictionary();
        parsed.erase(it);
        // Values from SupportOS win over top-level ones: a MinimumOS in both places ends up as the
        // one from SupportOS.
        for (const auto& [key, value] : supported)
            parsed.insert_or_assign(key, value);
    }
    // A description that is not a dictionary of texts is not one the list can show.
    localise(parsed, "ApplicationDescription", languages, false);
    // A plain DisplayName is kept as it is. Losing this key does not reject the package, since it
    // is not among the required ones below.
    localise(parsed, "DisplayName", languages, true);
    // Must follow the localising step: a description with no text in a wanted language has been
    // erased by then, and so makes the whole result absent.
    for (const std::string_view key :
         {"ApplicationName", "InstallFolderPath", "MinimumOS", "ApplicationDescription"}) {
        if (!parsed.contains(key))
            return std::nullopt;
    }
    return parsed;
}

std::optional<platform::Dictionary>
parseSoftwareInformationFile(std::string_view body, const std::vector<std::string>& languages) {
    const auto plist = platform::PropertyList::parse(body);
    if (!plist || !plist->isDictionary())
        return std::nullopt;
    return parseSoftwareInformation(*plist->asDictionary(), languages);
}

std::vector<std::string> preferredLanguages(std::optional<std::string_view> languageVariable,
                                            std::optional<std::string_view> locale) {
    std::vector<std::string> languages;
    // Keeps the first mention of each language. "C" and "POSIX" name no language and are skipped,
    // as is "C.UTF-8", which is reduced to "C" first.
    const auto add = [&](std::string_view text) {
        const std::string language = upperLanguagePart(text);
        if (!language.empty() && language != "C" && language != "POSIX" &&
            std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    // The variable's languages go in before the locale's, so they rank higher: "de:ja_JP" with
    // locale "fr_FR.UTF-8" gives DE, JA, FR, EN.
    if (languageVariable) {
        for (const std::string_view text :
             NSStringExtension::componentsSeparatedByCharacter(*languageVariable, ':'))
            add(text);
    }
    if (locale)
        add(*locale);
    // EN keeps the place the user gave it: "en:fr" gives EN, FR, with nothing appended.
    if (std::find(languages.begin(), languages.end(), "EN") == languages.end())
        languages.emplace_back("EN");
    return languages;
}

std::vector<std::string> preferredLanguages() {
    const auto variable = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        // A variable set to empty text counts as unset, so the search below moves on to the next
        // name.
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return std::string_view(value);
    };
    std::optional<std::string_view> locale;
    // The first variable that is set ends the search, even if its value names no language:
    // LC_ALL=C hides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if ((locale = variable(name)))
            break;
    }
    return preferredLanguages(variable("LANGUAGE"), locale);
}

} // namespace FwlUpdateListParsers

} // namespace navigator
