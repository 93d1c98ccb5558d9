// fetchwell-hdiutil: the navigator's stand-in for the disk-image tool, with its arguments.
//
//   fetchwell-hdiutil mount IMAGE        prints "<device>\t<mount point>"
//   fetchwell-hdiutil eject MOUNT-POINT
//
// ISO 9660 and UDF images are mounted read-only through udisks2 (udisksctl loop-setup and
// mount) where it answers; otherwise (no udisks, no session bus, or FETCHWELL_HDIUTIL_NO_UDISKS
// set) the image is unpacked with libarchive into a private folder under the state folder that
// stands for the mount point and is made read-only. Entries that would leave that folder are
// refused. The workspace finds either kind of mount in the mount table.

#include "platform/ChildProcess.h"
#include "platform/MountTable.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

bool isConfined(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = name.find('/', pos);
        if (name.substr(pos, end == std::string_view::npos ? end : end - pos) == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        pos = end + 1;
    }
}

// An owner-only folder of this user that is not a link.
bool ensurePrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && ::chmod(folder.c_str(), 0700) == 0;
}

void setWritable(const fs::path& root, bool writable) {
    std::error_code error;
    const auto apply = [&](const fs::path& path) {
        if (fs::is_symlink(path, error)) {
            return;
        }
        const fs::perms bits =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(path, writable ? fs::perms::owner_write : bits,
                        writable ? fs::perm_options::add : fs::perm_options::remove, error);
    };
    if (writable) {
        apply(root);
    }
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (writable) {
            apply(it->path());
        }
    }
    if (!writable) {
        // Files first, folders after, so the walk can still enter them.
        std::vector<fs::path> paths;
        for (auto it = fs::recursive_directory_iterator(root, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            paths.push_back(it->path());
        }
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            apply(*it);
        }
        apply(root);
    }
}

// A new folder for the image's files under the stand-in volumes folder, which is made
// private first.
std::optional<fs::path> makeMountPoint(const fs::path& image) {
    const fs::path volumes = platform::MountTable::standInVolumesFolder();
    if (!ensurePrivateFolder(volumes.parent_path()) || !ensurePrivateFolder(volumes)) {
        std::cerr << "fetchwell-hdiutil: " << volumes << " is not a private folder\n";
        return std::nullopt;
    }
    std::string pattern = (volumes / (image.stem().string() + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        return std::nullopt;
    }
    return fs::path(pattern);
}

// Copies the data of the entry just read to the one just written.
bool copyEntryData(archive* reader, archive* writer) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int data = ARCHIVE_OK;
    while ((data = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            data = ARCHIVE_FATAL;
            break;
        }
    }
    return data == ARCHIVE_EOF && archive_write_finish_entry(writer) >= ARCHIVE_WARN;
}

// Writes one entry below the mount point; an entry whose name or link target leaves the image
// is refused.
bool extractEntry(archive* reader, archive* writer, archive_entry* entry,
                  const fs::path& mountPoint) {
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    const char* link = archive_entry_symlink(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (!isConfined(name) || (link && !isConfined(link)) || (hardlink && !isConfined(hardlink))) {
        std::cerr << "fetchwell-hdiutil: refused entry " << name << "\n";
        return false;
    }
    archive_entry_set_pathname(entry, (mountPoint / name).c_str());
    if (hardlink) {
        archive_entry_set_hardlink(entry, (mountPoint / hardlink).c_str());
    }
    if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
        std::cerr << "fetchwell-hdiutil: " << name << ": "
                  << (archive_error_string(writer) ? archive_error_string(writer) : "") << "\n";
        return false;
    }
    return copyEntryData(reader, writer);
}

// Every entry of the ISO 9660 image, written below the mount point.
bool extractImage(const fs::path& image, const fs::path& mountPoint) {
    archive* reader = archive_read_new();
    archive_read_support_format_iso9660(reader);
    archive* writer = archive_write_disk_new();
    // Names are checked above and written below the mount point, so they are absolute here.
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                               ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM);
    bool ok = archive_read_open_filename(reader, image.c_str(), 64 * 1024) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    while (ok) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        ok = status >= ARCHIVE_WARN && extractEntry(reader, writer, entry, mountPoint);
    }
    if (!ok && archive_error_string(reader)) {
        std::cerr << "fetchwell-hdiutil: " << archive_error_string(reader) << "\n";
    }
    archive_read_free(reader);
    archive_write_free(writer);
    return ok;
}

