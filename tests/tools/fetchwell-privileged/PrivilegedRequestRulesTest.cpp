// The privileged helper's rules for what each tool may do: the forms the install steps send are
// accepted and everything else is refused, on the real root (rules only: a stand-in launcher
// runs nothing there) and on a fixture root, where symbolic links are laid as well.

#include "tools/fetchwell-privileged/PrivilegedRequestRules.h"

#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "platform/ChildProcess.h"
#include "platform/SystemLayout.h"
#include "tests/support/TestSupport.h"
#include "tools/fetchwell-privileged/PrivilegedHelper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// The installer is expected in the same folder as the helper's own binary.
const fs::path kInstaller = fs::path(FETCHWELL_PRIVILEGED).parent_path() / "fetchwell-installer";

// Runs nothing: it notes what the helper would have started.
class NoteOnlyLauncher final : public platform::ProcessLauncher {
public:
    // Filled in call order, one entry per launch, so its size tells how many requests got as far
    // as starting a tool.
    std::vector<std::pair<fs::path, std::vector<std::string>>> started;

private:
    // Private because it is reached through the base class, which is how the helper sees its
    // launcher.
    platform::ProcessResult launch(const fs::path& program,
                                   const std::vector<std::string>& arguments,
                                   const platform::ProcessOptions& /*options*/) override {
        started.emplace_back(program, arguments);
        // The default result counts as success for the helper, which is why expectVerdicts can
        // demand status 0 for accepted requests.
        return {};
    }
};

// The owner depends on the root, so it is asked from the same function the install step uses and
// not written into the table.
std::string ownerFor(const fs::path& root) {
    return FwlServerAccessRequestInstallSoftware::administratorsOwner(platform::SystemLayout(root));
}

// A request whose paths are written as seen from the root, "OWNER" standing for the
// administrators' owner: the same request for the given root.
std::vector<std::string> forRoot(const std::vector<std::string>& argv, const fs::path& root) {
    // The tool's name is kept as it is although it begins with a slash: requests name "/bin/rm"
    // whatever the root. With the root /x/root, {"/bin/rm", "-Rv", "/etc"} becomes {"/bin/rm",
    // "-Rv", "/x/root/etc"}. The argv must not be empty.
    std::vector<std::string> resolved{argv.front()};
    const platform::SystemLayout layout(root);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "OWNER") {
            resolved.push_back(ownerFor(root));
        } else if (argv[i].starts_with('/')) {
            // Applies to "/" as well, so "-C /" and "-target /" come to mean the given root.
            resolved.push_back(layout.resolve(argv[i]).string());
        } else {
            // Options, modes, relative paths and the empty string go through untouched, so the
            // rows that are refused because of them keep their point.
            resolved.push_back(argv[i]);
        }
    }
    return resolved;
}

// One request and its verdict. The reason is matched as a part of the message, so "not a place"
// and "not a form" tell whether the path or the arguments were at fault. A row refused for a
// different reason than intended therefore fails.
struct Case {
    std::vector<std::string> argv;
    // A part of the reason for a refusal; empty for a request that is accepted.
    std::string refusedBecause;
};

// Has to stay above kCases: objects at namespace scope in one source file are initialised in the
// order they are written, and the table is built from this string. It is a std::string so that the
// rows can append to it.
const std::string kDownloads(FwlServerAccessAgent::kDownloadFolderPath);

