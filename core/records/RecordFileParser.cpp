/*
 * Turns the bytes of a record file into named sections and those into the flat fields of a
 * registration record. The text goes through decodeRecordFileLines(), parseRecordSections() and
 * recordFieldsOfSections() in that order, each working on the result of the one before. Unusable
 * input raises no error: it shows as an empty or absent result.
 */
#include "core/records/RecordFileParser.h"

#include "platform/DebugLog.h"

#include <cctype>

namespace records {

namespace {

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmed(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::vector<std::string> decodeRecordFileLines(std::string_view data) {
    for (const char c : data) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return {};
        }
    }
    std::vector<std::string> lines;
    // The rest after the last line feed is a line too: "a\n" gives "a" and "", and empty data
    // gives one empty line.
    while (true) {
        const auto feed = data.find('\n');
        lines.emplace_back(data.substr(0, feed));
        if (feed == std::string_view::npos) {
            break;
        }
        data.remove_prefix(feed + 1);
    }
    return lines;
}

RecordSections parseRecordSections(const std::vector<std::string>& lines) {
    RecordSections sections;
    RecordSection* current = nullptr;
    for (const std::string& raw : lines) {
        const std::string_view line = trim(raw);
        if (line.starts_with(">Begin")) {
            // ">BeginRecord" gives the name "Record".
            const std::string name(line.substr(6));
            auto& section = sections[name];
            section.clear();
            // The pointer stays valid while further sections are added, because a std::map does
            // not move its elements.
            current = &section;
            DebugLog("Added the section %@ to dictionary %@", name, sections.size());
            continue;
        }
        if (line.starts_with(">")) {
            continue;
        }
        // Only the first colon splits: "a:b:c" gives the key "a" and the value "b:c". White space
        // next to the colon is kept.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || current == nullptr) {
            continue;
        }
        // A key that comes again in the section takes the later value.
        current->insert_or_assign(std::string(line.substr(0, colon)),
                                  std::string(line.substr(colon + 1)));
    }
    return sections;
}

std::optional<std::string> sectionValue(const RecordSections& sections, std::string_view section,
                                        std::string_view key) {
    const auto s = sections.find(section);
    if (s == sections.end()) {
        return std::nullopt;
    }
    const auto k = s->second.find(key);
    if (k == s->second.end()) {
        return std::nullopt;
    }
    return k->second;
}

std::optional<platform::Dictionary> recordFieldsOfSections(const RecordSections& sections) {
    const auto record = sections.find("Record");
    if (record == sections.end()) {
        return std::nullopt;
    }
    platform::Dictionary fields;
    for (const auto& [key, value] : record->second) {
        fields.insert_or_assign(key, platform::Value(value));
    }
    // Runs after the copy above, so this value replaces a "MFGR" key from the "Record" section, as
    // "FLID" does below.
    if (auto mfgr = sectionValue(sections, "MfgrInfo", "mfgr")) {
        for (char& c : *mfgr) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        fields.insert_or_assign("MFGR", platform::Value(*mfgr));
    }
    if (auto id = sectionValue(sections, "FileInfo", "id")) {
        fields.insert_or_assign("FLID", platform::Value(*id));
    }
    return fields;
}

} // namespace records
