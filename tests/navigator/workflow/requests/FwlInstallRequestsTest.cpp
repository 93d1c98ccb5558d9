// The install, own-software install and launch requests run by a real worker thread against a
// fixture root: real Debian packages and tar archives, the maker's application folders and
// firmware updaters, with the real privileged helper started directly for the root; what the
// steps send it is checked against its rules for the real root as well.

#include "navigator/workflow/FwlPkexecHelperLauncher.h"
#include "navigator/workflow/FwlSecurityManager.h"
#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallOwnSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestLaunchApplication.h"
#include "platform/ChildProcess.h"
#include "tests/support/DebianPackageFixture.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tools/fetchwell-privileged/PrivilegedRequestRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using namespace navigator;

namespace {

using installtest::readFile;
using platform::testing::TempDir;
using Install = FwlServerAccessRequestInstallSoftware;
namespace Code = FwlServerAccessErrorCode;

// One catalogue entry per unique software name, and a record of what was removed.
struct Entry {
    // Needed because the tests write entries through the map's operator[], which first makes an
    // empty entry.
    Entry() = default;
    // Lets a test write an entry as a braced list in this order: file, mode, folder, show the
    // folder, model code, updater. {package, mode} is enough for a package; stillOlder is set
    // separately.
    Entry(std::string file, int installMode, std::string folder = {}, bool show = false,
          std::optional<std::string> model = std::nullopt, bool updater = false)
        : downloadFile(std::move(file)), mode(installMode), installFolder(std::move(folder)),
          showFolder(show), mdl(std::move(model)), firmwareUpdater(updater) {}

    std::string downloadFile;
    int mode = 0;
    // A path as the installed system sees it: "/Applications/Kavro" ends up in Applications/Kavro
    // beneath the fixture root.
    std::string installFolder;
    bool showFolder = false;
    // For a firmware updater this names the folder made below installFolder, as in Firmware/D100.
    std::optional<std::string> mdl;
    bool firmwareUpdater = false;
    // What checkSoftwareVersion answers after the install: true = still older.
    bool stillOlder = false;
};

// Answers from a map the test fills. An unknown name gets an absent value, 0 or false, as its
// return type allows, so no lookup throws.
class FakeCatalogue final : public FwlInstallCatalogue {
public:
    std::map<std::string, Entry> entries;
    std::vector<std::string> removed;

    std::optional<std::string>
    downloadFilePathWithUniqueSoftwareName(const std::string& n) const override {
        // An unknown name gives no value, while a known entry without a file gives an empty
        // string. The "No download" case relies on the second.
        return entries.count(n) ? std::optional(entries.at(n).downloadFile) : std::nullopt;
    }
    int installModeWithUniqueSoftwareName(const std::string& n) const override {
        return entries.count(n) ? entries.at(n).mode : 0;
    }
    std::optional<std::string>
    installFolderPathWithUniqueSoftwareName(const std::string& n) const override {
        return entries.count(n) ? std::optional(entries.at(n).installFolder) : std::nullopt;
    }
    bool isShowInstallFolder(const std::string& n) const override {
        return entries.count(n) && entries.at(n).showFolder;
    }
    bool isFirmwareupdater(const std::string& n) const override {
        return entries.count(n) && entries.at(n).firmwareUpdater;
    }
    std::optional<std::string> mdlWithUniqueSoftwareName(const std::string& n) const override {
        return entries.count(n) ? entries.at(n).mdl : std::nullopt;
    }
    // Asked about the state after an install. The answer is fixed by the entry and does not look
    // at the disk, so a test decides whether the software counts as current.
    bool checkSoftwareVersionWithUniqueSoftwareName(const std::string& n) override {
        return entries.count(n) && entries.at(n).stillOlder;
    }
    void removeSoftwareInformationWithUniqueSoftwareName(const std::string& n) override {
        // Records the name and leaves the entry in the map, so the order of removals can be
        // compared and the same name can be installed again.
        removed.push_back(n);
    }
};

// Types files by extension as the install-file manager does; zip archives "unpack" into the
// file named in `unzipped`, and firmware disk images "copy out" the files in `imageFiles`.
class FakeInstallFiles final : public FwlInstallFiles {
public:
    // Keyed by the full path of the zip; the value is the path that counts as its unpacked
    // content.
    std::map<std::string, std::string> unzipped;
    std::vector<std::string> imageFiles;