// What the install steps send (the forms of FwlServerAccessRequestInstallSoftware's steps for
// the demo's packages), then what must never get through.
const std::vector<Case> kCases{
    // Accepted.
    {{"/usr/sbin/installer", "-pkg", kDownloads + "/Driver/driver.deb", "-target", "/"}, ""},
    {{"/bin/mv", "-v", kDownloads + "/Utility/Inkline Utility.app", "/Applications/Kavro"}, ""},
    {{"/bin/mv", "-v", kDownloads + "/FW/KD100.kfu", "/Applications/Kavro/Utilities/Inkline D100"},
     ""},
    {{"/bin/mv", "-v", kDownloads + "/App/App.app", "/Applications/"}, ""},
    {{"/bin/rm", "-Rv", "/Applications/Kavro/Inkline Utility.app"}, ""},
    {{"/bin/rm", "-Rv", "/Library/Printers/Kavro/Firmware/D100"}, ""},
    {{"/bin/mkdir", "-pv", "/Applications/Kavro/Network"}, ""},
    {{"/bin/mkdir", "-pv", "/Library/Image Capture/Devices"}, ""},
    {{"/bin/chmod", "-Rv", "775", "/Applications"}, ""},
    {{"/bin/chmod", "-Rv", "775", "/Library"}, ""},
    {{"/usr/sbin/chown", "-Rhv", "OWNER", "/Library/ColorSync"}, ""},
    {{"/usr/sbin/chown", "-Rhv", "OWNER", "/Applications/Kavro"}, ""},
    {{"/bin/chmod", "-R", "u+wr,go+r", "/Applications/Kavro/Inkline Utility.app"}, ""},
    {{"/bin/chmod", "-R", "go-w", "/Applications/Kavro/Inkline Utility.app"}, ""},
    {{"/bin/chmod", "-v", "ug+wr,o+r,o-w", "/Applications/Kavro/Utilities/Inkline D100"}, ""},
    {{"/bin/chmod", "-R", "ug+wr,o+r,o-w", "/Applications/Kavro/Utilities/Inkline D100"}, ""},
    {{"/usr/sbin/chown", "-hv", "OWNER", "/Applications/Kavro/Utilities/Inkline D100"}, ""},
    {{"/usr/sbin/chown", "-Rh", "OWNER", "/Applications/Kavro/Utilities/Inkline D100"}, ""},
    {{"/usr/bin/tar", "xpf", kDownloads + "/Profiles/profiles.tar", "-C", "/"}, ""},
    {{"/usr/bin/tar", "xzpf", kDownloads + "/Agent/agent.tgz", "-C", "/"}, ""},

    // The root, system folders, and the install places themselves where an item is meant.
    {{"/bin/rm", "-Rv", "/"}, "not a place"},
    {{"/bin/rm", "-Rv", "/etc"}, "not a place"},
    {{"/bin/rm", "-Rv", "/Applications"}, "not a place"},
    {{"/bin/rm", "-Rv", "/Library"}, "not a place"},
    {{"/bin/rm", "-Rv", kDownloads + "/Utility"}, "not a place"},
    {{"/bin/mv", "-v", kDownloads + "/Utility/evil", "/usr/bin"}, "not a place"},
    {{"/bin/mv", "-v", "/etc/shadow", "/Applications/Kavro"}, "not a place"},
    {{"/bin/mv", "-v", kDownloads, "/Applications/Kavro"}, "not a place"},
    {{"/bin/mv", "-v", "/Applications/Kavro/x", "/Applications/Other"}, "not a place"},
    {{"/bin/mkdir", "-pv", "/etc/cron.d"}, "not a place"},
    {{"/bin/chmod", "-Rv", "775", "/etc"}, "not a place"},
    {{"/bin/chmod", "-Rv", "775", "/Library/Keychains"}, "not a place"},
    {{"/bin/chmod", "-R", "u+wr,go+r", "/Applications"}, "not a place"},
    {{"/bin/chmod", "-R", "go-w", "/usr/bin/passwd"}, "not a place"},
    {{"/usr/sbin/chown", "-hv", "OWNER", "/etc/shadow"}, "not a place"},
    {{"/usr/sbin/chown", "-Rhv", "OWNER", "/"}, "not a place"},
    {{"/usr/sbin/chown", "-Rhv", "OWNER", "/Library/Keychains"}, "not a place"},
    // Another owner.
    {{"/usr/sbin/chown", "-Rhv", "nobody:nogroup", "/Applications/Kavro"}, "an owner other"},
    {{"/usr/sbin/chown", "-hv", "1000", "/Applications/Kavro/Utilities/Inkline D100"},
     "an owner other"},
    // Relative paths, "..", and a path where an option would go.
    {{"/bin/rm", "-Rv", "Applications/Kavro/x"}, "not an absolute path"},
    {{"/bin/rm", "-Rv", ""}, "not an absolute path"},
    {{"/bin/rm", "-Rv", "/Applications/Kavro/../../etc"}, "\"..\""},
    {{"/bin/mv", "-v", kDownloads + "/../../etc/passwd", "/Applications/Kavro"}, "\"..\""},
    {{"/usr/bin/tar", "xpf", "--to-command=sh", "-C", "/"}, "not an absolute path"},
    // Options the steps never send.
    {{"/bin/rm", "-rf", "/Applications/Kavro/x"}, "not a form"},
    {{"/bin/rm", "-Rv", "--no-preserve-root", "/"}, "not a form"},
    {{"/bin/rm", "-Rv", "/Applications/Kavro/x", "/etc"}, "not a form"},
    {{"/bin/mv", "-v", "-t", "/usr/bin", kDownloads + "/Utility/evil"}, "not a form"},
    {{"/bin/mv", "-f", kDownloads + "/Utility/evil", "/Applications/Kavro"}, "not a form"},
    {{"/bin/mkdir", "-m", "4777", "-pv", "/Applications/x"}, "not a form"},
    {{"/bin/chmod", "-Rv", "4755", "/Applications/Kavro/x"}, "not a form"},
    {{"/bin/chmod", "-v", "u+s", "/Applications/Kavro/x"}, "not a form"},
    {{"/usr/sbin/chown", "-R", "OWNER", "/Applications/Kavro"}, "not a form"},
    {{"/usr/sbin/chown", "-Rv", "--dereference", "OWNER", "/Applications/Kavro"}, "not a form"},
    {{"/usr/bin/tar", "xpf", kDownloads + "/a.tar", "-C", "/", "--to-command=sh -c id"},
     "not a form"},
    {{"/usr/bin/tar", "-I", "sh -c id", "-xpf", kDownloads + "/a.tar", "-C", "/"}, "not a form"},
    {{"/usr/bin/tar", "xpfI", kDownloads + "/a.tar", "-C", "/"}, "not a form"},
    {{"/usr/bin/tar", "--use-compress-program=sh", kDownloads + "/a.tar", "-C", "/"}, "not a form"},
    {{"/usr/bin/tar", "--checkpoint-action=exec=sh", kDownloads + "/a.tar", "-C", "/"},
     "not a form"},
    {{"/usr/bin/tar", "xpf", kDownloads + "/a.tar", "--to-command", "sh"}, "not a form"},
    {{"/usr/bin/tar", "cpf", kDownloads + "/a.tar", "-C", "/"}, "not a form"},
    {{"/usr/sbin/installer", "-target", "/", "-pkg", kDownloads + "/a.deb"}, "not a form"},
    {{"/usr/sbin/installer", "-pkg", kDownloads + "/a.deb", "-target", "/", "-verbose"},
     "not a form"},
    // tar and the installer over another folder, or from anywhere but the downloads.
    {{"/usr/bin/tar", "xpf", kDownloads + "/a.tar", "-C", "/etc"}, "not the system root"},
    {{"/usr/bin/tar", "xpf", "/home/someone/a.tar", "-C", "/"}, "not a place"},
    {{"/usr/sbin/installer", "-pkg", kDownloads + "/a.deb", "-target", "/usr"},
     "not the system root"},
    {{"/usr/sbin/installer", "-pkg", "/var/tmp/a.deb", "-target", "/"}, "not a place"},
    // Not one of the tools.
    {{"/bin/sh", "-c", "rm -rf /"}, "not an allowed program"},
    {{"/usr/bin/find", "/Applications", "-exec", "rm", "{}", ";"}, "not an allowed program"},
};

