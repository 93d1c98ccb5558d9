// The vantle program in-process: the command line's files, and a first run against the demo
// channel server with a fresh support folder: terms accepted in the welcome panel, a message
// page in the window, the store saved and the launch agent written on close.
#include "client/app/qt/ClientProgram.h"

#include "client/app/qt/ChannelBrowserWidget.h"
#include "client/app/qt/MessageWindow.h"
#include "client/app/qt/MessageWindowPage.h"
#include "client/app/qt/PageWindow.h"
#include "client/app/qt/SupportFolderWatcher.h"
#include "client/app/qt/WelcomePanel.h"
#include "client/document/MyDocument.h"
#include "client/document/PrefsController.h"
#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/Topic.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/PropertyList.h"
#include "platform/SystemVersion.h"
#include "tests/support/DemoServer.h"
#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtWait.h"
#include "tests/support/qt/WebViewClick.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace client;

namespace fs = std::filesystem;
using platform::testing::RecordingProcessLauncher;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

namespace {

using suite::testing::clickWebViewUntil;
using suite::testing::waitFor;

TEST(ClientProgramFiles, FilesAreTheArgumentsThatAreNotFlags) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<fs::path> files;
    };
    const Case cases[] = {
        {{"/opt/Vantle.app/Contents/MacOS/vantle"}, {}},
        {{"vantle", "-s", "-a", "-wwwtest"}, {}},
        {{"vantle", "a.vantlerec", "-s", "/tmp/b c.vantlerec"},
         {"a.vantlerec", "/tmp/b c.vantlerec"}},
        {{"vantle", "", "notes.txt"}, {"notes.txt"}},
        // A user default given as "-KEY VALUE" is not a file.
        {{"vantle", "-HV_LOG_LEVEL", "1", "a.vantlerec", "-VantleRPCTimeout", "5"},
         {"a.vantlerec"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientProgram::filesFromArguments(c.arguments), c.files);
    }
}

class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SUITE_VANTLE_BUNDLE_PATH);
        MyDocument::resetFirstAutoLoad();
    }

    std::unique_ptr<ClientProgram> makeProgram(std::vector<std::string> arguments) {
        ClientProgram::Options options;
        options.process = platform::ProcessInfo(std::move(arguments));
        options.folders = platform::UserFolders(home.path(), home / "data", home / "config");
        options.bundlePath = fs::path(SUITE_VANTLE_BUNDLE_PATH);
        options.loaderLauncher = loader;
        options.soundLauncher = sounds;
        options.terminate = [this] { ++terminations; };
        options.workspace = workspace;
        // The preferences would run modally; here they only record that they were asked for.
        options.runPrefs = [this](MyDocument&, const std::optional<std::string>& mfgr, bool) {
            prefsShown.push_back(mfgr.value_or(""));
            return true;
        };
        options.languages = languages;
        fs::create_directories(home / "data");
        fs::create_directories(home / "config");
        return std::make_unique<ClientProgram>(std::move(options));
    }

    TempDir home;
    std::shared_ptr<RecordingProcessLauncher> loader = std::make_shared<RecordingProcessLauncher>();
    std::shared_ptr<RecordingProcessLauncher> sounds = std::make_shared<RecordingProcessLauncher>();
    std::shared_ptr<platform::testing::RecordingWorkspace> workspace =
        std::make_shared<platform::testing::RecordingWorkspace>();
    std::vector<std::string> prefsShown;
    int terminations = 0;
    // English unless a test asks for other languages.
    std::optional<std::vector<std::string>> languages = std::vector<std::string>{"en-US"};
};

