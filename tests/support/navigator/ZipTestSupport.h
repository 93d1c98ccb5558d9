/*
 * Turns a list of entries into the bytes of a zip without touching the disk. Small makers each
 * fill one Entry, and zip() hands them in list order to a libarchive writer whose callback appends
 * the output to the returned string. Names and link targets are passed on unchecked, and a
 * repeated name is not merged.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

// Zip archives built in memory, hostile ones included: any entry name, links to anywhere.
namespace ziptest {

struct Entry {
    enum class Kind { File, Folder, Link };
    std::string name;
    std::string contents; // a file's bytes, or a link's target
    Kind kind = Kind::File;
};

inline Entry file(std::string name, std::string contents) {
    return Entry{std::move(name), std::move(contents), Entry::Kind::File};
}
inline Entry folder(std::string name) {
    return Entry{std::move(name), {}, Entry::Kind::Folder};
}
inline Entry symlinkEntry(std::string name, std::string target) {
    return Entry{std::move(name), std::move(target), Entry::Kind::Link};
}

inline std::string zip(const std::vector<Entry>& entries) {
    std::string bytes;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open(
        writer, &bytes, nullptr,
        [](archive*, void* out, const void* buffer, size_t length) -> la_ssize_t {
            // The full length is returned because libarchive takes a smaller count as a partial
            // write.
            static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        switch (item.kind) {
        case Entry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // Set before the header is written, since the writer accepts no more data for the
            // entry than this size.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
            break;
        case Entry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::Kind::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.contents.c_str());
            break;
        }
        archive_write_header(writer, entry);
        // A link's contents already went into the header as its target, and a folder's are
        // ignored.
        if (item.kind == Entry::Kind::File)
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory through the callback, so the bytes are complete
    // only from here on.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

} // namespace ziptest