    // Goes by the last extension alone and does not touch the disk, so a missing "missing.tar" is
    // still a tar archive and its absence shows up later, when it is read. An empty path or an
    // unlisted extension such as ".txt" is not installable.
    int installFileTypeWithPath(const std::string& path) override {
        const std::string extension = std::filesystem::path(path).extension().string();
        if (extension == ".deb" || extension == ".pkg") {
            return FwlInstallFileType::kPackage;
        }
        if (extension == ".tar" || extension == ".tgz") {
            return FwlInstallFileType::kTarArchive;
        }
        if (extension == ".zip") {
            return FwlInstallFileType::kZipArchive;
        }
        if (extension == ".dmg") {
            return FwlInstallFileType::kDiskImage;
        }
        if (extension == ".app") {
            return FwlInstallFileType::kMakersApplication;
        }
        return FwlInstallFileType::kNotInstallable;
    }
    std::optional<std::string> unZipFileWithPath(const std::string& path) override {
        // A zip that is not in the map is one with nothing to install in it.
        return unzipped.count(path) ? std::optional(unzipped.at(path)) : std::nullopt;
    }
    // Ordinary disk images do not mount here; the tests use images for firmware updaters, through
    // the next method.
    std::optional<std::string> mountDiskImage(const std::string&) override { return std::nullopt; }
    std::optional<std::vector<std::string>>
    mountDiskImageForFirmwareUpdater(const std::string&) override {
        // The answer is the same for whichever image is asked for, and an empty list means nothing
        // could be copied out.
        return imageFiles.empty() ? std::nullopt : std::optional(imageFiles);
    }
    bool isTargetInstallerFile(const std::string&, const platform::Dictionary&) override {
        return false;
    }
};

// A tar archive made with the system's tar in the folder; hostile member names are written
// with --transform.
std::filesystem::path makeTar(const std::filesystem::path& work, const std::string& name,
                              const std::map<std::string, std::string>& files,
                              const std::vector<std::string>& extraArguments = {}) {
    // Named after the archive, as in "agent.tgz-source", so several archives can be made in one
    // folder without mixing their files.
    const std::filesystem::path source = work / (name + "-source");
    for (const auto& [path, contents] : files) {
        std::filesystem::create_directories((source / path).parent_path());
        std::ofstream(source / path) << contents;
    }
    const std::filesystem::path archive = work / name;
    // A .tgz is compressed and other names are plain tar. With -C the members are stored relative
    // to the source folder, as "usr/lib/kavro/a".
    std::vector<std::string> arguments{archive.extension() == ".tgz" ? "-czf" : "-cf",
                                       archive.string(), "-C", source.string()};
    // Options such as --transform are put before the member names they are to rewrite.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    for (const auto& [path, contents] : files) {
        arguments.push_back(path);
    }
    platform::ChildProcessLauncher launcher;
    // A failure of tar is recorded against the test, but the path is still returned.
    EXPECT_TRUE(launcher.run("/usr/bin/tar", arguments).succeeded());
    // With the source gone, a file found later under the root must have come out of the archive.
    std::filesystem::remove_all(source);
    return archive;
}

