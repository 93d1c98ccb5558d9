// The real `fetchwell --list-updates [--json]` executable against the demo servers: the demo
// update-information server, a private CUPS scheduler and a copy of the demo system root, with
// no display at all.
#include "platform/ChildProcess.h"
#include "platform/PropertyList.h"
#include "tests/support/DemoUpdateServerProcess.h"
#include "tests/support/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using demoupdate::testing::DemoUpdateServerProcess;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

namespace {

// The signed copy of the demo tree that the build makes: packages and RCX archives are
// accepted only with their signatures.
DemoUpdateServerProcess::Options signedTree() {
    DemoUpdateServerProcess::Options options;
    options.root = DEMO_UPDATES;
    return options;
}

struct Row {
    std::string uniqueName;
    std::string name;
    std::string version;
    std::string size;
    bool ticked = false;
    bool operator==(const Row&) const = default;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// The text form's rows; absent when a line is not five fields or the header is wrong.
std::optional<std::vector<Row>> parseText(const std::string& output) {
    const std::vector<std::string> lines = splitLines(output);
    if (lines.empty() || lines.front() != "unique software name\tname\tversion\tsize\tticked") {
        return std::nullopt;
    }
    std::vector<Row> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitTabs(lines[i]);
        if (fields.size() != 5 || (fields[4] != "yes" && fields[4] != "no")) {
            return std::nullopt;
        }
        rows.push_back(Row{fields[0], fields[1], fields[2], fields[3], fields[4] == "yes"});
    }
    return rows;
}

// The JSON form's rows; absent when it is not an array of objects with the five fields.
std::optional<std::vector<Row>> parseJSON(const std::string& output) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(output), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<Row> rows;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        for (const char* key : {"uniqueSoftwareName", "displayName", "version", "size"}) {
            if (!object.value(QLatin1String(key)).isString()) {
                return std::nullopt;
            }
        }
        if (!object.value(QLatin1String("ticked")).isBool() || object.size() != 5) {
            return std::nullopt;
        }
        rows.push_back(Row{object.value("uniqueSoftwareName").toString().toStdString(),
                           object.value("displayName").toString().toStdString(),
                           object.value("version").toString().toStdString(),
                           object.value("size").toString().toStdString(),
                           object.value("ticked").toBool()});
    }
    return rows;
}

// A copy of the demo root, a home folder and the environment of a user's shell without a
// display; the scheduler and the update server are the test's.
class FetchwellListingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (PrivateCupsServer::missingTool()) {
            return;
        }
        suiteFolder_ = new TempDir();
        withQueue_ = new PrivateCupsServer();
        withoutQueue_ = new PrivateCupsServer();
        if (withQueue_->start(suiteFolder_->path() / "cups") ||
            withQueue_->addQueue("Inkline_D100", DEMO_PRINTER_PPD) ||
            withoutQueue_->start(suiteFolder_->path() / "cups-empty")) {
            suiteError_ = "the private CUPS schedulers did not start";
        }
    }
    static void TearDownTestSuite() {
        delete withQueue_;
        delete withoutQueue_;
        delete suiteFolder_;
        withQueue_ = nullptr;
        withoutQueue_ = nullptr;
        suiteFolder_ = nullptr;
    }

    void SetUp() override {
        if (const auto missing = PrivateCupsServer::missingTool()) {
            GTEST_SKIP() << *missing;
        }
        ASSERT_TRUE(suiteError_.empty()) << suiteError_;
        root_ = folder_ / "root";
        fs::copy(DEMO_ROOT, root_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(folder_ / "home");
    }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    // Runs fetchwell with the arguments (bounded by `timeout`) against the given scheduler
    // and update server address.
    Run run(const std::vector<std::string>& arguments, const PrivateCupsServer* cups,
            const std::string& updateServer) {
        ScopedEnv home("HOME", (folder_ / "home").string());
        ScopedEnv config("XDG_CONFIG_HOME", (folder_ / "home/config").string());
        ScopedEnv data("XDG_DATA_HOME", (folder_ / "home/share").string());
        ScopedEnv suiteRoot("SUITE_ROOT", root_.string());
        ScopedEnv updates("FETCHWELL_UPDATE_SERVER", updateServer);
        ScopedEnv cupsServer("CUPS_SERVER",
                             cups ? std::optional<std::string>(cups->address()) : std::nullopt);
        ScopedEnv version("SUITE_SYSTEM_VERSION", std::nullopt);
        ScopedEnv country("DEMO_INFO_COUNTRY", std::string("US"));
        ScopedEnv language("DEMO_INFO_LANGUAGE", std::string("en"));
        // No display of any kind: the listing must not need one.
        ScopedEnv display("DISPLAY", std::nullopt);
        ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        ScopedEnv platformName("QT_QPA_PLATFORM", std::nullopt);

        const std::optional<fs::path> timeout = platform::findExecutable("timeout");
        std::vector<std::string> args{"60", FETCHWELL_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        platform::ChildProcessLauncher launcher;
        platform::ProcessOptions options;
        options.standardOutput = platform::ChildStream::Capture;
        options.standardError = platform::ChildStream::Capture;
        const platform::ProcessResult result =
            timeout ? launcher.run(*timeout, args, options)
                    : launcher.run(FETCHWELL_PATH, arguments, options);
        Run ran;
        ran.status = result.started() && !result.terminatedBySignal ? result.terminationStatus : -1;
        ran.out = result.standardOutput;
        ran.err = result.standardError;
        return ran;
    }

    static inline TempDir* suiteFolder_ = nullptr;
    static inline PrivateCupsServer* withQueue_ = nullptr;
    static inline PrivateCupsServer* withoutQueue_ = nullptr;
    static inline std::string suiteError_;
    TempDir folder_;
    fs::path root_;
};

TEST_F(FetchwellListingTest, ListsTheDemoPrintersSoftwareInTextAndJSON) {
    DemoUpdateServerProcess server(signedTree());
    const Run text = run({"--list-updates"}, withQueue_, server.address());
    ASSERT_EQ(text.status, 0) << text.err;
    const std::optional<std::vector<Row>> textRows = parseText(text.out);
    ASSERT_TRUE(textRows) << text.out;

    const Run json = run({"--list-updates", "--json"}, withQueue_, server.address());
    ASSERT_EQ(json.status, 0) << json.err;
    const std::optional<std::vector<Row>> jsonRows = parseJSON(json.out);
    ASSERT_TRUE(jsonRows) << json.out;

    // The window's list, in its order (by name).
    std::vector<std::string> names;
    for (const Row& row : *jsonRows) {
        names.push_back(row.name);
        EXPECT_FALSE(row.uniqueName.empty());
        EXPECT_FALSE(row.version.empty()) << row.name;
        EXPECT_TRUE(row.size.ends_with(" MB")) << row.size;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Inkline D100 Color Profiles",
                                               "Inkline D100 Firmware Updater (Inkline D100)",
                                               "Inkline D100 Printer Driver", "Inkline Utility"}));
    EXPECT_EQ(*textRows, *jsonRows);
    // The consent was the command itself: no alert was written.
    EXPECT_EQ(json.err.find("Alert."), std::string::npos) << json.err;

    std::string log;
    for (const std::string& line : server.requests()) {
        log += line + "\n";
    }
    EXPECT_NE(log.find("CTI=61"), std::string::npos) << log;
    EXPECT_NE(log.find("InklineD100Utility/info.xml"), std::string::npos) << log;
    // The download folder is removed again at the end.
    EXPECT_FALSE(fs::exists(root_ / "tmp/KavroFetchwellTmp"));
}

