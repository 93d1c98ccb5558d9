#pragma once

#include <string_view>

namespace navigator {

// Error codes of the server access requests: one numbering shared by every request's domain.
// Each domain is the navigator's prefix followed by a name.
namespace FwlServerAccessErrorCode {

inline constexpr std::string_view kDomainPrefix = "_Fetchwell.";

inline constexpr int kCancelled = 1;
// The worker or the request object could not be created.
inline constexpr int kCannotQueue = 2;
inline constexpr int kNoConnection = 4;
inline constexpr int kBadRequest = 5;
inline constexpr int kNoDownloadAddress = 6;
inline constexpr int kBadResponse = 7;
inline constexpr int kDownloadFailed = 8;
inline constexpr int kZipWithoutInstaller = 9;
inline constexpr int kDiskImageWithoutInstaller = 11;
inline constexpr int kInstallerNotOpened = 12;
inline constexpr int kPackageInstallFailed = 13;
inline constexpr int kTarArchiveUnreadable = 14;
inline constexpr int kTarArchiveNotUnpacked = 15;
inline constexpr int kPlacingFilesFailed = 16;
inline constexpr int kRCXFileUnusable = 17;
inline constexpr int kFirmwareVersionFailed = 18;
inline constexpr int kApplicationNotOpened = 19;

} // namespace FwlServerAccessErrorCode

} // namespace navigator
