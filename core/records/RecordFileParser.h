#pragma once

#include "platform/Value.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// One section of a record file: key → value.
using RecordSection = std::map<std::string, std::string, std::less<>>;
// Sections by name.
using RecordSections = std::map<std::string, RecordSection, std::less<>>;

// Record files larger than this are refused.
constexpr std::size_t kMaxRecordFileSize = 1024 * 1024;

// The file's lines, split at line feeds. Text that is not 7-bit ASCII gives no lines.
std::vector<std::string> decodeRecordFileLines(std::string_view data);

// Sections of the lines: ">Begin<name>" starts a section (replacing one of the same name),
// "key:value" lines fill the current one, everything else is ignored. Lines are trimmed of
// whitespace and line ends first.
RecordSections parseRecordSections(const std::vector<std::string>& lines);

// The section's value for a key, if both exist.
std::optional<std::string> sectionValue(const RecordSections& sections, std::string_view section,
                                        std::string_view key);

// The fields of the registration record that a record file gives, as the client stores
// them: the "Record" section's pieces, "MFGR" = the "MfgrInfo" section's "mfgr" in upper
// case and "FLID" = the "FileInfo" section's "id" (each only when the file has it). Absent
// without a "Record" section. The client adds the user's identifier under "USID".
std::optional<platform::Dictionary> recordFieldsOfSections(const RecordSections& sections);

} // namespace records