TEST_F(ClientProgramTest, RecordFilesFromTheCommandLineAreRead) {
    // No server: the program still starts (server calls read as no result).
    ScopedEnv server("VANTLE_CHANNEL_SERVER", "http://127.0.0.1:9");
    const fs::path demoRecord = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() /
                                "resources" / "demo" / "demo.vantlerec";
    const fs::path record = home / "files" / "DEMO.vantlerec";
    fs::create_directories(record.parent_path());
    fs::copy_file(demoRecord, record);
    platform::testing::writeText(home / "files" / "notes.txt", "FNAM:Not a record\n");
    fs::copy_file(demoRecord, home / "files" / "old.vantlerec.bak");

    auto program =
        makeProgram({"vantle", "-s", record.string(), (home / "files" / "notes.txt").string(),
                     (home / "files" / "old.vantlerec.bak").string()});
    ASSERT_TRUE(program->start());
    EXPECT_TRUE(fs::exists(home / "data" / "Vantle" / "vantle.xml"));
    // Only the record file was read into the store; it stays where it was (outside the
    // support folder), and its document closes itself a second later.
    ASSERT_NE(program->document(), nullptr);
    EXPECT_EQ(program->document()->regRecords().size(), 1U);
    EXPECT_EQ(program->openRecordDocuments(), 1U);
    EXPECT_TRUE(fs::exists(record));
    EXPECT_TRUE(waitFor([&] { return program->openRecordDocuments() == 0; }, 5000));
    EXPECT_TRUE(program->openFile(home / "files" / "notes.txt"));
    EXPECT_EQ(program->document()->regRecords().size(), 1U);
}

TEST_F(ClientProgramTest, RecordFileDroppedIntoTheSupportFolderIsReadAndTrashed) {
    ScopedEnv server("VANTLE_CHANNEL_SERVER", "http://127.0.0.1:9");
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    const fs::path support = home / "data" / "Vantle";
    const fs::path demoRecord = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() /
                                "resources" / "demo" / "demo.vantlerec";

    // Before acceptance a dropped file waits; the acceptance itself reads it.
    fs::copy_file(demoRecord, support / "early.vantlerec");
    QTest::qWait(2 * SupportFolderWatcher::kQuietMilliseconds);
    MyDocument* doc = program->document();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->regRecords().empty());
    EXPECT_TRUE(fs::exists(support / "early.vantlerec"));
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return doc->haveAcceptedLicensing(); }));
    ASSERT_TRUE(waitFor([&] { return doc->regRecords().size() == 1; }, 5000));

    // While the program runs, a file dropped in is read and goes to the Trash.
    platform::testing::writeText(support / "later.vantlerec",
                                 ">BeginRecord\nFNAM:Later\n>BeginMfgrInfo\nmfgr:halv\n"
                                 ">BeginFileInfo\nid:later-file\n");
    ASSERT_TRUE(waitFor([&] { return doc->regRecords().size() == 2; }, 5000));
    // Both files were handed to the workspace's Trash (the recording one leaves them in
    // place, so the earlier one is handed over again on the later pass, and skipped as seen).
    const std::set<fs::path> recycled(workspace->recycledFiles.begin(),
                                      workspace->recycledFiles.end());
    EXPECT_EQ(recycled,
              (std::set<fs::path>{support / "early.vantlerec", support / "later.vantlerec"}));
    EXPECT_EQ(doc->regRecords().size(), 2U);
}

