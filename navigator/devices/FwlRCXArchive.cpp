/*
 * Unpacks a zip archive held in memory into a work folder and loads an .rcx file from the folder's
 * top level as a data model. dataModelFromArchive sets the order: it stores the bytes, lets
 * checkEntries walk the entries without writing them, and calls unpack only if that walk refused
 * nothing. Both passes open their own reader on the same bytes and put names through
 * normalisedName, so they agree on where an entry lands. Failures come back as a value with a
 * short detail, and nothing here removes what was already written to the folder.
 */
#include "navigator/devices/FwlRCXArchive.h"

#include "navigator/workflow/NSFileManagerExtension.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace navigator {

namespace FwlRCXArchive {

namespace {

// Freeing also closes the handle, so the early returns in both passes need no cleanup of their
// own.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

Reader openReader(std::string_view data) {
    Reader reader(archive_read_new());
    if (!reader)
        return nullptr;
    // Only the zip format is enabled, so data in another archive format is refused. The reader
    // works on the caller's bytes without copying them; they must stay alive as long as it does.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // The minimum turns "not found" into the end of the text. Empty parts are skipped, so
        // "a//b/" gives "a" and "b".
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether target, taken from inside the folder `parents` (components), stays in the folder.
bool staysInside(const std::vector<std::string>& parents, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    // Signed, so that it can fall below zero. From parents a, b the target "../../c" goes 2, 1, 0,
    // 1 and stays inside, while one more ".." reaches -1.
    long depth = static_cast<long>(parents.size());
    for (const std::string& part : components(target)) {
        if (part == "..")
            --depth;
        else if (part != ".")
            ++depth;
        // Tested after each part and not only at the end: from the top level "../x" ends at depth
        // 0 although it left the folder on the way.
        if (depth < 0)
            return false;
    }
    return true;
}

// The entry's path without "." components and trailing slashes, or the reason it is refused.
std::optional<std::string> normalisedName(const char* raw, std::string& reason) {
    if (!raw || !*raw) {
        reason = "an entry without a name";
        return std::nullopt;
    }
    const std::string_view name(raw);
    if (name.front() == '/') {
        reason = "absolute entry " + std::string(name);
        return std::nullopt;
    }
    std::string normal;
    for (const std::string& part : components(name)) {
        // Refused wherever it stands, even in "a/../b", so that later steps can compare names as
        // plain text.
        if (part == "..") {
            reason = "entry climbing out " + std::string(name);
            return std::nullopt;
        }
        if (part == ".")
            continue;
        if (!normal.empty())
            normal += '/';
        normal += part;
    }
    // Names such as "." or "./" come down to nothing; "./a//b/" becomes "a/b".
    if (normal.empty()) {
        reason = "an entry without a name";
        return std::nullopt;
    }
    return normal;
}

Check fail(Failure failure, std::string detail) {
    return Check{failure, std::move(detail)};
}

} // namespace

std::string_view failureText(Failure failure) {
    // Without a default label compilers can warn when a new Failure has no text; the last return
    // serves values outside the enumeration.
    switch (failure) {
    case Failure::None:
        return "none";
    case Failure::NoWorkFolder:
        return "no work folder";
    case Failure::NotAnArchive:
        return "not a zip archive";
    case Failure::UnsafeEntry:
        return "unsafe entry";
    case Failure::TooLarge:
        return "too large";
    case Failure::UnpackFailed:
        return "unpacking failed";
    case Failure::NoRCXFile:
        return "no RCX file";
    case Failure::InvalidRCX:
        return "invalid RCX file";
    }
    return "unknown";
}

std::optional<fs::path> makeWorkFolder(const fs::path& parent) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error || !fs::is_directory(parent, error))
        return std::nullopt;
    std::string pattern = (parent / "XXXXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder for its owner only, so
    // pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

Check checkEntries(std::string_view data) {
    Reader reader = openReader(data);
    if (!reader)
        return fail(Failure::NotAnArchive, "the archive cannot be opened");
    // Normalised names of the symbolic links met so far. unpack writes in the same order, so these
    // are the links that would already exist when a later entry is written.
    std::set<std::string> links;
    std::size_t count = 0;
    std::uint64_t total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning still leaves a usable entry, so only worse results end the walk.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return fail(Failure::NotAnArchive, archive_error_string(reader.get())
                                                   ? archive_error_string(reader.get())
                                                   : "unreadable entry");
        // Counted before the comparison, so exactly kMaxEntries entries still pass.
        if (++count > kMaxEntries)
            return fail(Failure::TooLarge, "more than " + std::to_string(kMaxEntries) + " entries");
        std::string reason;
        const auto name = normalisedName(archive_entry_pathname(entry), reason);
        if (!name)
            return fail(Failure::UnsafeEntry, reason);
        const std::vector<std::string> parts = components(*name);
        // Nothing may be written through a link of the archive itself.
        std::string prefix;
        // Stops before the last part: for "a/b/c" the folders "a" and "a/b" are looked up, but not
        // the entry itself.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? "/" : "") + parts[i];
            if (links.contains(prefix))
                return fail(Failure::UnsafeEntry, "entry inside a link " + *name);
        }
        // A hard link is marked by this field and not by the file type, so the switch below would
        // not single it out.
        if (archive_entry_hardlink(entry))
            return fail(Failure::UnsafeEntry, "hard link " + *name);
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            break;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            // A link's target is resolved from the folder that holds the link, so its own name is
            // left out: "a/b/l" gives a, b.
            const std::vector<std::string> parents(parts.begin(), parts.end() - 1);
            if (!target || !staysInside(parents, target))
                return fail(Failure::UnsafeEntry, "link leading out " + *name);
            links.insert(*name);
            break;
        }
        default:
            return fail(Failure::UnsafeEntry, "special file " + *name);
        }
        // Adds up the sizes the headers state. An entry without one adds nothing here, which is
        // why unpack counts the real bytes again.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            total += static_cast<std::uint64_t>(archive_entry_size(entry));
        if (total > kMaxUnpackedBytes)
            return fail(Failure::TooLarge, "more than the bound unpacked");
        // Moves past the data without storing it; a failure here shows a damaged entry before
        // anything is unpacked.
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
            return fail(Failure::NotAnArchive, "damaged entry " + *name);
    }
    return {};
}

