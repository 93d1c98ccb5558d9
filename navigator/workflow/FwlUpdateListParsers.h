#pragma once

#include "platform/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The update server's lists and information files turned into the maps the catalogue and the
// firmware planner keep. Each list parser answers absent when the body is not usable at all
// (not UTF-8 text; for the RCX file and firmware information lists also an empty map).
namespace FwlUpdateListParsers {

// Software list: unique software name -> entry with "uniqueSoftwareName" and, from its
// ordinary chunk, "version", "downloadURL" and "size" (mebibytes), from its information chunk
// (name + "Info..."), "informationURL". Chunks for one name are merged.
std::optional<platform::Dictionary> parseSoftwareList(std::string_view body);

// Model list: catalogue model name -> entry with "modelName" and "softwareList" (the
// "ScannerDriver" names); a model listed again has the later names appended.
std::optional<platform::Dictionary> parseModelList(std::string_view body);

// RCX file list: model key -> entry with "modelName", "version" (see convertFirmwareVersion),
// "RCXFileURL", "RCXFileSize" and "FirmwareUpdaterName"; chunks lacking one are dropped, a
// later chunk for a model replaces the earlier. The model key comes from the header's name
// through convertKeyModelName.
std::optional<platform::Dictionary>
parseRCXFileList(std::string_view body,
                 const std::function<std::string(std::string_view)>& convertKeyModelName);
// A firmware version without a last part of "FY" and two more characters ("1.2.FY10" gives
// "1.2"); other versions unchanged.
std::string convertFirmwareVersion(std::string_view version);

// Firmware information list: updater name -> entry with "modelName", and "downloadURL" and
// "size" (mebibytes) from its ordinary chunk, "informationURL" and "informationSize" (bytes as
// sent) from its information chunk (name + "FirmwareInfo...").
std::optional<platform::Dictionary> parseFirmwareInformationList(std::string_view body);

// A package's information dictionary ready for the catalogue: "SupportOS" folded into the top
// level, "ApplicationDescription" and a "DisplayName" dictionary replaced by the text of the
// first language of the list they hold; absent when "ApplicationName", "InstallFolderPath",
// "MinimumOS" or "ApplicationDescription" is then missing.
std::optional<platform::Dictionary>
parseSoftwareInformation(const platform::Dictionary& information,
                         const std::vector<std::string>& languages);
// The information file's body (a property list) through parseSoftwareInformation; absent when
// it is not a dictionary or lacks a required key.
std::optional<platform::Dictionary>
parseSoftwareInformationFile(std::string_view body, const std::vector<std::string>& languages);

// The user's languages in order of preference, upper case, language part only ("ja_JP.UTF-8"
// gives "JA"), with "EN" appended unless present: LANGUAGE (a ":" list), then the first of
// LC_ALL, LC_MESSAGES and LANG that is set.
std::vector<std::string> preferredLanguages();
// The same from given texts of those variables.
std::vector<std::string> preferredLanguages(std::optional<std::string_view> languageVariable,
                                            std::optional<std::string_view> locale);

} // namespace FwlUpdateListParsers

} // namespace navigator