TEST_F(ClientProgramTest, FirstRunAcceptsTheTermsShowsAMessageAndSavesOnClose) {
    // The demo channels of the README's run, with their pages.
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());

    MessageWindow* window = program->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    WelcomePanel* panel = window->welcomePanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->isVisible());
    // The bundled welcome page is shown.
    ASSERT_TRUE(waitFor([&] { return panel->webView()->title() == "Welcome to Vantle"; }));
    // The developer menu's test record (a DEMO record) makes the DEMO channel visible.
    window->action("makeTestRecord")->trigger();
    QTest::mouseClick(panel->acceptButton(), Qt::LeftButton);

    MyDocument* doc = program->document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && doc->haveAcceptedLicensing(); }));
    EXPECT_EQ(server.methods().front(), "registerNewClient");

    // The automatic load shows the first message's page.
    ASSERT_TRUE(waitFor([&] {
        return doc->currentMessage() != nullptr && !doc->frameStatus().has_value() &&
               doc->resourceStatus().has_value();
    })) << "frame status: "
        << doc->frameStatus().value_or("(none)")
        << ", watched channels: " << doc->watchedChannels().size();
    EXPECT_FALSE(window->urlLine()->text().isEmpty());
    // The channel's icon comes from the server.
    EXPECT_TRUE(
        waitFor([&] { return window->valueLabel(WindowValue::ChannelSmallIcon)->isVisible(); }));
    EXPECT_TRUE(window->title().endsWith(" Messages")) << window->title().toStdString();
    // Under a real X server (the end-to-end run under Xvfb) the screen can be kept as a
    // picture: the README's screenshot is made this way.
    if (const char* shot = std::getenv("VANTLE_SCREENSHOT"); shot && *shot) {
        QTest::qWait(1500);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(shot)));
    }

    // The run that accepted the terms shows no new-channel notice (it comes 4 s after).
    QTest::qWait(4500);
    EXPECT_EQ(window->findChild<QMessageBox*>("alert"), nullptr);

    // Checking for messages shows the indicator for half a second.
    window->action("checkForMessages")->trigger();
    EXPECT_TRUE(window->checkIndicator()->isVisible());
    EXPECT_TRUE(waitFor([&] { return !window->checkIndicator()->isVisible(); }, 3000));
    EXPECT_NE(doc->currentMessage(), nullptr);

    // The update hook marks the message being read unread again.
    store::Message* reading = doc->currentMessage();
    EXPECT_FALSE(reading->valueForKey("msg_viewed_date").isNull());
    program->updaterWillInstallUpdate();
    EXPECT_TRUE(reading->valueForKey("msg_viewed_date").isNull());

    window->close();
    EXPECT_EQ(terminations, 1);
    program->finish();

    const fs::path store = home / "data" / "Vantle" / "vantle.xml";
    const std::string saved = platform::testing::readText(store);
    EXPECT_NE(saved.find("have_accepted_license"), std::string::npos);
    const fs::path agent = home / "config" / "LaunchAgents" / "vantle.plist";
    ASSERT_TRUE(fs::exists(agent));
    const auto plist = platform::PropertyList::readFile(agent);
    ASSERT_TRUE(plist && plist->find("Label"));
    EXPECT_EQ(plist->find("Label")->stringValue(), "com.halvane.VantleLauncher");
    const auto lines = loader->commandLines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].at(1), "remove");
    EXPECT_EQ(lines[1].at(1), "load");
    EXPECT_EQ(lines[1].at(2), agent.string());
}

// The header fields reach the program's filters: the demo's topics filtered on the platform
// ("Mac") and on the system version (the build's compatibility version, 10.6.x by default)
// are shown, in the preferences' lists and in the browser, while a channel filtered on
// another platform stays hidden.
TEST_F(ClientProgramTest, FirstRunShowsTheTopicsFilteredOnThePlatform) {
    ScopedEnv noVersion(platform::SystemVersion::kOverrideEnvironmentVariable, std::nullopt);
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    window->action("makeTestRecord")->trigger();
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    MyDocument* doc = program->document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && doc->haveAcceptedLicensing(); }));
    ASSERT_TRUE(waitFor([&] { return doc->currentMessage() != nullptr; }));

    // What the preferences list: the channels and topics that their filters leave visible.
    std::map<std::string, std::set<std::string>> listed;
    for (store::Channel* channel :
         PrefsController::arrangedChannels(doc->channelMgr().channelsWithInfo())) {
        auto& topics = listed[channel->valueForKey("channel_title").stringValue()];
        for (store::Topic* topic : channel->filteredTopics()) {
            topics.insert(topic->valueForKey("topic_title").stringValue());
        }
    }
    // The demo's system topic asks for a version text beginning with 10.5 or 10.6.
    const std::string version = platform::SystemVersion::compatibilityVersion();
    const bool compatibleSystem = version.rfind("10.5", 0) == 0 || version.rfind("10.6", 0) == 0;
    std::set<std::string> demoTopics{"Product News", "Tips for Mac Users"};
    if (compatibleSystem) {
        demoTopics.insert("Mac OS X 10.5 and 10.6");
    }
    EXPECT_EQ(listed["Demo Products"], demoTopics);
    EXPECT_FALSE(listed.contains("Orbitline Cameras"));

    // The browser: the Demo channel's topic column lists the Mac topic.
    ChannelBrowserWidget* browser = window->browser();
    ASSERT_NE(browser, nullptr);
    auto rowsOf = [&](int column) {
        std::vector<std::string> rows;
        const QAbstractItemModel* model = browser->columnView(column)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            rows.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return rows;
    };
    const auto channels = rowsOf(0);
    const auto demoRow = std::find(channels.begin(), channels.end(), "Demo Products");
    ASSERT_NE(demoRow, channels.end());
    window->browserSelectRow(static_cast<int>(demoRow - channels.begin()), 0);
    window->sendBrowserAction();
    const auto topics = rowsOf(1);
    EXPECT_NE(std::find(topics.begin(), topics.end(), "Tips for Mac Users"), topics.end())
        << topics.size();
    program->finish();
}

