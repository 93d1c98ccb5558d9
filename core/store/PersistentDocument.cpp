#include "core/store/PersistentDocument.h"

#include "core/store/StoreFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace store {

PersistentDocument::PersistentDocument(const ManagedObjectModel& model) : context_(model) {}

std::optional<StoreError> PersistentDocument::readFromURL(const std::filesystem::path& path) {
    auto error = StoreFile::load(path, context_);
    context_.clearChanges();
    return error;
}

std::optional<StoreError> PersistentDocument::saveToURL(const std::filesystem::path& path) {
    auto error = StoreFile::save(context_, path);
    if (!error) {
        context_.clearChanges();
    }
    return error;
}

namespace {

// rename() that fails instead of replacing an existing target.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link cannot replace a file either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

} // namespace

std::optional<std::filesystem::path> setAsideUnreadableFile(const std::filesystem::path& path) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path.string() + ".unreadable-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path target =
            attempt == 0 ? std::filesystem::path(base)
                         : std::filesystem::path(base + "-" + std::to_string(attempt));
        if (renameNoReplace(path, target)) {
            return target;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace store
