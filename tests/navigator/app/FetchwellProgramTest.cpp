// The fetchwell program in-process against the demo servers: the demo update-information
// server, a private CUPS scheduler with the demo printer's queue and a copy of the demo system
// root. The window ends up listing the demo printer's software.
#include "navigator/app/FetchwellProgram.h"

#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtLicenseAgreementSheet.h"
#include "navigator/app/FwlQtMainWindow.h"
#include "navigator/workflow/FwlMainWindowController.h"
#include "navigator/workflow/FwlSecurityManager.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/DemoUpdateServerProcess.h"
#include "tests/support/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace navigator;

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

// The demo servers, a copy of the demo system root in a folder of the test's own and the
// environment the program reads; the program itself is made by start().
class FetchwellProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The navigator's shared managers take their root and services once per process.
        static bool programMade = false;
        if (programMade) {
            GTEST_SKIP() << "one program per process: run each case on its own (ctest does)";
        }
        if (const auto missing = PrivateCupsServer::missingTool()) {
            GTEST_SKIP() << *missing;
        }
        programMade = true;
        ASSERT_EQ(cups_.start(folder_ / "cups"), std::nullopt);
        ASSERT_EQ(cups_.addQueue("Inkline_D100", DEMO_PRINTER_PPD), std::nullopt);
        cups_.useFromThisProcess();
        demoupdate::testing::DemoUpdateServerProcess::Options served;
        // The signed copy of the demo tree that the build makes.
        served.root = DEMO_UPDATES;
        server_ = std::make_unique<demoupdate::testing::DemoUpdateServerProcess>(served);

        // The demo system on a copy, so that what the program writes stays in this test's
        // folder.
        fs::copy(DEMO_ROOT, root_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Log mode: the chain's log lines on standard error tell how far a failing run came.
        fs::create_directories(root_ / "Users/Shared");
        ASSERT_TRUE(
            platform::PropertyList::writeFile(root_ / "Users/Shared/com.kavro.Fetchwell.plist",
                                              platform::Dictionary{{"LogModeKey", true}}));
        fs::create_directories(folder_ / "home");
        // Opening a folder for the user goes through xdg-open: a stand-in records it.
        fs::create_directories(folder_ / "bin");
        platform::testing::writeText(folder_ / "bin/xdg-open",
                                     "#!/bin/sh\necho \"$@\" >> \"" +
                                         (folder_ / "opened.txt").string() + "\"\n");
        fs::permissions(folder_ / "bin/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        env_.emplace_back("PATH",
                          (folder_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        env_.emplace_back("HOME", (folder_ / "home").string());
        env_.emplace_back("XDG_CONFIG_HOME", (folder_ / "home/config").string());
        env_.emplace_back("XDG_DATA_HOME", (folder_ / "home/share").string());
        env_.emplace_back("SUITE_ROOT", root_.string());
        env_.emplace_back("FETCHWELL_UPDATE_SERVER", server_->address());
        env_.emplace_back("SUITE_SYSTEM_VERSION", std::nullopt);
        // The demo information service answers the user's locale: a US English one.
        env_.emplace_back("DEMO_INFO_COUNTRY", std::string("US"));
        env_.emplace_back("DEMO_INFO_LANGUAGE", std::string("en"));
    }

    // Starts the program and answers alert 1000 with Yes; true once the list is shown.
    bool startAndWaitForTheList() {
        FetchwellProgram::Options options;
        options.layout = platform::SystemLayout(root_);
        options.bundlePath = fs::path(FETCHWELL_BUNDLE_DIR);
        options.defaults = &defaults_;
        options.terminate = [this] { ++terminations_; };
        EXPECT_TRUE(FetchwellProgram::systemVersionAllowsStart(options.layout));
        program_ = std::make_unique<FetchwellProgram>(std::move(options));
        pressWhenModal(0, &alerts_);
        if (!program_->start()) {
            return false;
        }
        const platform::Bundle bundle{fs::path(FETCHWELL_BUNDLE_DIR)};
        const QString guide = QString::fromStdString(
            bundle.localizedString("Main.Message.UpDate").value_or("Main.Message.UpDate"));
        FwlQtMainWindow& window = program_->window();
        const bool shown = waitFor([&] { return window.guideLabel()->text() == guide; });
        EXPECT_TRUE(shown) << "guide: " << window.guideLabel()->text().toStdString();
        return shown;
    }

    std::vector<std::string> listedNames() {
        FwlSoftwareTableModel& model = *program_->window().model();
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(); ++row) {
            names.push_back(model.data(model.index(row, 1)).toString().toStdString());
        }
        return names;
    }

    std::string requestLog() const {
        std::string log;
        for (const std::string& line : server_->requests()) {
            log += line + "\n";
        }
        return log;
    }

    TempDir folder_;
    fs::path root_ = folder_ / "root";
    PrivateCupsServer cups_;
    std::unique_ptr<demoupdate::testing::DemoUpdateServerProcess> server_;
    std::list<ScopedEnv> env_;
    platform::UserDefaults defaults_{folder_ / "home/defaults.plist", {}};
    int terminations_ = 0;
    std::vector<std::string> alerts_;
    std::unique_ptr<FetchwellProgram> program_;
};

