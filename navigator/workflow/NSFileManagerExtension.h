#pragma once

#include "navigator/workflow/FwlError.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The one error domain of the file operations below.
inline constexpr std::string_view FME_ErrorDomainName = "com.quillmark.FileManagerExtension";

// File operations with an options dictionary. Every failure is reported as the same error
// (FME_ErrorDomainName, code 4) through the optional error out, which is set only on failure.
namespace NSFileManagerExtension {

using Error = FwlError;

inline constexpr int kErrorCode = 4;
// Options keys: a dictionary of attributes for each folder created, and whether missing
// parent folders are created as well.
inline constexpr std::string_view kAttributesKey = "attributes";
inline constexpr std::string_view kIntermediateDirectoriesKey = "intermediate directories";
// Attributes understood: permissions (integer), owner and group account names (applied where
// the accounts exist and the process may change ownership).
inline constexpr std::string_view kFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr std::string_view kFileOwnerAccountName = "NSFileOwnerAccountName";
inline constexpr std::string_view kFileGroupOwnerAccountName = "NSFileGroupOwnerAccountName";

// Creates the folder (and with "intermediate directories" its missing parents), each with
// the options' attributes. True when the folder exists afterwards; an existing item at the
// path is an error unless parents are created too.
bool createDirectoryAtPath(const std::filesystem::path& path, const platform::Dictionary& option,
                           Error* error = nullptr);

// Removes a file or a folder with its contents. True when nothing exists there afterwards;
// false without an error when the item survives.
bool removeItemAtPath(const std::filesystem::path& path, const platform::Dictionary& option,
                      Error* error = nullptr);

// Moves an item (across volumes by copying); an existing destination is an error.
bool moveItemAtPath(const std::filesystem::path& path, const std::filesystem::path& toPath,
                    const platform::Dictionary& option, Error* error = nullptr);

// Copies an item, folders with their contents; an existing destination is an error.
bool copyItemAtPath(const std::filesystem::path& path, const std::filesystem::path& toPath,
                    const platform::Dictionary& option, Error* error = nullptr);

// The names of the folder's entries (not deeper), sorted; absent on an error.
std::optional<std::vector<std::string>>
contentsOfDirectoryAtPath(const std::filesystem::path& path, const platform::Dictionary& option,
                          Error* error = nullptr);

} // namespace NSFileManagerExtension

} // namespace navigator