// The maker's application folder with an information dictionary and one program.
std::filesystem::path makeApplication(const std::filesystem::path& folder,
                                      const std::string& version) {
    // Creates the missing parents as well, so callers can name a folder several levels deep.
    std::filesystem::create_directories(folder / "Contents/MacOS");
    // The identifier is the same for each application made here and the version is the caller's,
    // which is how a test tells an old copy from its replacement. The launch request reads the
    // identifier from this file.
    std::ofstream(folder / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.kavro.InklineUtility</string>"
           "<key>CFBundleExecutable</key><string>utility</string>"
           "<key>CFBundleShortVersionString</key><string>"
        << version << "</string></dict></plist>\n";
    std::ofstream(folder / "Contents/MacOS/utility") << "#!/bin/sh\nexit 0\n";
    ::chmod((folder / "Contents/MacOS/utility").c_str(), 0700);
    return folder;
}

// Every request the install steps send to the helper, recorded on its way there by a script
// that stands for the helper and runs the real one.
class RecordedHelper {
public:
    RecordedHelper() {
        // tee copies standard input to the record while passing it on to the real helper, which
        // gets the original arguments. The pipeline's exit status is the helper's, and -a keeps
        // the earlier requests if the helper is started again.
        std::ofstream(script_) << "#!/bin/sh\ntee -a '" << record_.string() << "' | '"
                               << FETCHWELL_PRIVILEGED << "' \"$@\"\n";
        ::chmod(script_.c_str(), 0700);
    }
    const std::filesystem::path& path() const { return script_; }
    std::vector<std::vector<std::string>> requests() const {
        std::vector<std::vector<std::string>> requests;
        const int fd = ::open(record_.c_str(), O_RDONLY | O_CLOEXEC);
        // No record means the helper was not started, as in the tests that replace it, and gives
        // an empty list.
        if (fd < 0) {
            return requests;
        }
        // Reads the record with the protocol's own reader until it yields no further request, so
        // requests are split exactly as they were framed when sent.
        while (auto request = FwlPrivilegedProtocol::readRequest(fd)) {
            requests.push_back(std::move(*request));
        }
        ::close(fd);
        return requests;
    }

private:
    // Declared first, because the two paths below are built from it and members are initialised in
    // order of declaration.
    TempDir folder_;
    std::filesystem::path script_ = folder_ / "fetchwell-privileged";
    std::filesystem::path record_ = folder_ / "requests";
};

// Holds what an install request needs: a fixture root, fake catalogue, install files and
// workspace, and a real security manager talking to the recorded helper. Tests fill the catalogue,
// run requests by name and look at the root; TearDown then goes over the recorded helper requests.
class InstallRequestTest : public ::testing::Test {
protected:
    InstallRequestTest() : worker_(loop_, center_) {
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(downloads());
        // The security manager starts the recording script in place of the helper, and is given
        // the same root that services() gives the requests, so both sides mean the same paths.
        security_.setHelperPath(recordedHelper_.path());
        security_.setLayout(platform::SystemLayout(root()));
        // Both observers raise the same count and fill the same dictionary, so run can wait for
        // either kind of request in one way.
        center_.addObserver(std::string(Install::kEndNotificationName),
                            [this](const platform::Notification& notification) {
                                ++ends_;
                                endInfo_ = notification.userInfo.value_or(platform::Dictionary{});
                            });
        center_.addObserver(
            std::string(FwlServerAccessRequestLaunchApplication::kEndNotificationName),
            [this](const platform::Notification& notification) {
                ++ends_;
                endInfo_ = notification.userInfo.value_or(platform::Dictionary{});
            });
        EXPECT_TRUE(worker_.startThread());
    }
    ~InstallRequestTest() override { security_.releaseAuthorization(); }

    // What the steps sent was accepted on the fixture root (the tests check what it did), and
    // the same requests for the real root pass the helper's rules there too.
    void TearDown() override {
        // Lets go of the helper before its record is read.
        security_.releaseAuthorization();
        // The owner text depends on the layout, so the rules for the fixture root and for the real
        // root are each built with their own.
        const PrivilegedRequestRules fixtureRules(
            root(), Install::administratorsOwner(platform::SystemLayout(root())));
        const std::string realOwner = Install::administratorsOwner(platform::SystemLayout("/"));
        const PrivilegedRequestRules realRules("/", realOwner);
        const std::string prefix = root().string();
        // Taken by value, because the arguments are rewritten below for the second check.
        for (std::vector<std::string> request : recordedHelper_.requests()) {
            // An absent refusal means the rules accept the request.
            EXPECT_EQ(fixtureRules.refusal(request), std::nullopt) << request.back();
            for (std::string& argument : request) {
                if (argument == fixtureRules.administratorsOwner()) {
                    argument = realOwner;
                } else if (argument.starts_with(prefix + "/") || argument == prefix) {
                    // With the root at /t/root, "/t/root/Applications" becomes "/Applications" and
                    // "/t/root" itself becomes "/". Asking for the slash after the prefix keeps a
                    // neighbour such as "/t/rooted" untouched.
                    argument = argument.substr(prefix.size());
                    if (argument.empty()) {
                        argument = "/";
                    }
                }
            }
            // Here the rules are merely asked; nothing is sent to a helper for the real root.
            EXPECT_EQ(realRules.refusal(request), std::nullopt) << request.back();
        }
    }

    // One level below the temporary folder, so a file that climbs out of the root by one step
    // still lands where a test can look for it.
    std::filesystem::path root() const { return work_ / "root"; }
    // Kept inside the root, so cutting the prefix in TearDown turns it into /tmp/KavroFetchwellTmp
    // for the real rules.
    std::filesystem::path downloads() const { return root() / "tmp/KavroFetchwellTmp"; }

    FwlInstallServices services() {
        // Built anew for each request, so a change such as withoutInstallFiles_ takes effect on
        // the next one. The pointers refer to fixture members, which stay the fixture's.
        FwlInstallServices services;
        services.workspace = &workspace_;
        services.notificationCenter = &center_;
        services.layout = platform::SystemLayout(root());
        services.catalogue = &catalogue_;
        services.installFiles = withoutInstallFiles_ ? nullptr : &files_;
        services.securityManager = &security_;
        return services;
    }

    // Runs one request through the worker; its error, absent on success.
    template <typename Request>
    std::optional<FwlError> run(std::shared_ptr<Request> request) {
        const int before = ends_;
        // Must come before the request is queued, since the worker thread may start on it at once.
        request->setInstallServices(services());
        // The shared pointer is copied, so the caller can still question the request after it has
        // ended.
        worker_.putRequest(request);
        // Waits for exactly one more end notification and an empty queue. Twenty seconds leave
        // room for the helper and the packaging tools, which are real processes.
        EXPECT_TRUE(fwltest::runManualLoopUntil(
            loop_, [&] { return ends_ == before + 1 && worker_.numOfRequests() == 0; },
            std::chrono::seconds(20)));
        // The dictionary was replaced by the end notification just waited for, so an error left by
        // an earlier request is not seen here.
        const auto error = endInfo_.find(FwlServerAccessRequest::kErrorKey);
        return error == endInfo_.end() ? std::nullopt : FwlError::fromValue(error->second);
    }
    std::optional<FwlError> install(const std::string& name) {
        return run(std::make_shared<Install>(&worker_, name));
    }
    // Uses the install domain, which the own-software request reports its errors under as well.
    static FwlError error(int code) { return FwlError(std::string(Install::kErrorDomain), code); }

    // Declared first and so destroyed last, after the objects that use paths inside it.
    TempDir work_;
    RecordedHelper recordedHelper_;
    FakeCatalogue catalogue_;
    FakeInstallFiles files_;
    platform::testing::RecordingWorkspace workspace_;
    FwlSecurityManager security_;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    bool withoutInstallFiles_ = false;
    int ends_ = 0;
    platform::Dictionary endInfo_;
    // Last, so its thread ends before what it uses goes.
    FwlServerAccessWorker worker_;
};

TEST_F(InstallRequestTest, SilentPackageInstallUnpacksTheDebIntoTheRootAndLeavesTheList) {
    const auto package = installtest::buildDebianPackage(
        downloads(), "inkline-d100-driver", {{"Library/Printers/Kavro/D100.ppd", "*PPD\n"}});
    // An empty path means the package could not be built, and going on would test nothing.
    ASSERT_FALSE(package.empty());
    catalogue_.entries["Driver"] = {package.string(), Install::kInstallModeSilent};
    catalogue_.entries["Still older"] = {package.string(), Install::kInstallModeSilent};
    // The same package under a second name, with the catalogue still calling it older afterwards:
    // the install succeeds but must not take the name off the list.
    catalogue_.entries["Still older"].stillOlder = true;

    EXPECT_EQ(install("Driver"), std::nullopt);
    // The path inside the package is relative, and it is unpacked against the fixture root.
    EXPECT_EQ(readFile(root() / "Library/Printers/Kavro/D100.ppd"), "*PPD\n");
    EXPECT_EQ(install("Still older"), std::nullopt);
    // Only what is now current leaves the list; the download itself stays.
    EXPECT_EQ(catalogue_.removed, std::vector<std::string>{"Driver"});
    EXPECT_TRUE(std::filesystem::exists(package));
    // One authorisation for both installs.
    EXPECT_EQ(security_.helperStartCount(), 1u);
}

// Without the install-file manager nothing can be installed; that must reach the user as an
// install error (alert 5001), never as a finished installation.
TEST_F(InstallRequestTest, NoInstallFileManagerIsAnInstallError) {
    const auto package = installtest::buildDebianPackage(downloads(), "p", {{"a", "a"}});
    catalogue_.entries["Driver"] = {package.string(), Install::kInstallModeSilent};
    withoutInstallFiles_ = true;
    const std::optional<FwlError> result = install("Driver");
    EXPECT_EQ(result, error(Code::kPlacingFilesFailed));
    // The same result is passed through the agent's mapping, so the test covers the alert the user
    // gets and not just the code.
    EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(result), 5001);
    EXPECT_FALSE(std::filesystem::exists(root() / "a"));
}

