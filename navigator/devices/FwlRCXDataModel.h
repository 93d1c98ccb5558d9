#pragma once

#include "navigator/devices/FwlRCXParser.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

struct FwlRCXDataModelLoad;

// One printer firmware release as its RCX file describes it: a validated header, and the
// answer to whether its firmware is newer than a printer's version string and may be applied
// to it. A plain value: copies hold the same information.
class FwlRCXDataModel {
public:
    using Sections = FwlRCXParser::Sections;

    // Version-check kinds: file type "8" has fixed format rules, "11" carries its own format.
    static constexpr int kVersionCheckFixedRules = 0;
    static constexpr int kVersionCheckFileFormat = 1;
    static constexpr int kVersionCheckUnknown = 2;

    // Sections and keys of the header.
    static constexpr std::string_view kHeaderSection = "A";
    static constexpr std::string_view kHeaderVersionKey = "1";
    static constexpr std::string_view kFileTypeKey = "2";
    static constexpr std::string_view kMachineList1Key = "12"; // matched with the last 11 chars
    static constexpr std::string_view kMachineList2Key = "16"; // matched with the whole target
    static constexpr std::string_view kUpdatableFromKey = "14";
    static constexpr std::string_view kNotUpdatableFromKey = "15";
    static constexpr std::string_view kFirmwareSection = "D";
    static constexpr std::string_view kFirmwareVersionKey = "3";
    static constexpr std::string_view kVersionFormatKey = "7";

    // A model of the file contents, or none when the file gives no result, its header version
    // is not "2" or "3", or its file type is not "8" or "11".
    static std::optional<FwlRCXDataModel> initWithRCXData(std::string_view data);
    // The same for a file, of which only the header is read.
    static std::optional<FwlRCXDataModel> initWithContentsOfFile(const std::filesystem::path& path);

    // The same with the first rule that failed when there is no model.
    using Loaded = FwlRCXDataModelLoad;
    static Loaded load(std::string_view data);
    static Loaded loadFile(const std::filesystem::path& path);

    // The information as a value (section -> key -> string), for dictionaries that carry the
    // model, and a model made again from such a value under the same validation.
    platform::Value informationValue() const;
    static std::optional<FwlRCXDataModel> initWithInformation(const platform::Value& information);

    // The section dictionary of the header.
    const Sections& information() const { return dictionary_RCXDataInformation_; }
    const Sections& dictionary_RCXDataInformation() const { return dictionary_RCXDataInformation_; }
    // kVersionCheckFixedRules or kVersionCheckFileFormat.
    int int_VersionCheckKind() const { return int_VersionCheckKind_; }

    // The value of a key, absent when the section or the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The firmware version this file carries ("D" "3").
    std::optional<std::string> firmwareVersion() const {
        return value(kFirmwareSection, kFirmwareVersionKey);
    }

    // Firmware versions are short; a longer target is not compared (the answer is 0), which
    // bounds the cost of matching it against a file's patterns.
    static constexpr std::size_t kMaxTargetLength = 256;

    // 1 when this file's firmware is newer than the target version and may be applied to a
    // printer reporting it; 0 or -1 otherwise (callers treat both as not newer).
    int compareVersion(std::string_view target) const;
    // compareVersion with the other file's firmware version; 1 when it has none.
    int compareVersionWithRCXDataModel(const FwlRCXDataModel& other) const;

    struct Comparison {
        int result = 0;
        std::string reason; // which rule decided
    };
    // compareVersion with the rule that decided, for people checking a file.
    Comparison explainCompareVersion(std::string_view target) const;

    // The version format used for the target, absent when there is none.
    std::optional<std::string> versionFormat(std::string_view target) const;

private:
    FwlRCXDataModel() = default;
    static Loaded fromParsed(FwlRCXParser::Result parsed);

    Sections dictionary_RCXDataInformation_;
    int int_VersionCheckKind_ = kVersionCheckUnknown;
};

struct FwlRCXDataModelLoad {
    std::optional<FwlRCXDataModel> model;
    FwlRCXFailure failure = FwlRCXFailure::None; // the first rule that failed
    std::string detail;                          // what was found instead, when known
};

} // namespace navigator