// Puts each row to the helper twice, once for the verdict alone and once as a request to carry
// out, and requires both answers to agree. Used for the real root as well as for a fixture, so it
// must not depend on any file being there.
void expectVerdicts(const fs::path& root, const std::vector<Case>& cases) {
    NoteOnlyLauncher launcher;
    // The launcher is handed in, so accepted rows such as "/bin/rm" end up in a list and start no
    // process, even when the root is "/".
    PrivilegedHelper helper(root, kInstaller, launcher);
    std::size_t accepted = 0;
    for (const Case& c : cases) {
        // The rows are written as seen from the root; both calls below must get the same
        // translated request.
        const std::vector<std::string> argv = forRoot(c.argv, root);
        const std::optional<std::string> refusal = helper.refusal(argv);
        const FwlPrivilegedProtocol::Answer answer = helper.handle(argv);
        if (c.refusedBecause.empty()) {
            EXPECT_EQ(refusal, std::nullopt) << argv.front() << " " << argv.back();
            EXPECT_EQ(answer.status, 0) << answer.output;
            ++accepted;
        } else {
            // Without a reason there is nothing to dereference below. The assertion leaves this
            // function, so the rows after a wrongly accepted one are not tried.
            ASSERT_TRUE(refusal) << argv.front() << " " << argv.back();
            EXPECT_NE(refusal->find(c.refusedBecause), std::string::npos)
                << *refusal << " (expected: " << c.refusedBecause << ")";
            // A refusal reaches the caller as the status for a tool that failed to execute, with
            // no separate status of its own.
            EXPECT_EQ(answer.status, PrivilegedHelper::kStatusToolExecuteFailure);
        }
    }
    // Only what was accepted would have been started, each as its tool on this system.
    ASSERT_EQ(launcher.started.size(), accepted);
    // An absolute program path means the choice of tool does not depend on a PATH search.
    for (const auto& [program, arguments] : launcher.started) {
        EXPECT_TRUE(program.is_absolute()) << program;
    }
}

