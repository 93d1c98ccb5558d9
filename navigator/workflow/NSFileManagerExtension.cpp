/*
 * Creates, removes, moves, copies and lists files through std::filesystem, using its error codes
 * instead of exceptions and reducing failures to one fixed error. The operations that change items
 * check what exists before they act and mostly look at the disk again afterwards, so their result
 * reflects the outcome and not just the call. Only folder creation reads its options; the others
 * accept the dictionary and ignore it.
 */
#include "navigator/workflow/NSFileManagerExtension.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fs = std::filesystem;

namespace navigator {

namespace NSFileManagerExtension {

namespace {

// Returns false in every case so that callers can report and leave in one statement. A null error
// pointer is allowed.
bool fail(Error* error) {
    if (error)
        *error = Error{std::string(FME_ErrorDomainName), kErrorCode};
    return false;
}

// Looks at the item itself without following a symbolic link, so a link whose target is gone still
// counts as existing.
bool itemExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool applyAttributes(const fs::path& folder, const platform::Dictionary& attributes) {
    std::error_code ec;
    if (const auto it = attributes.find(kFilePosixPermissions);
        it != attributes.end() && it->second.isInteger()) {
        // The mask keeps the permission, set-ID and sticky bits and drops file type bits: 040755
        // becomes 0755. Setting the mode after creation also means the process's umask does not
        // reduce it.
        fs::permissions(folder, static_cast<fs::perms>(*it->second.asInteger() & 07777), ec);
        if (ec)
            return false;
    }
    // An ID of -1 tells chown to leave that ID alone, so an unknown account or a missing attribute
    // does not affect the other one.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (const auto it = attributes.find(kFileOwnerAccountName);
        it != attributes.end() && it->second.isString()) {
        // The returned record is in storage that a later lookup may overwrite, so only the number
        // is taken, at once.
        if (const passwd* account = getpwnam(it->second.asString()->c_str()))
            uid = account->pw_uid;
    }
    if (const auto it = attributes.find(kFileGroupOwnerAccountName);
        it != attributes.end() && it->second.isString()) {
        if (const group* account = getgrnam(it->second.asString()->c_str()))
            gid = account->gr_gid;
    }
    if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) &&
        chown(folder.c_str(), uid, gid) != 0) {
        // Ownership needs privileges an ordinary account lacks; the folder serves regardless.
    }
    return true;
}

} // namespace

bool createDirectoryAtPath(const fs::path& path, const platform::Dictionary& option, Error* error) {
    const platform::Value* intermediates = nullptr;
    if (const auto it = option.find(kIntermediateDirectoriesKey); it != option.end())
        intermediates = &it->second;
    // A missing option counts as false, so parents are created only on request.
    const bool withParents = intermediates && intermediates->boolValue();
    platform::Dictionary attributes;
    if (const auto it = option.find(kAttributesKey);
        it != option.end() && it->second.isDictionary())
        attributes = *it->second.asDictionary();

    std::vector<fs::path> missing;
    if (withParents) {
        fs::path target = path.lexically_normal();
        if (!target.has_filename() && target.has_relative_path())
            target = target.parent_path(); // "a/b/" is the folder "a/b"
        // Climbs until an existing item, the root or an empty path stops it. If only "a" exists,
        // "a/b/c" collects "a/b/c" and "a/b"; the reversal below puts "a/b" first, since a folder
        // needs its parent.
        for (fs::path p = target; !p.empty() && !itemExists(p); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path())
                break;
        }
        std::reverse(missing.begin(), missing.end());
    } else {
        if (itemExists(path))
            return fail(error);
        missing.push_back(path);
    }
    for (const fs::path& folder : missing) {
        std::error_code ec;
        // create_directory also returns false when the folder is already there, so one that
        // appeared since the check above is a failure. Attributes are applied only to folders
        // created here, not to parents that existed before.
        if (!fs::create_directory(folder, ec) || ec || !applyAttributes(folder, attributes))
            return fail(error);
    }
    std::error_code ec;
    // Needed when parents are allowed and nothing was missing: an ordinary file at the path has
    // passed everything up to here, and only this check rejects it.
    if (!fs::is_directory(path, ec))
        return fail(error);
    return true;
}

bool removeItemAtPath(const fs::path& path, const platform::Dictionary&, Error* error) {
    if (!itemExists(path))
        return fail(error);
    std::error_code ec;
    // A symbolic link is removed itself; its target is left alone.
    fs::remove_all(path, ec);
    if (ec)
        return fail(error);
    return !itemExists(path);
}

bool moveItemAtPath(const fs::path& path, const fs::path& toPath, const platform::Dictionary&,
                    Error* error) {
    // The destination is checked first because a POSIX rename silently replaces an existing file.
    if (!itemExists(path) || itemExists(toPath))
        return fail(error);
    std::error_code ec;
    fs::rename(path, toPath, ec);
    // A rename cannot cross file systems, so the item is copied instead, and the source is deleted
    // only after the whole copy succeeded. Links are copied as links, not as what they point to.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(path, toPath, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(path, ec);
    }
    if (ec)
        return fail(error);
    return itemExists(toPath);
}

bool copyItemAtPath(const fs::path& path, const fs::path& toPath, const platform::Dictionary&,
                    Error* error) {
    if (!itemExists(path) || itemExists(toPath))
        return fail(error);
    std::error_code ec;
    fs::copy(path, toPath, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        return fail(error);
    return itemExists(toPath);
}

std::optional<std::vector<std::string>>
contentsOfDirectoryAtPath(const fs::path& path, const platform::Dictionary&, Error* error) {
    std::error_code ec;
    std::vector<std::string> names;
    // Uses increment with an error code because the ++ operator would throw. An error in opening
    // or advancing ends the loop.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Names gathered before an error are discarded, so the caller does not mistake a partial list
    // for a full one.
    if (ec) {
        fail(error);
        return std::nullopt;
    }
    // Directory iteration has no defined order, so sorting is what makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace NSFileManagerExtension

} // namespace navigator