// A Linux system has no version file and SUITE_SYSTEM_VERSION is unset here: the program's
// system-version gate takes the build's compatibility version and lets the listing run.
TEST_F(FetchwellListingTest, WithoutAVersionFileTheBuildsVersionPassesTheGate) {
    ASSERT_TRUE(fs::remove(root_ / "System/Library/CoreServices/SystemVersion.plist"));
    DemoUpdateServerProcess server(signedTree());
    const Run listed = run({"--list-updates", "--json"}, withQueue_, server.address());
    EXPECT_EQ(listed.err.find("not supported"), std::string::npos) << listed.err;
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::optional<std::vector<Row>> rows = parseJSON(listed.out);
    ASSERT_TRUE(rows) << listed.out;
    EXPECT_FALSE(rows->empty());
}

// Runs that end without a list of updates: the exit status tells why.
TEST_F(FetchwellListingTest, ExitStatusSaysWhyNothingIsOffered) {
    struct Case {
        const char* what;
        std::string mode; // the server's mode; "stopped" = no server listening
        bool withQueue;
        const char* systemVersion; // null = the demo system's
        int status;
        bool alertOnStandardError;
    };
    const std::vector<Case> cases{
        {"no printer of the maker", "normal", false, nullptr, 3, false},
        // The HTTP status decides nothing in the list requests: an error page reads as an empty
        // list, so the window says that no device of the maker has software, and so does the
        // listing.
        {"server answers HTTP errors", "http-error", true, nullptr, 3, false},
        {"server stopped", "stopped", true, nullptr, 1, true},
        // Every demo package needs 10.5 or later: on 10.4.11, where the navigator still runs,
        // each fails the system range, so the list is there but nothing needs updating.
        {"system older than every package", "normal", true, "10.4.11", 2, false},
    };
    const fs::path versionFile = root_ / "System/Library/CoreServices/SystemVersion.plist";
    const std::optional<platform::Value> demoVersion =
        platform::PropertyList::readFile(versionFile);
    ASSERT_TRUE(demoVersion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Value version = c.systemVersion
                                            ? platform::Value(platform::Dictionary{
                                                  {"ProductVersion", std::string(c.systemVersion)}})
                                            : *demoVersion;
        ASSERT_TRUE(platform::PropertyList::writeFile(versionFile, version));
        std::unique_ptr<DemoUpdateServerProcess> server;
        std::string address;
        if (c.mode == "stopped") {
            DemoUpdateServerProcess stopped;
            address = stopped.address();
            stopped.stop();
        } else {
            DemoUpdateServerProcess::Options options = signedTree();
            options.mode = c.mode;
            server = std::make_unique<DemoUpdateServerProcess>(options);
            address = server->address();
        }
        const Run ran =
            run({"--list-updates", "--json"}, c.withQueue ? withQueue_ : withoutQueue_, address);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        if (c.status == 1) {
            EXPECT_EQ(ran.out, "");
        } else {
            const std::optional<std::vector<Row>> rows = parseJSON(ran.out);
            ASSERT_TRUE(rows) << ran.out;
            EXPECT_TRUE(rows->empty());
        }
        EXPECT_EQ(!ran.err.empty(), c.alertOnStandardError) << ran.err;
    }
}

TEST_F(FetchwellListingTest, BadArgumentsExit64WithUsage) {
    const std::vector<std::vector<std::string>> cases{
        {"--json"},
        {"--list-updates", "--verbose"},
        {"--list-updates", "--json", "--json"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        // No server at all: the arguments are refused before anything is contacted.
        const Run ran = run(arguments, nullptr, "http://127.0.0.1:9");
        EXPECT_EQ(ran.status, 64);
        EXPECT_EQ(ran.out, "");
        EXPECT_NE(ran.err.find("usage: fetchwell"), std::string::npos) << ran.err;
    }
}

} // namespace