TEST(PrivilegedRequestRulesTest, OnTheRealRootOnlyTheInstallStepsFormsGetThrough) {
    // With "/" as the root the paths of the table stay as written, so these are the very requests
    // the helper would get on an installed system.
    expectVerdicts("/", kCases);
}

TEST(PrivilegedRequestRulesTest, OnAFixtureRootTheSameFormsGetThroughAndNothingOutsideIt) {
    TempDir work;
    const fs::path root = work / "root";
    // Real folders, not links, stand at the install place and the download folder, so the verdicts
    // here come from the paths alone. Links are laid in the next test.
    fs::create_directories(root / "Applications/Kavro");
    fs::create_directories(root / "tmp/KavroFetchwellTmp/Utility");
    expectVerdicts(root, kCases);
    // The same root with a slash at the end must lead to the same verdicts. A plain text
    // comparison would be thrown off by the extra slash.
    expectVerdicts(root.string() + "/", kCases);

    // The real system's paths, and a neighbour whose name begins like the root's.
    const PrivilegedRequestRules rules(root, ownerFor(root));
    const fs::path neighbour = work.path() / "root-other";
    fs::create_directories(neighbour / "Applications/Kavro");
    // These paths are deliberately not passed through forRoot. "/Applications/Kavro/x" is an
    // install place on the real system but lies outside the fixture. The neighbour's path begins
    // with the same text as the root's. The tar row has a proper archive but unpacks over the real
    // "/", and the installer row has the proper target but a package from the real /tmp.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"/bin/rm", "-Rv", "/Applications/Kavro/x"},
             {"/bin/rm", "-Rv", (neighbour / "Applications/Kavro/x").string()},
             {"/usr/bin/tar", "xpf", (root / "tmp/KavroFetchwellTmp/a.tar").string(), "-C", "/"},
             {"/usr/sbin/installer", "-pkg", "/tmp/KavroFetchwellTmp/a.deb", "-target",
              root.string()},
         }) {
        const auto refusal = rules.refusal(argv);
        ASSERT_TRUE(refusal) << argv[2];
        // Either wording is right, depending on whether a path or the target folder is what lies
        // elsewhere.
        EXPECT_TRUE(refusal->find("outside the system root") != std::string::npos ||
                    refusal->find("not the system root") != std::string::npos)
            << *refusal;
    }
}

