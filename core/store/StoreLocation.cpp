#include "core/store/StoreLocation.h"

namespace store::StoreLocation {

std::optional<std::filesystem::path> supportFolder(const platform::UserFolders& folders) {
    const auto applicationSupport = folders.applicationSupport();
    if (!applicationSupport) {
        return std::nullopt;
    }
    return *applicationSupport / kSupportFolderName;
}

std::optional<std::filesystem::path> storePath(const platform::UserFolders& folders) {
    const auto support = supportFolder(folders);
    if (!support) {
        return std::nullopt;
    }
    return *support / kStoreFileName;
}

} // namespace store::StoreLocation