// The vantle program itself judges the demo's platform and system filters with this
// machine's header fields: a channel that was hidden at the last run is evaluated again at
// start-up, and its topics' filters ask for "plat" and "osys".
TEST_F(ClientProgramTest, ProgramAnswersThePlatformAndSystemHeadersOfItsFilters) {
    ScopedEnv noVersion(platform::SystemVersion::kOverrideEnvironmentVariable, std::nullopt);
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    // A store with a DEMO record whose channel was hidden at the last run, and no topic
    // subscribed, so that "-s" ends the program once it has synchronised.
    {
        auto program = makeProgram({"vantle"});
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(waitFor([&] { return program->window()->welcomePanel() != nullptr; }));
        program->window()->action("makeTestRecord")->trigger();
        QTest::mouseClick(program->window()->welcomePanel()->acceptButton(), Qt::LeftButton);
        MyDocument* doc = program->document();
        ASSERT_TRUE(waitFor([&] { return doc->haveAcceptedLicensing(); }));
        for (store::Channel* channel : doc->channelMgr().channelsWithInfo()) {
            channel->setValueForKey(platform::Value("1"), "channel_was_filtered");
            for (store::Topic* topic : channel->topics()) {
                topic->setValueForKey(platform::Value(false), "subscribed");
            }
        }
        program->finish();
    }

    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
    ScopedEnv loaderPath("VANTLE_LAUNCHCTL", "/bin/true");
    ScopedEnv platformName("QT_QPA_PLATFORM", "offscreen");
    // The program's instance socket goes into the test's own runtime folder.
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
    ASSERT_TRUE(server.clearCalls());
    platform::ChildProcessLauncher launcher;
    const platform::ProcessResult result = launcher.run(
        "/usr/bin/timeout",
        {"60", (fs::path(SUITE_VANTLE_BUNDLE_PATH) / "Contents" / "MacOS" / "vantle").string(),
         "-s"},
        {platform::ChildStream::Capture, platform::ChildStream::Null});
    ASSERT_TRUE(result.started());
    EXPECT_EQ(result.terminationStatus, 0);
    const std::string& out = result.standardOutput;
    EXPECT_NE(out.find("sexp_header Returning Mac for plat\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sexp_header Returning " + platform::SystemVersion::compatibilityVersion() +
                       " for osys\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("sexp_header Returning  for"), std::string::npos) << out;

    // The program's channel list request carries the system version too, as major.minor.
    const platform::SystemVersion::Parts parts =
        platform::SystemVersion::partsOf(platform::SystemVersion::compatibilityVersion());
    const std::string osys = std::to_string(parts.major) + "." + std::to_string(parts.minor);
    int channelListCalls = 0;
    for (const platform::Value& call : server.calls()) {
        if (call.find("method") == nullptr ||
            call.find("method")->stringValue() != "getAllChannelsWithInfo") {
            continue;
        }
        ++channelListCalls;
        const platform::Value* params = call.find("params");
        ASSERT_TRUE(params != nullptr && params->isArray() && !params->asArray()->empty());
        const platform::Value* sent = params->asArray()->front().find("osys");
        ASSERT_NE(sent, nullptr) << call.description();
        EXPECT_EQ(sent->stringValue(), osys);
    }
    EXPECT_EQ(channelListCalls, 1);
}

TEST_F(ClientProgramTest, QuietStartWithNothingToShowEnds) {
    // A store whose terms were accepted, made by a first run without a server.
    ScopedEnv server("VANTLE_CHANNEL_SERVER", "http://127.0.0.1:9");
    {
        auto program = makeProgram({"vantle"});
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(waitFor([&] { return program->window()->welcomePanel() != nullptr; }));
        QTest::mouseClick(program->window()->welcomePanel()->acceptButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return program->document()->haveAcceptedLicensing(); }));
        program->finish();
    }

    // The program itself with "-s": nothing to show, so it ends during start-up, before its
    // event loop runs (bounded by timeout(1), which answers 124 on a hang).
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
    ScopedEnv loaderPath("VANTLE_LAUNCHCTL", "/bin/true");
    ScopedEnv platformName("QT_QPA_PLATFORM", "offscreen");
    // The program's instance socket goes into the test's own runtime folder.
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
    platform::ChildProcessLauncher launcher;
    const platform::ProcessResult result = launcher.run(
        "/usr/bin/timeout",
        {"60", (fs::path(SUITE_VANTLE_BUNDLE_PATH) / "Contents" / "MacOS" / "vantle").string(),
         "-s"});
    ASSERT_TRUE(result.started());
    EXPECT_FALSE(result.terminatedBySignal);
    EXPECT_EQ(result.terminationStatus, 0);
}

