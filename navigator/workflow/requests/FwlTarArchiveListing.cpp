/*
 * Walks through the headers of a tar archive with libarchive and stops at the first entry that
 * gives a reason for refusal. The text of that reason is the result, so an absent value means that
 * the walk reached the end and found at least one entry. No file data is unpacked on the way.
 */
#include "navigator/workflow/requests/FwlTarArchiveListing.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string_view>

namespace navigator {

namespace {

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// Compares whole components, so "a..b" passes while "a/.." is caught: the first round looks at
// "a", the second starts at 2 and finds "..".
bool escapes(std::string_view name) {
    if (name.starts_with('/')) {
        return true;
    }
    std::size_t start = 0;
    // The bound includes size() so that an empty last piece, as after "a/", ends the loop
    // normally; substr accepts a start equal to the size.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::string> FwlTarArchiveRefusal(const std::filesystem::path& archivePath) {
    std::unique_ptr<::archive, ArchiveCloser> reader(archive_read_new());
    if (!reader) {
        return "no archive reader";
    }
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return std::string("cannot be read: ") + archive_error_string(reader.get());
    }
    archive_entry* entry = nullptr;
    std::size_t count = 0;
    for (;;) {
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) {
            break;
        }
        // ARCHIVE_WARN still delivers a usable entry, so the listing goes on; other codes end it
        // with a refusal.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            const char* why = archive_error_string(reader.get());
            return std::string("cannot be listed: ") + (why ? why : "broken entry");
        }
        ++count;
        const char* name = archive_entry_pathname(entry);
        if (!name || *name == '\0') {
            return "an entry without a name";
        }
        if (escapes(name)) {
            return std::string("an entry leaves the root: ") + name;
        }
        // A hard link's target is a path within the archive's own tree, so it is held to the same
        // rule as an entry name.
        if (const char* link = archive_entry_hardlink(entry); link && escapes(link)) {
            return std::string("a hard link leaves the root: ") + name + " -> " + link;
        }
        archive_read_data_skip(reader.get());
    }
    // An archive that opens but holds no entry is refused too, instead of passing as an unpack
    // with nothing to do.
    if (count == 0) {
        return "no entries";
    }
    return std::nullopt;
}

} // namespace navigator