Check unpack(std::string_view data, const fs::path& folder) {
    std::error_code error;
    // Links in the folder's own path would make the writer refuse every entry.
    const fs::path base = fs::canonical(folder, error);
    if (error)
        return fail(Failure::NoWorkFolder, folder.string());
    Reader reader = openReader(data);
    if (!reader)
        return fail(Failure::NotAnArchive, "the archive cannot be opened");
    Writer writer(archive_write_disk_new());
    if (!writer)
        return fail(Failure::UnpackFailed, "no writer");
    // The writer itself also refuses ".." in paths and writing through symbolic links, and it
    // restores file times. Its option against absolute paths cannot be used, because each
    // destination starts with the absolute base.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_TIME);
    std::uint64_t total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return fail(Failure::NotAnArchive, "unreadable entry");
        std::string reason;
        const auto name = normalisedName(archive_entry_pathname(entry), reason);
        if (!name)
            return fail(Failure::UnsafeEntry, reason);
        // normalisedName has already refused absolute names, which would otherwise replace base in
        // this join.
        const std::string destination = (base / *name).string();
        archive_entry_set_pathname(entry, destination.c_str());
        // Stricter than the reading side: even a warning from the writer ends the unpacking.
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail(Failure::UnpackFailed, *name);
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            // Runs over all entries together and is tested before the write, so the block that
            // crosses the bound is not written.
            total += size;
            if (total > kMaxUnpackedBytes)
                return fail(Failure::TooLarge, "more than the bound unpacked");
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return fail(Failure::UnpackFailed, *name);
        }
        // The loop also ends on errors and warnings; only the end-of-data result means that the
        // entry was read whole.
        if (read != ARCHIVE_EOF)
            return fail(Failure::NotAnArchive, "damaged entry " + *name);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail(Failure::UnpackFailed, *name);
    }
    // Closed explicitly, because the writer leaves some work, such as folder times, until then,
    // and the deleter would discard an error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(Failure::UnpackFailed, "closing");
    return {};
}

Result dataModelFromArchive(std::string_view data, const fs::path& workFolder) {
    Result result;
    std::error_code error;
    // The folder must exist already; makeWorkFolder can supply one.
    if (!fs::is_directory(workFolder, error)) {
        result.failure = Failure::NoWorkFolder;
        result.detail = workFolder.string();
        return result;
    }
    const fs::path archivePath = workFolder / kArchiveFileName;
    // A scratch copy in a private folder: written plainly, not atomically.
    std::ofstream out(archivePath, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // Tested once after closing, which covers a failed open, write or final flush.
    if (!out) {
        result.failure = Failure::NoWorkFolder;
        result.detail = archivePath.string();
        return result;
    }
    // Both passes read the bytes in memory, not the copy just stored.
    Check check = checkEntries(data);
    if (check.failure == Failure::None)
        check = unpack(data, workFolder);
    if (check.failure != Failure::None) {
        result.failure = check.failure;
        result.detail = std::move(check.detail);
        return result;
    }
    const auto names = NSFileManagerExtension::contentsOfDirectoryAtPath(workFolder, {});
    if (names) {
        for (const std::string& name : *names) {
            // Hidden names are skipped and the extension must be lower case, so "Foo.RCX" does not
            // count. Subfolders are not searched.
            if (name.starts_with(".") || fs::path(name).extension() != ".rcx")
                continue;
            result.detail = name;
            // The first match in the listing decides: if it cannot be loaded, the result is
            // InvalidRCX and no other file is tried. The detail keeps its name on success too.
            result.model = FwlRCXDataModel::initWithContentsOfFile(workFolder / name);
            if (!result.model)
                result.failure = Failure::InvalidRCX;
            return result;
        }
    }
    // Also reached when the folder cannot be listed.
    result.failure = Failure::NoRCXFile;
    return result;
}

} // namespace FwlRCXArchive

} // namespace navigator
