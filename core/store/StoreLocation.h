#pragma once

#include "platform/UserFolders.h"

#include <filesystem>
#include <optional>

// Where the client's message store lives, for the client, its launcher and the record files:
// the support folder, Application Support + "Vantle", and the store "vantle.xml" in it.
namespace store::StoreLocation {

inline constexpr char kSupportFolderName[] = "Vantle";
inline constexpr char kStoreFileName[] = "vantle.xml";

// Application Support + "Vantle", made or not; absent when the home folder is unknown.
std::optional<std::filesystem::path> supportFolder(const platform::UserFolders& folders);
// The support folder + "vantle.xml"; absent likewise.
std::optional<std::filesystem::path> storePath(const platform::UserFolders& folders);

} // namespace store::StoreLocation