std::optional<fs::path> unpack(const fs::path& image) {
    const auto mountPoint = makeMountPoint(image);
    if (!mountPoint) {
        return std::nullopt;
    }
    if (!extractImage(image, *mountPoint)) {
        std::error_code error;
        setWritable(*mountPoint, true);
        fs::remove_all(*mountPoint, error);
        return std::nullopt;
    }
    setWritable(*mountPoint, false);
    return mountPoint;
}

bool udisksWanted() {
    const char* off = std::getenv("FETCHWELL_HDIUTIL_NO_UDISKS");
    return !(off && *off);
}

std::optional<std::string> captured(const std::vector<std::string>& arguments) {
    const std::optional<fs::path> udisksctl = platform::findExecutable("udisksctl");
    if (!udisksctl) {
        return std::nullopt;
    }
    platform::ChildProcessLauncher launcher;
    platform::ProcessOptions options;
    options.standardOutput = platform::ChildStream::Capture;
    const platform::ProcessResult result = launcher.run(*udisksctl, arguments, options);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    return result.standardOutput;
}

std::optional<std::pair<std::string, std::string>> mountWithUdisks(const fs::path& image) {
    const std::optional<std::string> mapped =
        captured({"loop-setup", "--read-only", "--no-user-interaction", "--file", image.string()});
    std::smatch match;
    if (!mapped || !std::regex_search(*mapped, match, std::regex("as (/dev/loop[0-9]+)"))) {
        return std::nullopt;
    }
    const std::string device = match[1];
    const std::optional<std::string> mounted =
        captured({"mount", "--no-user-interaction", "--options", "ro", "--block-device", device});
    if (!mounted || !std::regex_search(*mounted, match, std::regex(" at (/.*?)\\.?\\s*$"))) {
        captured({"loop-delete", "--no-user-interaction", "--block-device", device});
        return std::nullopt;
    }
    return std::make_pair(device, std::string(match[1]));
}

int mount(const fs::path& image) {
    std::error_code error;
    if (!fs::is_regular_file(image, error)) {
        std::cerr << "fetchwell-hdiutil: no image at " << image << "\n";
        return 1;
    }
    if (udisksWanted()) {
        if (const auto mounted = mountWithUdisks(image)) {
            std::cout << mounted->first << "\t" << mounted->second << "\n";
            return 0;
        }
    }
    if (const std::optional<fs::path> mountPoint = unpack(image)) {
        std::cout << "stand-in\t" << mountPoint->string() << "\n";
        return 0;
    }
    return 1;
}

int eject(const fs::path& mountPoint) {
    std::error_code error;
    const fs::path volumes = platform::MountTable::standInVolumesFolder();
    if (mountPoint.parent_path() == volumes && fs::is_directory(mountPoint, error) &&
        !fs::is_symlink(mountPoint, error)) {
        setWritable(mountPoint, true);
        fs::remove_all(mountPoint, error);
        return error ? 1 : 0;
    }
    const std::optional<std::string> device =
        platform::MountTable::sourceOfMountPoint(mountPoint.string());
    if (!device || device->rfind("/dev/loop", 0) != 0) {
        std::cerr << "fetchwell-hdiutil: " << mountPoint << " is no mounted image\n";
        return 1;
    }
    if (!captured({"unmount", "--no-user-interaction", "--block-device", *device})) {
        return 1;
    }
    captured({"loop-delete", "--no-user-interaction", "--block-device", *device});
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "mount") {
        return mount(argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "eject") {
        return eject(argv[2]);
    }
    std::cerr << "usage: fetchwell-hdiutil mount IMAGE | eject MOUNT-POINT\n";
    return 2;
}
