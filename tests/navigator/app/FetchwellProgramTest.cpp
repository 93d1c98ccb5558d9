// The fetchwell program in-process against the demo servers: the demo update-information
// server, a private CUPS scheduler with the demo printer's queue and a copy of the demo system
// root. The window ends up listing the demo printer's software.
#include "navigator/app/FetchwellProgram.h"

#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtMainWindow.h"
#include "navigator/workflow/FwlMainWindowController.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/navigator/devices/PrivateCupsServer.h"
#include "tests/platform/TestSupport.h"
#include "tests/qt/QtWait.h"
#include "tests/tools/DemoUpdateServerProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using suite::testing::waitFor;

namespace {

// Presses a button of the next modal message box once it is up; gives up after about 20 s.
void pressWhenModal(int buttonIndex, std::vector<std::string>* titles, int attemptsLeft = 400) {
    QTimer::singleShot(50, [buttonIndex, titles, attemptsLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (attemptsLeft > 0) {
                pressWhenModal(buttonIndex, titles, attemptsLeft - 1);
            }
            return;
        }
        titles->push_back(box->text().toStdString());
        const auto buttons = FwlQtAlertPresenter::buttonsOf(*box);
        if (buttonIndex < buttons.size()) {
            buttons[buttonIndex]->click();
        } else {
            box->done(0);
        }
    });
}

TEST(FetchwellProgramTest, ListsTheDemoPrintersSoftwareFromTheDemoServers) {
    if (const auto missing = PrivateCupsServer::missingTool()) {
        GTEST_SKIP() << *missing;
    }
    TempDir folder;
    PrivateCupsServer cups;
    ASSERT_EQ(cups.start(folder / "cups"), std::nullopt);
    ASSERT_EQ(cups.addQueue("Inkline_D100", DEMO_PRINTER_PPD), std::nullopt);
    cups.useFromThisProcess();
    demoupdate::testing::DemoUpdateServerProcess server;

    // The demo system on a copy, so that what the program writes stays in this test's folder.
    const fs::path root = folder / "root";
    fs::copy(DEMO_ROOT, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Log mode: the chain's log lines on standard error tell how far a failing run came.
    fs::create_directories(root / "Users/Shared");
    ASSERT_EQ(platform::PropertyList::writeFile(root / "Users/Shared/com.kavro.Fetchwell.plist",
                                                platform::Dictionary{{"LogModeKey", true}}),
              "");
    fs::create_directories(folder / "home");
    ScopedEnv home("HOME", (folder / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "home/config").string());
    ScopedEnv data("XDG_DATA_HOME", (folder / "home/share").string());
    ScopedEnv suiteRoot("SUITE_ROOT", root.string());
    ScopedEnv updates("FETCHWELL_UPDATE_SERVER", server.address());
    ScopedEnv version("SUITE_SYSTEM_VERSION", std::nullopt);
    // The demo information service answers the user's locale: a US English one.
    ScopedEnv country("DEMO_INFO_COUNTRY", std::string("US"));
    ScopedEnv language("DEMO_INFO_LANGUAGE", std::string("en"));

    platform::UserDefaults defaults(folder / "home/defaults.plist", {});
    int terminations = 0;
    FetchwellProgram::Options options;
    options.layout = platform::SystemLayout(root);
    options.bundlePath = fs::path(FETCHWELL_BUNDLE_DIR);
    options.defaults = &defaults;
    options.terminate = [&terminations] { ++terminations; };
    ASSERT_TRUE(FetchwellProgram::systemVersionAllowsStart(options.layout));
    FetchwellProgram program(std::move(options));
    std::vector<std::string> alerts;
    // Alert 1000: Yes.
    pressWhenModal(0, &alerts);
    ASSERT_TRUE(program.start());

    FwlQtMainWindow& window = program.window();
    const platform::Bundle bundle{fs::path(FETCHWELL_BUNDLE_DIR)};
    const QString updates_guide = QString::fromStdString(
        bundle.localizedString("Main.Message.UpDate").value_or("Main.Message.UpDate"));
    ASSERT_TRUE(waitFor([&] { return window.guideLabel()->text() == updates_guide; }))
        << "guide: " << window.guideLabel()->text().toStdString();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.progressSheet()->isVisible());

    FwlSoftwareTableModel& model = *window.model();
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.push_back(model.data(model.index(row, 1)).toString().toStdString());
    }
    // The demo printer reports older firmware than the server's RCX file, so its firmware
    // updater is offered beside the two packages.
    EXPECT_EQ(names, (std::vector<std::string>{"Inkline D100 Firmware Updater (Inkline D100)",
                                               "Inkline D100 Printer Driver", "Inkline Utility"}));
    EXPECT_TRUE(window.installPushButton()->isEnabled());
    // The server was asked for the lists and for the information of each offered package.
    std::string log;
    for (const std::string& line : server.requests()) {
        log += line + "\n";
    }
    EXPECT_NE(log.find("CTI=61"), std::string::npos) << log;
    EXPECT_NE(log.find("CTI=60"), std::string::npos) << log;
    EXPECT_NE(log.find("InklineD100Utility/info.xml"), std::string::npos) << log;

    // Under a real X server the screen can be kept as a picture: the README's screenshot.
    if (const char* shot = std::getenv("FETCHWELL_SCREENSHOT"); shot && *shot) {
        window.tableView()->selectRow(1);
        QTest::qWait(1000);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(shot)));
    }

    window.closePushButton()->click();
    EXPECT_EQ(terminations, 1);
    program.finish();
    EXPECT_FALSE(fs::exists(root / "tmp/KavroFetchwellTmp"));
    EXPECT_TRUE(defaults.objectForKey("NSWindow Frame MainWindow").has_value());
}

} // namespace