// A channel whose filter hides it for every record (the demo's "Orbitline Cameras", shown on
// other platforms only) brings its message into the store, but the window never shows it:
// not in the browser, not by the automatic load or next/previous, not in the badge.
TEST_F(ClientProgramTest, ChannelsHiddenByTheirFiltersAreNeitherShownNorCounted) {
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    window->action("makeTestRecord")->trigger();
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    MyDocument* doc = program->document();
    ASSERT_TRUE(waitFor([&] { return doc->currentMessage() != nullptr; }));

    // The hidden channel's message is in the store, unread.
    store::Message* hidden = nullptr;
    const auto messages =
        doc->managedObjectContext().executeFetchRequest(store::FetchRequest{"Message", {}, {}});
    ASSERT_TRUE(messages.has_value());
    for (store::ManagedObject* object : *messages) {
        if (object->valueForKey("msg_id").stringValue() == "orbt-offer-1") {
            hidden = static_cast<store::Message*>(object);
        }
    }
    ASSERT_NE(hidden, nullptr);
    ASSERT_TRUE(hidden->isUnviewed());

    QStringList channels;
    const QAbstractItemModel* column0 = window->browser()->columnView(0)->model();
    for (int row = 0; row < column0->rowCount(); ++row) {
        channels << column0->index(row, 0).data().toString();
    }
    EXPECT_FALSE(channels.isEmpty());
    EXPECT_FALSE(channels.contains("Orbitline Cameras")) << channels.join(", ").toStdString();

    // Next message walks every shown message once; the hidden one is never loaded, and once
    // all shown messages are read the badge shows nothing.
    std::set<std::string> visited{doc->currentMessage()->valueForKey("msg_id").stringValue()};
    for (int step = 0; step < 20; ++step) {
        store::Message* before = doc->currentMessage();
        doc->nextMessage();
        if (doc->currentMessage() == before) {
            break;
        }
        visited.insert(doc->currentMessage()->valueForKey("msg_id").stringValue());
    }
    EXPECT_GT(visited.size(), 1U);
    EXPECT_EQ(visited.count("orbt-offer-1"), 0U);
    EXPECT_TRUE(hidden->isUnviewed());
    EXPECT_EQ(doc->numUnreadMessages(), 0);
    EXPECT_EQ(program->iconCount(), 0);
    program->finish();
}

