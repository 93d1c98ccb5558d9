#include "tools/fetchwell-privileged/PrivilegedRequestRules.h"

#include "navigator/workflow/FwlServerAccessAgent.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

// --- where the install steps reach ---

enum class PlaceKind {
    // Only what lies below the folder: the sources of moves, packages and archives.
    kDownloads,
    // The folder itself (an install folder that is created or moved into) and what lies below it
    // (what is installed there, removed, or has its modes and owner set).
    kInstallTree,
    // The folder itself, only as the topmost folder of a new tree that is opened up and handed to
    // the administrators after it was created.
    kTreeParent,
};

struct Place {
    std::string_view path; // absolute, as seen from the system root
    PlaceKind kind;
};

constexpr std::array<Place, 7> kPlaces{{
    // The navigator's download folder: downloads, unpacked zip archives, and the installers and
    // firmware files copied out of disk images. Every move, package and tar archive comes from
    // below it.
    {navigator::FwlServerAccessAgent::kDownloadFolderPath, PlaceKind::kDownloads},
    // The maker's application folders ("/Applications/Kavro", "/Applications/Kavro/Utilities")
    // and the firmware updaters' model folders ("/Applications/Kavro Software/Kavro Firmware
    // Updater/MODEL"): the install folders of moved applications and firmware updaters.
    {"/Applications", PlaceKind::kInstallTree},
    // Install folders of printer drivers and their support files.
    {"/Library/Printers", PlaceKind::kInstallTree},
    // Install folders of scanner drivers (image-capture devices, TWAIN data sources).
    {"/Library/Image Capture", PlaceKind::kInstallTree},
    // Install folders of colour profiles.
    {"/Library/ColorSync/Profiles", PlaceKind::kInstallTree},
    // Where "/Library" does not exist (any Linux system), creating one of the install folders
    // above makes one of these the topmost new folder, opened up and handed over afterwards.
    {"/Library", PlaceKind::kTreeParent},
    {"/Library/ColorSync", PlaceKind::kTreeParent},
}};

// --- the forms of the requests ---

enum class Arg {
    kLiteral,       // exactly the rule's text
    kOwner,         // the administrators' owner
    kRoot,          // the system root itself
    kSource,        // below the download folder
    kInstallFolder, // an install tree, or a folder below it
    kInstalledItem, // strictly below an install tree
    kNewTreeTop,    // an install tree or below it, or a tree parent itself
};

struct ArgRule {
    Arg kind;
    std::string_view literal;
    // The tool acts on what a symbolic link at the path itself points to. A link on the way to
    // the path is refused for every tool.
    bool followsLink;
};

constexpr ArgRule literal(std::string_view text) {
    return {Arg::kLiteral, text, false};
}
constexpr ArgRule path(Arg kind, bool followsLink) {
    return {kind, {}, followsLink};
}
constexpr ArgRule kOwnerArg{Arg::kOwner, {}, false};
constexpr ArgRule kRootArg{Arg::kRoot, {}, false};
constexpr bool kFollows = true;
constexpr bool kActsOnTheLink = false;

struct Form {
    std::string_view tool;
    std::size_t count;
    std::array<ArgRule, 4> arguments;
};

// Every request the install steps send, and nothing else. A link to move is moved as a link,
// rm removes a link rather than what it names, and chown is sent with -h; the others follow.
constexpr std::array<Form, 14> kForms{{
    // Silent package install.
    {"/usr/sbin/installer",
     4,
     {literal("-pkg"), path(Arg::kSource, kFollows), literal("-target"), kRootArg}},
    // An application into its install folder; a firmware-updater file into its model folder.
    {"/bin/mv",
     3,
     {literal("-v"), path(Arg::kSource, kActsOnTheLink), path(Arg::kInstallFolder, kFollows)}},
    // The older copy of an application, or a model folder, before the new one is moved in.
    {"/bin/rm", 2, {literal("-Rv"), path(Arg::kInstalledItem, kActsOnTheLink)}},
    // A missing install folder and its missing parents.
    {"/bin/mkdir", 2, {literal("-pv"), path(Arg::kInstallFolder, kFollows)}},
    // The topmost new folder of an install folder: opened up, then handed to the administrators.
    {"/bin/chmod", 3, {literal("-Rv"), literal("775"), path(Arg::kNewTreeTop, kFollows)}},
    {"/usr/sbin/chown", 3, {literal("-Rhv"), kOwnerArg, path(Arg::kNewTreeTop, kActsOnTheLink)}},
    // A moved application's modes widened, in two passes.
    {"/bin/chmod", 3, {literal("-R"), literal("u+wr,go+r"), path(Arg::kInstalledItem, kFollows)}},
    {"/bin/chmod", 3, {literal("-R"), literal("go-w"), path(Arg::kInstalledItem, kFollows)}},
    // A firmware updater's model folder: its mode, its contents' modes, its owner, theirs.
    {"/bin/chmod",
     3,
     {literal("-v"), literal("ug+wr,o+r,o-w"), path(Arg::kInstalledItem, kFollows)}},
    {"/bin/chmod",
     3,
     {literal("-R"), literal("ug+wr,o+r,o-w"), path(Arg::kInstalledItem, kFollows)}},
    {"/usr/sbin/chown", 3, {literal("-hv"), kOwnerArg, path(Arg::kInstalledItem, kActsOnTheLink)}},
    {"/usr/sbin/chown", 3, {literal("-Rh"), kOwnerArg, path(Arg::kInstalledItem, kActsOnTheLink)}},
    // A tar archive unpacked over the root, gzip-compressed or not.
    {"/usr/bin/tar", 4, {literal("xpf"), path(Arg::kSource, kFollows), literal("-C"), kRootArg}},
    {"/usr/bin/tar", 4, {literal("xzpf"), path(Arg::kSource, kFollows), literal("-C"), kRootArg}},
}};