TEST(PrivilegedRequestRulesTest, SymbolicLinksAreNotFollowedOutOfThePlaces) {
    TempDir work;
    const fs::path root = work / "root";
    // Stands beside the root, so whatever is reached through one of the links below has left the
    // places the tools may touch.
    const fs::path outside = work / "outside";
    const fs::path downloads = root / "tmp/KavroFetchwellTmp/Sub";
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "file") << "outside";
    fs::create_directories(downloads);
    fs::create_directories(root / "Applications/Kavro");
    // The links cover the different positions: a folder link among the downloads, file links in
    // place of an archive and a package, and a folder link inside an install place.
    fs::create_directory_symlink(outside, downloads / "folder-link");
    fs::create_symlink(outside / "file", downloads / "file-link.tar");
    fs::create_symlink(outside / "file", downloads / "file-link.deb");
    fs::create_directory_symlink(outside / "folder", root / "Applications/Kavro/Linked");
    // An ordinary archive, so that the rows using it depend only on their other path, and so that
    // one tar request is accepted.
    std::ofstream(downloads / "a.tar") << "tar";

    const std::string owner = ownerFor(root);
    const std::string kavro = (root / "Applications/Kavro").string();
    const std::string linked = (root / "Applications/Kavro/Linked").string();
    // Whether a link at the end of a path matters depends on the tool. Moving into a linked folder
    // puts the file at the link's target, and tar reads the file a link points to. rm deletes the
    // link itself, mv renames it, and chown with -h changes the owner of the link and not of its
    // target. These paths already contain the fixture root, so forRoot is not needed.
    const std::vector<Case> cases{
        // A link on the way to the path is refused for every tool.
        {{"/bin/mv", "-v", (downloads / "folder-link/file").string(), kavro}, "symbolic link"},
        {{"/bin/rm", "-Rv", linked + "/inside"}, "symbolic link"},
        {{"/bin/mkdir", "-pv", linked + "/new"}, "symbolic link"},
        // A link at the path: refused where the tool would follow it.
        {{"/bin/mv", "-v", (downloads / "a.tar").string(), linked}, "symbolic link"},
        {{"/bin/chmod", "-R", "u+wr,go+r", linked}, "symbolic link"},
        {{"/bin/chmod", "-Rv", "775", linked}, "symbolic link"},
        {{"/usr/bin/tar", "xpf", (downloads / "file-link.tar").string(), "-C", root.string()},
         "symbolic link"},
        {{"/usr/sbin/installer", "-pkg", (downloads / "file-link.deb").string(), "-target",
          root.string()},
         "symbolic link"},
        // ...and accepted where the tool acts on the link itself.
        {{"/bin/rm", "-Rv", linked}, ""},
        {{"/bin/mv", "-v", (downloads / "file-link.tar").string(), kavro}, ""},
        {{"/usr/sbin/chown", "-hv", owner, linked}, ""},
        {{"/usr/sbin/chown", "-Rhv", owner, linked}, ""},
        {{"/usr/bin/tar", "xpf", (downloads / "a.tar").string(), "-C", root.string()}, ""},
    };
    // Made once and kept for the whole test, including the part at the end where the tree is
    // changed underneath it.
    const PrivilegedRequestRules rules(root, owner);
    for (const Case& c : cases) {
        const auto refusal = rules.refusal(c.argv);
        if (c.refusedBecause.empty()) {
            EXPECT_EQ(refusal, std::nullopt) << c.argv.front() << " " << c.argv.back();
        } else {
            // argv[2] is the first argument after the option in most rows; a refused row needs at
            // least three entries for this message.
            ASSERT_TRUE(refusal) << c.argv.front() << " " << c.argv[2];
            EXPECT_NE(refusal->find(c.refusedBecause), std::string::npos) << *refusal;
        }
    }

    // An install place that is itself a link leads nowhere.
    fs::remove_all(root / "Applications");
    // The paths keep their spelling, but kavro now leads to outside/Kavro. The rules object dates
    // from before the change, so its verdict has to come from the tree as it is at the time of the
    // request.
    fs::create_directory_symlink(outside, root / "Applications");
    EXPECT_TRUE(rules.refusal({"/bin/mkdir", "-pv", kavro}));
    EXPECT_TRUE(rules.refusal({"/bin/mv", "-v", (downloads / "a.tar").string(), kavro}));
    // The same request is accepted in kCases, where /Applications is not a link out of the root.
    // Here the recursive chmod would act on the outside folder.
    EXPECT_TRUE(rules.refusal({"/bin/chmod", "-Rv", "775", (root / "Applications").string()}));
}

} // namespace