TEST_F(InstallRequestTest, ModeAndTypeThatDoNotFitAreError5) {
    const auto package = installtest::buildDebianPackage(downloads(), "p", {{"a", "a"}});
    const auto app = makeApplication(downloads() / "Inkline Utility.app", "1.3.0");
    std::ofstream(downloads() / "readme.txt") << "text";
    // The five ways to a bad request: a package with the move mode, an application with each of
    // the two other modes, a type that cannot be installed, and an empty download path.
    catalogue_.entries["Package mode 2"] = {package.string(), Install::kInstallModeMove};
    catalogue_.entries["App mode 0"] = {app.string(), Install::kInstallModeOpenInstaller,
                                        "/Applications/Kavro"};
    catalogue_.entries["App mode 1"] = {app.string(), Install::kInstallModeSilent,
                                        "/Applications/Kavro"};
    catalogue_.entries["Text"] = {(downloads() / "readme.txt").string(), 1};
    catalogue_.entries["No download"] = {"", 1};
    for (const auto& name : {"Package mode 2", "App mode 0", "App mode 1", "Text", "No download"}) {
        EXPECT_EQ(install(name), error(Code::kBadRequest)) << name;
    }
    // A refused request neither takes its name off the list nor creates the target folder.
    EXPECT_TRUE(catalogue_.removed.empty());
    EXPECT_FALSE(std::filesystem::exists(root() / "Applications"));
    EXPECT_FALSE(std::filesystem::exists(root() / "a"));
}