// In the running program, a message page's link with a named target opens a page window, a
// plain link opens in the default browser, and either way the message window's status line is
// left with nothing loading.
TEST_F(ClientProgramTest, LinksOpeningElsewhereLeaveNothingLoading) {
    const fs::path pages = home / "pages";
    fs::create_directories(pages);
    platform::testing::writeText(pages / "details.html",
                                 "<html><head><title>Details</title></head></html>");
    platform::testing::writeText(
        pages / "offer.html",
        "<html><body style='margin:0'><a href='details.html' target='details' "
        "style='display:block;width:100vw;height:100vh'>details</a></body></html>");
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    demo.pagesFolder = pages;
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    MyDocument* doc = program->document();
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && doc->haveAcceptedLicensing(); }));

    std::vector<PageWindow*> opened;
    QObject::connect(window, &MessageWindow::pageWindowOpened,
                     [&](PageWindow* made) { opened.push_back(made); });
    doc->loadURL(server.address() + "/pages/offer.html");
    ASSERT_TRUE(waitFor([&] {
        return window->webView()->url().fileName() == "offer.html" && !doc->frameStatus();
    }));
    ASSERT_TRUE(
        clickWebViewUntil(window->webView(), QPoint(40, 40), "A", [&] { return !opened.empty(); }));
    ASSERT_TRUE(waitFor([&] { return opened.front()->windowTitle() == "Details"; }));
    EXPECT_TRUE(waitFor([&] { return !doc->frameStatus().has_value(); }, 3000))
        << "frame status: " << doc->frameStatus().value_or("(none)");
    EXPECT_FALSE(window->frameStatusLabel()->isVisible());
    EXPECT_EQ(window->webView()->url().fileName(), "offer.html");

    // Without the target the click goes to the default browser; nothing is left loading.
    QVariant done;
    window->page()->runJavaScript("document.querySelector('a').removeAttribute('target'); 1",
                                  [&](const QVariant& value) { done = value; });
    ASSERT_TRUE(waitFor([&] { return done.isValid(); }));
    ASSERT_TRUE(clickWebViewUntil(window->webView(), QPoint(40, 40), "A",
                                  [&] { return !workspace->openedURLs.empty(); }));
    EXPECT_TRUE(waitFor([&] { return !doc->frameStatus().has_value(); }, 3000))
        << "frame status: " << doc->frameStatus().value_or("(none)");
    EXPECT_EQ(window->urlLine()->text().toStdString(), server.address() + "/pages/offer.html");
    program->finish();
}

// The program looks its texts up in the user's languages, then in English: with German first
// the browser's column titles come from the application folder's German table.
TEST_F(ClientProgramTest, TextsComeInTheUsersLanguage) {
    ScopedEnv server("VANTLE_CHANNEL_SERVER", "http://127.0.0.1:9");
    struct Case {
        std::vector<std::string> languages;
        QStringList titles;
    };
    const Case cases[] = {
        {{"de-AT", "de", "en"}, {"Kan\u00e4le", "Themen", "Nachrichten"}},
        // A language without a table falls back to English.
        {{"fr-FR", "fr"}, {"Channels", "Topics", "Messages"}},
    };
    for (const Case& c : cases) {
        languages = c.languages;
        auto program = makeProgram({"vantle"});
        ASSERT_TRUE(program->start());
        ASSERT_NE(program->window(), nullptr);
        const ChannelBrowserWidget* browser = program->window()->browser();
        EXPECT_EQ((QStringList{browser->columnTitle(0), browser->columnTitle(1),
                               browser->columnTitle(2)}),
                  c.titles);
        program->finish();
        program.reset();
        fs::remove_all(home / "data" / "Vantle");
    }
    platform::Bundle::setPreferredLanguages({});
}