TEST_F(FetchwellProgramTest, ListsTheDemoPrintersSoftwareFromTheDemoServers) {
    ASSERT_TRUE(startAndWaitForTheList());
    FwlQtMainWindow& window = program_->window();
    EXPECT_EQ(alerts_.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.progressSheet()->isVisible());

    // The demo printer reports older firmware than the server's RCX file, so its firmware
    // updater is offered beside the three packages.
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"Inkline D100 Color Profiles",
                                        "Inkline D100 Firmware Updater (Inkline D100)",
                                        "Inkline D100 Printer Driver", "Inkline Utility"}));
    EXPECT_TRUE(window.installPushButton()->isEnabled());
    // The server was asked for the lists and for the information of each offered package.
    const std::string log = requestLog();
    EXPECT_NE(log.find("CTI=61"), std::string::npos) << log;
    EXPECT_NE(log.find("CTI=60"), std::string::npos) << log;
    EXPECT_NE(log.find("InklineD100Utility/info.xml"), std::string::npos) << log;

    // Under a real X server the screen can be kept as a picture: the README's screenshot.
    if (const char* shot = std::getenv("FETCHWELL_SCREENSHOT"); shot && *shot) {
        window.tableView()->selectRow(2);
        QTest::qWait(1000);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(shot)));
    }

    window.closePushButton()->click();
    EXPECT_EQ(terminations_, 1);
    program_->finish();
    EXPECT_FALSE(fs::exists(root_ / "tmp/KavroFetchwellTmp"));
    EXPECT_TRUE(defaults_.objectForKey("NSWindow Frame MainWindow").has_value());
}

// Install with every package ticked: after the terms, the signed downloads are installed into
// the system root, one of each kind (a zip holding the maker's application folder, a Debian
// package, a tar archive unpacked over the root, a disk image holding a firmware updater), and
// nothing is left to offer.
TEST_F(FetchwellProgramTest, InstallPutsEveryTickedPackageIntoTheSystemRoot) {
    ASSERT_TRUE(startAndWaitForTheList());
    FwlQtMainWindow& window = program_->window();
    ASSERT_EQ(listedNames().size(), 4u);
    // The utility's row selected shows its description until the install takes the row away.
    window.tableView()->selectRow(3);
    ASSERT_EQ(listedNames()[3], "Inkline Utility");
    EXPECT_TRUE(window.infoTextView()->toPlainText().startsWith(QStringLiteral("Checks the ink")))
        << window.infoTextView()->toPlainText().toStdString();
    window.installPushButton()->click();
    // The utility asks for the terms of use.
    FwlQtLicenseAgreementSheet* terms = window.licenseSheet();
    ASSERT_TRUE(waitFor([&] { return terms->isVisible(); }));
    // Alert 1001 ends the installation: Continue.
    pressWhenModal(1, &alerts_, 1200);
    terms->agreePushButton()->click();
    ASSERT_TRUE(waitFor([&] { return alerts_.size() == 2; }, 60000))
        << "alerts: " << alerts_.size();
    const platform::Bundle bundle{fs::path(FETCHWELL_BUNDLE_DIR)};
    EXPECT_EQ(alerts_.back(),
              bundle.localizedString("Alert.Info.Title1001").value_or("Alert.Info.Title1001"));
    ASSERT_TRUE(waitFor([&] { return !window.progressSheet()->isVisible(); }));

    const auto versionOf = [&](const fs::path& bundleFolder) {
        const auto version = platform::Bundle(root_ / bundleFolder)
                                 .objectForInfoDictionaryKey("CFBundleShortVersionString");
        return version && version->isString() ? *version->asString() : std::string("(none)");
    };
    // Zip: the newer utility replaced the installed 1.2.0, and its program can run.
    EXPECT_EQ(versionOf("Applications/Kavro/Inkline Utility.app"), "1.3.0");
    const fs::path utility =
        root_ / "Applications/Kavro/Inkline Utility.app/Contents/MacOS/inkline-utility";
    EXPECT_NE(fs::status(utility).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Debian package: unpacked into the root.
    EXPECT_EQ(versionOf("Library/Printers/Kavro/Inkline D100 Driver.app"), "2.4.1");
    // Tar archive: unpacked over the root.
    EXPECT_EQ(versionOf("Library/ColorSync/Profiles/Kavro/Inkline D100 Profiles.bundle"), "1.1.0");
    EXPECT_TRUE(fs::exists(root_ / "Library/ColorSync/Profiles/Kavro/Inkline D100 Profiles.bundle/"
                                   "Contents/Resources/Inkline D100 Plain.icc"));
    // Disk image: the updater and its firmware in the model's folder.
    const fs::path model = root_ / "Applications/Kavro/Utilities/Inkline D100";
    EXPECT_EQ(versionOf(model / "Inkline D100 Firmware Updater.app"), "1.2.0");
    EXPECT_TRUE(fs::exists(model / "KD100FW0120250301.kfu"));

    // Everything is current now: the list is empty, no description is left, and the downloads
    // were signed.
    EXPECT_EQ(listedNames(), std::vector<std::string>{});
    EXPECT_EQ(window.infoTextView()->toPlainText().toStdString(), "");
    const std::string log = requestLog();
    EXPECT_NE(log.find("InklineUtility-1.3.0.zip.sig"), std::string::npos) << log;
    EXPECT_NE(log.find("InklineD100FirmwareUpdater.dmg.sig"), std::string::npos) << log;
    EXPECT_NE(log.find("InklineD100/InklineD100.zip.sig"), std::string::npos) << log;
    // Every privileged step of the Install shared one authorisation: one helper start.
    EXPECT_EQ(FwlSecurityManager::sharedManager().helperStartCount(), 1u);
    EXPECT_EQ(terminations_, 0);
    window.closePushButton()->click();
    program_->finish();
    EXPECT_FALSE(fs::exists(root_ / "tmp/KavroFetchwellTmp"));
}

} // namespace
