/*
 * Decides whether the firmware an RCX file describes is newer than a printer's version string and
 * may be applied to it. Bytes, files and stored values each become a set of sections and end in
 * fromParsed, which checks the header version and file type and picks the version-check kind that
 * versionFormat relies on. explainCompareVersion then runs its rules in a fixed order: target
 * length, machine lists, source versions, the file's own version, format, and last the pieces. The
 * first rule that refuses gives 0 and the reason, and the plain compare methods pass on only the
 * number.
 */
#include "navigator/devices/FwlRCXDataModel.h"

#include "navigator/devices/FwlRCXVersionFormat.h"
#include "navigator/devices/FwlRCXWildcard.h"

#include <vector>

namespace navigator {

namespace {

// File type "8": the format follows from the target's length and from whether the file's
// firmware is an FY10 release.
constexpr std::string_view kFY10Pattern = "*0000.FY10";
// Lengths are compared exactly: a target of 12 or 16 characters gets no format under the fixed
// rules.
constexpr std::size_t kLongTargetLength = 17;
constexpr std::size_t kShortTargetLength = 11;
constexpr std::string_view kLongTargetFormat = "$(0,5),$(10,1)+$(11,1)+$(8,2)";
constexpr std::string_view kLongTargetFY10Format = "$(0,6)";
constexpr std::string_view kShortTargetFormat = "$(4,1)+$(5,1)+$(2,2)";

// Machine identifiers are matched against the last 11 characters of the target.
constexpr std::size_t kMachineList1Tail = 11;

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Pieces are ordered as text, not as numbers, so "10" sorts below "9" while "09" sorts below "10".
// The result is reduced to -1, 0 or 1 because std::string::compare promises only a sign, and the
// value is returned to callers as it is.
int comparedPieces(const std::string& left, const std::string& right) {
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Whether any item of a machine-identifier list matches; an empty item matches every target.
bool machineListMatches(std::string_view list, std::string_view target) {
    for (const std::string& item : FwlRCXWildcard::listItems(list)) {
        if (item.empty() || FwlRCXWildcard::matches(item, target)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<FwlRCXDataModel> FwlRCXDataModel::initWithRCXData(std::string_view data) {
    return load(data).model;
}

std::optional<FwlRCXDataModel>
FwlRCXDataModel::initWithContentsOfFile(const std::filesystem::path& path) {
    return loadFile(path).model;
}

FwlRCXDataModel::Loaded FwlRCXDataModel::load(std::string_view data) {
    return fromParsed(FwlRCXParser::parse(data));
}

// The bytes from readHeader go through the same parse as data in memory, so a file and its
// contents are judged by the same rules. A read failure is returned before any parsing.
FwlRCXDataModel::Loaded FwlRCXDataModel::loadFile(const std::filesystem::path& path) {
    FwlRCXParser::Header header = FwlRCXParser::readHeader(path);
    if (header.failure != FwlRCXFailure::None) {
        return {std::nullopt, header.failure, header.reason};
    }
    return load(header.bytes);
}

FwlRCXDataModel::Loaded FwlRCXDataModel::fromParsed(FwlRCXParser::Result parsed) {
    if (!parsed.sections) {
        return {std::nullopt, parsed.failure, std::move(parsed.detail)};
    }
    FwlRCXDataModel model;
    // The sections move into the model before they are checked so that value() can look them up. A
    // refused model is simply dropped and does not reach the caller.
    model.dictionary_RCXDataInformation_ = std::move(*parsed.sections);

    // The header is accepted only with a known header version and file type.
    const auto headerVersion = model.value(kHeaderSection, kHeaderVersionKey);
    // The text must be exactly "2" or "3". Blanks inside the quotes are kept by the parser, so "2
    // " is refused.
    if (!headerVersion || (*headerVersion != "2" && *headerVersion != "3")) {
        return {std::nullopt, FwlRCXFailure::BadHeaderVersion,
                headerVersion ? "it is " + inQuotes(*headerVersion) : "it is missing"};
    }
    const auto fileType = model.value(kHeaderSection, kFileTypeKey);
    // A missing file type is an empty optional, which equals no string, so it falls through both
    // tests to the failure below.
    if (fileType == "8") {
        model.int_VersionCheckKind_ = kVersionCheckFixedRules;
    } else if (fileType == "11") {
        model.int_VersionCheckKind_ = kVersionCheckFileFormat;
    } else {
        return {std::nullopt, FwlRCXFailure::BadFileType,
                fileType ? "it is " + inQuotes(*fileType) : "it is missing"};
    }
    return {std::move(model), FwlRCXFailure::None, {}};
}

// The version-check kind is not written out, because initWithInformation derives it again from the
// file type.
platform::Value FwlRCXDataModel::informationValue() const {
    platform::Dictionary sections;
    for (const auto& [name, keys] : dictionary_RCXDataInformation_) {
        platform::Dictionary values;
        for (const auto& [key, text] : keys) {
            values.emplace(key, platform::Value(text));
        }
        sections.emplace(name, platform::Value(std::move(values)));
    }
    return platform::Value(std::move(sections));
}

std::optional<FwlRCXDataModel>
FwlRCXDataModel::initWithInformation(const platform::Value& information) {
    const platform::Dictionary* sections = information.asDictionary();
    if (sections == nullptr || sections->empty()) {
        return std::nullopt;
    }
    // A parser result is built by hand so that stored information passes the same header checks as
    // a file. Names are taken as stored, without the upper-casing the parser does.
    FwlRCXParser::Result parsed;
    parsed.sections.emplace();
    for (const auto& [name, keys] : *sections) {
        const platform::Dictionary* values = keys.asDictionary();
        // A section that is not a dictionary refuses the whole value, while a key whose value is
        // not a string is only left out, as if the file had not held it.
        if (values == nullptr) {
            return std::nullopt;
        }
        auto& section = (*parsed.sections)[name];
        for (const auto& [key, text] : *values) {
            if (const std::string* string = text.asString()) {
                section.emplace(key, *string);
            }
        }
    }
    return fromParsed(std::move(parsed)).model;
}

std::optional<std::string> FwlRCXDataModel::value(std::string_view section,
                                                  std::string_view key) const {
    // The lookup is exact. The parser stores section and key names in upper case, so names passed
    // here must be upper case too.
    const auto found = dictionary_RCXDataInformation_.find(std::string(section));
    if (found == dictionary_RCXDataInformation_.end()) {
        return std::nullopt;
    }
    const auto entry = found->second.find(std::string(key));
    if (entry == found->second.end()) {
        return std::nullopt;
    }
    return entry->second;
}

int FwlRCXDataModel::compareVersion(std::string_view target) const {
    return explainCompareVersion(target).result;
}

int FwlRCXDataModel::compareVersionWithRCXDataModel(const FwlRCXDataModel& other) const {
    // This file's lists are applied to the other file's version as if a printer had reported it. A
    // missing version gives 1, but one that is present and empty goes on to compareVersion and
    // gives 0.
    const auto otherVersion = other.firmwareVersion();
    return otherVersion ? compareVersion(*otherVersion) : 1;
}

// Under the fixed rules the length comes from the target, but the FY10 test looks at this file's
// own version. A 17-character target always gets one of two formats, an 11-character target gets
// one only when the file is not FY10.
std::optional<std::string> FwlRCXDataModel::versionFormat(std::string_view target) const {
    if (int_VersionCheckKind_ == kVersionCheckFileFormat) {
        return value(kFirmwareSection, kVersionFormatKey);
    }
    // fromParsed sets one of the two known kinds before it returns a model, so this only catches
    // the default kind.
    if (int_VersionCheckKind_ != kVersionCheckFixedRules) {
        return std::nullopt;
    }
    const auto firmware = firmwareVersion();
    const bool isFY10 = firmware && FwlRCXWildcard::matches(kFY10Pattern, *firmware);
    if (target.size() == kLongTargetLength) {
        return std::string(isFY10 ? kLongTargetFY10Format : kLongTargetFormat);
    }
    if (target.size() == kShortTargetLength && !isFY10) {
        return std::string(kShortTargetFormat);
    }
    return std::nullopt;
}

FwlRCXDataModel::Comparison FwlRCXDataModel::explainCompareVersion(std::string_view target) const {
    if (target.empty()) {
        return {0, "the target version is empty"};
    }
    if (target.size() > kMaxTargetLength) {
        return {0, "the target is longer than " + std::to_string(kMaxTargetLength) +
                       " characters, too long for a firmware version"};
    }

    // Machine identifiers: an absent or empty list places no restriction.
    if (const auto list = value(kHeaderSection, kMachineList1Key); list && !list->empty()) {
        // For a 17-character target the tail starts at index 6. A target of 11 characters or fewer
        // is used whole, since the unsigned subtraction would wrap for a shorter one and substr
        // would throw.
        const std::string_view tail = target.size() > kMachineList1Tail
                                          ? target.substr(target.size() - kMachineList1Tail)
                                          : target;
        if (!machineListMatches(*list, tail)) {
            return {0, "the target's last 11 characters " + inQuotes(tail) +
                           " match no machine identifier of [A] 12 " + inQuotes(*list)};
        }
    }
    // This list is checked in addition to [A] 12: when both are filled, the target has to match
    // both.
    if (const auto list = value(kHeaderSection, kMachineList2Key); list && !list->empty()) {
        if (!machineListMatches(*list, target)) {
            return {0, "the target matches no machine identifier of [A] 16 " + inQuotes(*list)};
        }
    }

    // Versions from which the update may be applied; list 15 counts only without list 14.
    if (const auto possible = value(kHeaderSection, kUpdatableFromKey)) {
        // Unlike the machine lists, a list 14 that is present but empty refuses every target, and
        // empty items in it match nothing.
        bool isPossible = false;
        for (const std::string& item : FwlRCXWildcard::listItems(*possible)) {
            if (!item.empty() && FwlRCXWildcard::matches(FwlRCXWildcard::widened(item), target)) {
                isPossible = true;
                break;
            }
        }
        if (!isPossible) {
            return {0, "the target matches no version of [A] 14 " + inQuotes(*possible) +
                           " from which the update is possible"};
        }
    } else if (const auto impossible = value(kHeaderSection, kNotUpdatableFromKey)) {
        // Reached only when key 14 is absent, so even an empty list 14 keeps list 15 from being
        // read.
        for (const std::string& item : FwlRCXWildcard::listItems(*impossible)) {
            if (item.empty()) {
                continue;
            }
            const auto match = FwlRCXWildcard::match(FwlRCXWildcard::widened(item), target);
            // An item that cannot be compiled ends the scan: later items are not tried, and this
            // list does not refuse the target.
            if (match == FwlRCXWildcard::Match::NotCompilable) {
                break;
            }
            if (match == FwlRCXWildcard::Match::Matches) {
                return {0, "the target matches " + inQuotes(item) +
                               " of [A] 15, a version from which the update is not possible"};
            }
        }
    }

    // Checked before the format is chosen, because the FY10 test and the cutting into pieces both
    // work on this version.
    const auto firmware = firmwareVersion();
    if (!firmware || firmware->empty()) {
        return {0, "[D] 3 (the firmware version of the file) is empty or missing"};
    }
    const auto format = versionFormat(target);
    if (!format) {
        if (int_VersionCheckKind_ == kVersionCheckFileFormat) {
            return {0, "[D] 7 (the version format) is missing"};
        }
        // An 11-character target gets here only when the file is an FY10 release, hence the two
        // endings of the message.
        return {0, "file type 8 has no version format for a target of " +
                       std::to_string(target.size()) + " characters" +
                       (target.size() == kShortTargetLength ? " when [D] 3 is an FY10 release"
                                                            : " (only 17 or 11)")};
    }

    // Both versions are cut by the same format, so pieces with the same index belong together.
    // Unequal counts cannot be paired and give 0.
    const std::vector<std::string> own = FwlRCXVersionFormat::piecesOfVersion(*firmware, *format);
    const std::vector<std::string> theirs = FwlRCXVersionFormat::piecesOfVersion(target, *format);
    if (own.empty() || theirs.empty() || own.size() != theirs.size()) {
        return {0, "the version format " + inQuotes(*format) +
                       " does not cut both versions into pieces"};
    }
    // A piece of the file's version greater than the target's decides at once; otherwise the
    // last pair gives the answer.
    for (std::size_t i = 0; i < own.size(); ++i) {
        // A lower piece does not end the loop. With own pieces "A", "3", "10" and target pieces
        // "A", "4", "05", the second pair is passed over and the third gives 1.
        if (comparedPieces(own[i], theirs[i]) > 0) {
            return {1, "piece " + std::to_string(i + 1) + " of [D] 3, " + inQuotes(own[i]) +
                           ", is greater than the target's " + inQuotes(theirs[i])};
        }
    }
    // The loop has already returned for a greater piece, so this is 0 or -1. back() needs the
    // check for empty lists above.
    const int last = comparedPieces(own.back(), theirs.back());
    return {last, last == 0
                      ? "no piece of [D] 3 is greater, and the last pieces are equal (" +
                            inQuotes(own.back()) + ")"
                      : "no piece of [D] 3 is greater, and its last piece " + inQuotes(own.back()) +
                            " is lower than the target's " + inQuotes(theirs.back())};
}

} // namespace navigator