TEST_F(InstallRequestTest, MakersApplicationReplacesTheOlderCopyAndIsOpenedUp) {
    const std::filesystem::path folder = root() / "Applications/Kavro";
    makeApplication(folder / "Inkline Utility.app", "1.2.0");
    // A file the new version does not have. It tells a replaced folder from one that had the new
    // files copied over it.
    std::ofstream(folder / "Inkline Utility.app/Contents/old-only") << "old";
    const auto app = makeApplication(downloads() / "Utility/Inkline Utility.app", "1.3.0");
    ::chmod((app / "Contents/Info.plist").c_str(), 0600);
    catalogue_.entries["Utility"] = {app.string(), Install::kInstallModeMove,
                                     "/Applications/Kavro"};

    EXPECT_EQ(install("Utility"), std::nullopt);

    const auto installed = folder / "Inkline Utility.app";
    // The new version's text shows which of the two copies is now in place.
    EXPECT_NE(readFile(installed / "Contents/Info.plist").find("1.3.0"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(installed / "Contents/old-only"));
    // The application is moved, so the download is used up, unlike a package, which stays.
    EXPECT_FALSE(std::filesystem::exists(app));
    struct stat info {};
    // The file was 0600 in the download. Reading for group and others is added and their writing
    // taken away, which gives 0644.
    ASSERT_EQ(::stat((installed / "Contents/Info.plist").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644); // u+wr,go+r then go-w
    EXPECT_EQ(catalogue_.removed, std::vector<std::string>{"Utility"});
}

TEST_F(InstallRequestTest, MakersApplicationOutOfAZipGoesIntoANewFolderTree) {
    const auto app = makeApplication(downloads() / "Setup/Inkline Network Setup.app", "2.0.0");
    // The contents do not matter, because the fake finds the unpacked application by the zip's
    // path.
    std::ofstream(downloads() / "Setup/Setup.zip") << "zip";
    files_.unzipped[(downloads() / "Setup/Setup.zip").string()] = app.string();
    files_.unzipped[(downloads() / "Empty.zip").string()] = "";
    catalogue_.entries["Setup"] = {(downloads() / "Setup/Setup.zip").string(),
                                   Install::kInstallModeMove, "/Applications/Kavro/Network"};
    // This zip has no entry in the fake's map, so unpacking yields nothing and the install ends
    // before its folder "/x" matters.
    catalogue_.entries["Nothing in the zip"] = {(downloads() / "Other.zip").string(), 2, "/x"};

    EXPECT_EQ(install("Setup"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(
        root() / "Applications/Kavro/Network/Inkline Network Setup.app/Contents/MacOS"));
    struct stat info {};
    // The Applications folder did not exist in the root, so its mode and owner are what the
    // install gave it. On a fixture root the owner is the user running the test.
    ASSERT_EQ(::stat((root() / "Applications").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0775);
    EXPECT_EQ(info.st_uid, ::getuid());

    EXPECT_EQ(install("Nothing in the zip"), error(Code::kZipWithoutInstaller));
}

TEST_F(InstallRequestTest, TarArchivesUnpackOverTheRootUnlessAnEntryWouldLeaveIt) {
    const auto good = makeTar(downloads(), "agent.tgz",
                              {{"Library/Kavro/agent.conf", "agent\n"}, {"usr/lib/kavro/a", "a"}});
    // The transform turns "x/payload" into "../../escaped/payload". Unpacked in the root, that
    // would land two levels up, beside the temporary folder.
    const auto dotdot = makeTar(downloads(), "dotdot.tar", {{"x/payload", "bad"}},
                                {"--transform", "s,^x,../../escaped,"});
    // Here "x/payload" becomes a full path in the temporary folder, and --absolute-names keeps its
    // leading slash. Commas separate the parts of the expression because the path has slashes in
    // it.
    const auto absolute = makeTar(
        downloads(), "absolute.tar", {{"x/payload", "bad"}},
        {"--absolute-names", "--transform", "s,^x," + (work_ / "escaped-absolute").string() + ","});
    // The name says tar and the content does not, so the failure has to come from reading the
    // archive.
    std::ofstream(downloads() / "broken.tar") << "this is not a tar archive at all";

    struct Case {
        std::string name;
        std::filesystem::path archive;
        std::optional<FwlError> error;
    };
    // A climbing entry, an absolute one, a damaged file and a missing file end in the same error,
    // so one code covers whatever keeps an archive from being unpacked.
    const std::vector<Case> cases{
        {"good", good, std::nullopt},
        {"dotdot", dotdot, error(Code::kTarArchiveUnreadable)},
        {"absolute", absolute, error(Code::kTarArchiveUnreadable)},
        {"broken", downloads() / "broken.tar", error(Code::kTarArchiveUnreadable)},
        {"missing", downloads() / "missing.tar", error(Code::kTarArchiveUnreadable)},
    };
    for (const Case& c : cases) {
        catalogue_.entries[c.name] = Entry(c.archive.string(), 0);
        EXPECT_EQ(install(c.name), c.error) << c.name;
    }
    EXPECT_EQ(readFile(root() / "Library/Kavro/agent.conf"), "agent\n");
    EXPECT_EQ(readFile(root() / "usr/lib/kavro/a"), "a");
    // One step up, two steps up and the absolute target are each looked at, so an entry that
    // escaped by any of these routes would be found.
    EXPECT_FALSE(std::filesystem::exists(work_ / "escaped"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "escaped-absolute"));
    EXPECT_FALSE(std::filesystem::exists(work_.path().parent_path() / "escaped"));
    EXPECT_EQ(catalogue_.removed, std::vector<std::string>{"good"});
}

TEST_F(InstallRequestTest, FirmwareUpdaterFilesGoIntoTheModelFolder) {
    std::filesystem::create_directories(downloads() / "FW/copied");
    // Both names are made as folders with a file in them, so whole trees must be moved and the
    // mode check below can look at a file inside one.
    for (const char* file : {"Updater.app", "ReadMe.txt"}) {
        std::filesystem::create_directories(downloads() / "FW/copied" / file);
        std::ofstream(downloads() / "FW/copied" / file / "data") << file;
        files_.imageFiles.push_back((downloads() / "FW/copied" / file).string());
    }
    const std::string target = "/Library/Printers/Kavro/Firmware";
    // Left from an earlier update. The listing after the install must hold the two new names and
    // nothing else, so the model folder is replaced and not added to.
    std::filesystem::create_directories(root() / "Library/Printers/Kavro/Firmware/D100/stale");
    // The move mode, the model code "D100" and the updater flag send the files to Firmware/D100;
    // showFolder asks for that folder to be opened at the end.
    catalogue_.entries["D100 - FW"] = {(downloads() / "FW/D100.dmg").string(),
                                       Install::kInstallModeMove,
                                       target,
                                       true,
                                       "D100",
                                       true};
    catalogue_.entries["Not an image"] = {
        (downloads() / "FW/D100.zip").string(), 2, target, false, "D100", true};
    catalogue_.entries["Mode 1"] = {
        (downloads() / "FW/D100.dmg").string(), 1, target, false, "E200", true};

    EXPECT_EQ(install("D100 - FW"), std::nullopt);
    const auto model = root() / "Library/Printers/Kavro/Firmware/D100";
    EXPECT_EQ(TempDir::entriesOf(model), (std::vector<std::string>{"ReadMe.txt", "Updater.app"}));
    struct stat info {};
    ASSERT_EQ(::stat((model / "ReadMe.txt/data").c_str(), &info), 0);
    // Owner and group may write and others may just read: a file made as 0644 becomes 0664.
    EXPECT_EQ(info.st_mode & 0777, 0664); // ug+wr,o+r,o-w
    // One folder was opened, and it is the model's own folder, not the common one above it.
    ASSERT_EQ(workspace_.openedURLs.size(), 1u);
    EXPECT_EQ(workspace_.openedURLs[0], "file://" + model.string());

    // Not a disk image: error 5, and the updater leaves the list; another mode: error 5.
    EXPECT_EQ(install("Not an image"), error(Code::kBadRequest));
    // The image now yields a file that exists, so the mode is the reason for the refusal and not
    // an image without files.
    files_.imageFiles = {(model / "ReadMe.txt").string()};
    EXPECT_EQ(install("Mode 1"), error(Code::kBadRequest));
    EXPECT_FALSE(std::filesystem::exists(root() / "Library/Printers/Kavro/Firmware/E200"));
    // The updater that was no image leaves the list in spite of its error, while the one with the
    // wrong mode stays.
    EXPECT_EQ(catalogue_.removed, (std::vector<std::string>{"D100 - FW", "Not an image"}));
}

TEST_F(InstallRequestTest, ModelCodeThatIsAPathInstallsNothing) {
    files_.imageFiles = {(downloads() / "x").string()};
    std::ofstream(downloads() / "x") << "x";
    // Joined to the folder, the model code gives /Library/Firmware/../../etc, which is /etc in the
    // root. The install then ends without an error and without moving the file.
    catalogue_.entries["Evil"] = {
        (downloads() / "E.dmg").string(), 2, "/Library/Firmware", false, "../../etc", true};
    EXPECT_EQ(install("Evil"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(downloads() / "x"));
    EXPECT_FALSE(std::filesystem::exists(root() / "etc"));
}

TEST_F(InstallRequestTest, DismissedPasswordPromptIsNoErrorAndTheSoftwareStays) {
    const auto package = installtest::buildDebianPackage(downloads(), "d", {{"usr/d", "d"}});
    TempDir scripts;
    const auto pkexec = scripts / "pkexec";
    // pkexec exits with 126 when the user dismisses the authentication dialogue, so this script
    // acts as a prompt that was closed.
    std::ofstream(pkexec) << "#!/bin/sh\nexit 126\n";
    ::chmod(pkexec.c_str(), 0700);
    // Replaces the direct start of the helper from the constructor by one that goes through the
    // script. The path is captured by value, as the function is called later.
    security_.setLauncherForTesting([pkexec] {
        return std::make_unique<FwlPkexecHelperLauncher>(FETCHWELL_PRIVILEGED, pkexec);
    });
    catalogue_.entries["Driver"] = {package.string(), Install::kInstallModeSilent};
    // Nothing gets installed, so the catalogue goes on calling the software older, and that keeps
    // it on the list although the request reports no error.
    catalogue_.entries["Driver"].stillOlder = true;
    const auto tar = makeTar(downloads(), "t.tar", {{"t", "t"}});
    catalogue_.entries["Tar"] = {tar.string(), 0};
    catalogue_.entries["Tar"].stillOlder = true;

    // A package and a tar archive are both tried, since each takes its own way to the helper.
    EXPECT_EQ(install("Driver"), std::nullopt);
    EXPECT_EQ(install("Tar"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(root() / "usr/d"));
    EXPECT_FALSE(std::filesystem::exists(root() / "t"));
    EXPECT_TRUE(catalogue_.removed.empty());
}

TEST_F(InstallRequestTest, NoHelperMeansError13ForPackagesAnd16ForFolders) {
    // Overrides the recording script with a path that does not exist. Nothing is recorded, so
    // TearDown has no requests to check.
    security_.setHelperPath(work_ / "no-helper");
    const auto package = installtest::buildDebianPackage(downloads(), "d", {{"usr/d", "d"}});
    const auto app = makeApplication(downloads() / "U/Inkline Utility.app", "1.3.0");
    catalogue_.entries["Driver"] = {package.string(), Install::kInstallModeSilent};
    catalogue_.entries["Utility"] = {app.string(), Install::kInstallModeMove,
                                     "/Applications/Kavro"};
    EXPECT_EQ(install("Driver"), error(Code::kPackageInstallFailed));
    EXPECT_EQ(install("Utility"), error(Code::kPlacingFilesFailed));
    // The application is still in the download folder, so a failed start of the helper does not
    // cost the user the download.
    EXPECT_TRUE(std::filesystem::exists(app));
}

TEST_F(InstallRequestTest, OpenedInstallerIsWaitedForUntilItsLastInstanceQuits) {
    const auto package = installtest::buildDebianPackage(downloads(), "i", {{"usr/i", "i"}});
    catalogue_.entries["Interactive"] = {package.string(), Install::kInstallModeOpenInstaller};
    // Set in the workspace's callback and polled by the test's wait, which may be on different
    // threads.
    std::atomic<long> openedPid{0};
    workspace_.onOpenWatched = [&](const std::filesystem::path& path, long pid) {
        // The launch notices carry path and process identifier as the desktop would send them.
        const platform::Dictionary info{
            {std::string(platform::Workspace::kApplicationPathKey), path.string()},
            {std::string(platform::Workspace::kApplicationProcessIdentifierKey),
             static_cast<std::int64_t>(pid)}};
        // Two instances launch; an unrelated program's notice is not counted.
        loop_.post([this, info] {
            // Two launches bring the number of running instances to two. The notice for "/other"
            // that follows must leave it there.
            center_.postNotification(
                std::string(platform::Workspace::kDidLaunchApplicationNotification), nullptr, info);
            center_.postNotification(
                std::string(platform::Workspace::kDidLaunchApplicationNotification), nullptr, info);
            center_.postNotification(
                std::string(platform::Workspace::kDidTerminateApplicationNotification), nullptr,
                platform::Dictionary{{std::string(platform::Workspace::kApplicationPathKey),
                                      std::string("/other")}});
        });
        // Set after the notices are posted, so once the test sees the identifier they are already
        // waiting in the loop.
        openedPid = pid;
    };
    // Queued by hand and not through run, because the test has to act while the request is still
    // waiting.
    const auto request = std::make_shared<Install>(&worker_, "Interactive");
    request->setInstallServices(services());
    worker_.putRequest(request);
    ASSERT_TRUE(fwltest::runManualLoopUntil(loop_, [&] { return openedPid != 0; }));
    // The quit notices carry the path alone, so an instance is recognised without its process
    // identifier.
    const platform::Dictionary info{
        {std::string(platform::Workspace::kApplicationPathKey), package.string()}};
    const auto terminate = [&] {
        center_.postNotification(
            std::string(platform::Workspace::kDidTerminateApplicationNotification), nullptr, info);
    };
    // Still running: the request waits, and cancel does not stop the install.
    loop_.runPending();
    request->cancel();
    // The first quit takes the count from two to one, so the request must still be waiting after
    // 300 milliseconds.
    terminate();
    EXPECT_FALSE(fwltest::runManualLoopUntil(
        loop_, [&] { return ends_ == 1; }, std::chrono::milliseconds(300)));
    // The path can be read for as long as the installer runs, and is absent once the request has
    // ended.
    EXPECT_EQ(request->installerFilePath(), package.string());
    // The second quit leaves no instance, and that ends the request.
    terminate();
    ASSERT_TRUE(fwltest::runManualLoopUntil(loop_, [&] { return ends_ == 1; }));
    EXPECT_EQ(request->installerFilePath(), std::nullopt);
    EXPECT_EQ(workspace_.watchedOpens, std::vector<std::filesystem::path>{package});
    const auto error =
        FwlError::fromValue(endInfo_.at(std::string(FwlServerAccessRequest::kErrorKey)));
    // The earlier cancel did not stop the wait, but it is what the request reports in the end. The
    // local variable hides the fixture's function, hence this->.
    EXPECT_EQ(error, this->error(Code::kCancelled));

    // An installer that cannot be opened is error 12.
    workspace_.watchSucceeds = false;
    EXPECT_EQ(install("Interactive"), this->error(Code::kInstallerNotOpened));
}

TEST_F(InstallRequestTest, OwnSoftwareOpensItsInstallerWithoutWaiting) {
    const auto package = installtest::buildDebianPackage(downloads(), "fetchwell", {{"a", "a"}});
    const auto app = makeApplication(downloads() / "Fetchwell.app", "2.0");
    catalogue_.entries["Fetchwell"] = {package.string(), 0};
    catalogue_.entries["Fetchwell app"] = {app.string(), 0};
    EXPECT_EQ(
        run(std::make_shared<FwlServerAccessRequestInstallOwnSoftware>(&worker_, "Fetchwell")),
        std::nullopt);
    // The installer is opened as a plain URL, and the request ends without any notice that it
    // quit. The last check of the test confirms that no watched open took place.
    ASSERT_EQ(workspace_.openedURLs.size(), 1u);
    EXPECT_EQ(workspace_.openedURLs[0], "file://" + package.string());
    // The maker's application is not an installer of the navigator.
    EXPECT_EQ(
        run(std::make_shared<FwlServerAccessRequestInstallOwnSoftware>(&worker_, "Fetchwell app")),
        error(Code::kBadRequest));
    // The same package as before now fails to open, so the workspace's answer alone makes the
    // difference.
    workspace_.openSucceeds = false;
    EXPECT_EQ(
        run(std::make_shared<FwlServerAccessRequestInstallOwnSoftware>(&worker_, "Fetchwell")),
        error(Code::kInstallerNotOpened));
    EXPECT_TRUE(workspace_.watchedOpens.empty());
}

TEST_F(InstallRequestTest, LaunchedApplicationIsWaitedForByItsIdentifier) {
    const auto app = makeApplication(root() / "Applications/Kavro/Inkline Utility.app", "1.3.0");
    // Runs when the workspace opens the application and posts a launch and a quit right after each
    // other, which is enough to end the wait.
    workspace_.onOpenWatched = [&](const std::filesystem::path&, long) {
        loop_.post([this] {
            // Another copy of the same application (same identifier, other path) counts too.
            const platform::Dictionary info{
                {std::string(platform::Workspace::kApplicationPathKey),
                 std::string("/elsewhere.app")},
                {std::string(platform::Workspace::kApplicationBundleIdentifierKey),
                 std::string("com.kavro.InklineUtility")}};
            center_.postNotification(
                std::string(platform::Workspace::kDidLaunchApplicationNotification), nullptr, info);
            center_.postNotification(
                std::string(platform::Workspace::kDidTerminateApplicationNotification), nullptr,
                info);
        });
    };
    auto request = std::make_shared<FwlServerAccessRequestLaunchApplication>(&worker_);
    // The path can be set after construction, as here, or given to the constructor, as for the
    // second request below.
    request->setApplicationPath(app.string());
    EXPECT_EQ(run(request), std::nullopt);
    // Read from the application's Info.plist, and it is what matched the notices, as their path
    // was a different one.
    EXPECT_EQ(request->applicationIdentifier(), "com.kavro.InklineUtility");

    workspace_.watchSucceeds = false;
    auto failing =
        std::make_shared<FwlServerAccessRequestLaunchApplication>(&worker_, app.string());
    // Launching has an error domain of its own, so the fixture's error function does not fit here.
    EXPECT_EQ(run(failing),
              FwlError(std::string(FwlServerAccessRequestLaunchApplication::kErrorDomain),
                       Code::kApplicationNotOpened));
}

} // namespace