// The demo's welcome message uses "external" as pages written for the client do: it reads the
// version and its message id at once, and its button opens the preferences on its channel.
TEST_F(ClientProgramTest, MessagePageReadsExternalAndOpensThePreferences) {
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    window->action("makeTestRecord")->trigger();
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    MyDocument* doc = program->document();
    ASSERT_TRUE(waitFor([&] { return doc->currentMessage() != nullptr; }));

    store::Message* welcome = nullptr;
    const auto messages =
        doc->managedObjectContext().executeFetchRequest(store::FetchRequest{"Message", {}, {}});
    for (store::ManagedObject* object : *messages) {
        if (object->valueForKey("msg_url").stringValue().find("demo-welcome.html") !=
            std::string::npos) {
            welcome = static_cast<store::Message*>(object);
        }
    }
    ASSERT_NE(welcome, nullptr);
    const std::string id = welcome->valueForKey("msg_id").stringValue();
    doc->loadMessage(welcome);
    const auto pageText = [&](const char* script) {
        QVariant value;
        window->page()->runJavaScript(QString::fromUtf8(script),
                                      [&](const QVariant& result) { value = result; });
        waitFor([&] { return value.isValid(); });
        return value.toString().toStdString();
    };
    ASSERT_TRUE(waitFor([&] {
        return pageText("document.getElementById('client') ? "
                        "document.getElementById('client').textContent : ''")
                   .find("as message " + id) != std::string::npos;
    })) << pageText("document.body ? document.body.innerText : ''");

    prefsShown.clear();
    EXPECT_EQ(pageText("document.getElementById('subscriptions').click(); 'clicked'"), "clicked");
    EXPECT_EQ(prefsShown, std::vector<std::string>{"DEMO"});
    program->finish();
}

// In the running program, Down in the message column shows the next message and marks it
// read, as a click on it does.
TEST_F(ClientProgramTest, DownInTheMessageColumnShowsTheNextMessageAndMarksItRead) {
    channelservice::testing::DemoServer::Options demo;
    demo.fixture = fs::path(SUITE_FIXTURES_DIR).parent_path().parent_path() / "resources" / "demo" /
                   "channels.plist";
    channelservice::testing::DemoServer server(demo);
    ScopedEnv address("VANTLE_CHANNEL_SERVER", server.address());
    auto program = makeProgram({"vantle"});
    ASSERT_TRUE(program->start());
    MessageWindow* window = program->window();
    ASSERT_TRUE(waitFor([&] { return window->welcomePanel() != nullptr; }));
    window->action("makeTestRecord")->trigger();
    QTest::mouseClick(window->welcomePanel()->acceptButton(), Qt::LeftButton);
    MyDocument* doc = program->document();
    ASSERT_TRUE(waitFor([&] { return doc->currentMessage() != nullptr; }));
    ChannelBrowserWidget* browser = window->browser();
    ASSERT_GE(browser->numberOfRowsShownInColumn(2), 2);
    ASSERT_EQ(browser->selectedRowInColumn(2), 0);

    store::Message* first = doc->currentMessage();
    browser->columnView(2)->setFocus();
    QTest::keyClick(browser->columnView(2), Qt::Key_Down);
    EXPECT_EQ(browser->selectedRowInColumn(2), 1);
    store::Message* second = doc->currentMessage();
    ASSERT_NE(second, first);
    EXPECT_FALSE(second->valueForKey("msg_viewed_date").isNull());
    EXPECT_TRUE(waitFor([&] {
        return window->urlLine()->text().toStdString() ==
               second->valueForKey("msg_url").stringValue();
    })) << window->urlLine()->text().toStdString();
    program->finish();
}

} // namespace