// --- paths ---

fs::path withoutTrailingSeparator(const fs::path& path) {
    return path.has_relative_path() && path.filename().empty() ? path.parent_path() : path;
}

// The components of an absolute path below the root, or why it is none.
std::optional<fs::path> relativeToRoot(const fs::path& root, const std::string& text,
                                       std::string& why) {
    if (text.empty() || text.front() != '/') {
        why = "not an absolute path: " + text;
        return std::nullopt;
    }
    const fs::path given(text);
    for (const fs::path& part : given) {
        if (part == "..") {
            why = "a path with \"..\": " + text;
            return std::nullopt;
        }
    }
    const fs::path normal = withoutTrailingSeparator(given.lexically_normal());
    auto pathPart = normal.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++pathPart) {
        if (pathPart == normal.end() || *pathPart != *rootPart) {
            why = "a path outside the system root: " + text;
            return std::nullopt;
        }
    }
    fs::path relative;
    for (; pathPart != normal.end(); ++pathPart) {
        relative /= *pathPart;
    }
    return relative;
}

// Whether the path (relative to the root) is the place itself or lies below it, as asked.
bool reaches(const fs::path& relative, std::string_view place, bool itself, bool below) {
    const fs::path placePath = fs::path(place).relative_path();
    auto pathPart = relative.begin();
    for (auto placePart = placePath.begin(); placePart != placePath.end();
         ++placePart, ++pathPart) {
        if (pathPart == relative.end() || *pathPart != *placePart) {
            return false;
        }
    }
    return pathPart == relative.end() ? itself : below;
}

bool isPlaceFor(Arg kind, const fs::path& relative) {
    for (const Place& place : kPlaces) {
        bool fits = false;
        switch (kind) {
        case Arg::kSource:
            fits =
                place.kind == PlaceKind::kDownloads && reaches(relative, place.path, false, true);
            break;
        case Arg::kInstallFolder:
            fits =
                place.kind == PlaceKind::kInstallTree && reaches(relative, place.path, true, true);
            break;
        case Arg::kInstalledItem:
            fits =
                place.kind == PlaceKind::kInstallTree && reaches(relative, place.path, false, true);
            break;
        case Arg::kNewTreeTop:
            fits = (place.kind == PlaceKind::kInstallTree &&
                    reaches(relative, place.path, true, true)) ||
                   (place.kind == PlaceKind::kTreeParent &&
                    reaches(relative, place.path, true, false));
            break;
        default:
            break;
        }
        if (fits) {
            return true;
        }
    }
    return false;
}

// A symbolic link on the way from the root to the path, or at the path when the tool follows
// it. What does not exist yet cannot be a link; the tool finds it missing.
std::optional<std::string> linkRefusal(const fs::path& root, const fs::path& relative,
                                       bool followsLink) {
    fs::path current = root;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        current /= *part;
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return std::nullopt;
            }
            return "cannot look at " + current.string() + ": " + std::strerror(errno);
        }
        if (S_ISLNK(info.st_mode) && (std::next(part) != relative.end() || followsLink)) {
            return "a symbolic link: " + current.string();
        }
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& argument : argv) {
        text += (text.empty() ? "" : " ") + argument;
    }
    return text;
}

} // namespace

PrivilegedRequestRules::PrivilegedRequestRules(std::filesystem::path root,
                                               std::string administratorsOwner)
    : root_(withoutTrailingSeparator(root.lexically_normal())),
      owner_(std::move(administratorsOwner)) {}

std::optional<std::string>
PrivilegedRequestRules::refusal(const std::vector<std::string>& argv) const {
    if (argv.empty()) {
        return "no program";
    }
    bool knownTool = false;
    std::optional<std::string> firstReason;
    for (const Form& form : kForms) {
        if (form.tool != argv.front()) {
            continue;
        }
        knownTool = true;
        if (form.count != argv.size() - 1) {
            continue;
        }
        bool sameOptions = true;
        for (std::size_t i = 0; i < form.count; ++i) {
            const ArgRule& rule = form.arguments[i];
            sameOptions =
                sameOptions && (rule.kind != Arg::kLiteral || argv[i + 1] == rule.literal);
        }
        if (!sameOptions) {
            continue;
        }
        std::optional<std::string> why;
        for (std::size_t i = 0; i < form.count && !why; ++i) {
            const ArgRule& rule = form.arguments[i];
            const std::string& argument = argv[i + 1];
            if (rule.kind == Arg::kLiteral) {
                continue;
            }
            if (rule.kind == Arg::kOwner) {
                if (argument != owner_) {
                    why = "an owner other than " + owner_ + ": " + argument;
                }
                continue;
            }
            std::string reason;
            const std::optional<fs::path> relative = relativeToRoot(root_, argument, reason);
            if (!relative) {
                why = reason;
            } else if (rule.kind == Arg::kRoot) {
                if (!relative->empty()) {
                    why = "not the system root: " + argument;
                }
            } else if (!isPlaceFor(rule.kind, *relative)) {
                why = "not a place this install step touches: " + argument;
            } else {
                why = linkRefusal(root_, *relative, rule.followsLink);
            }
        }
        if (!why) {
            return std::nullopt;
        }
        if (!firstReason) {
            firstReason = why;
        }
    }
    if (!knownTool) {
        return "not an allowed program: " + argv.front();
    }
    if (firstReason) {
        return firstReason;
    }
    return "not a form the install steps send: " + joined(argv);
}
