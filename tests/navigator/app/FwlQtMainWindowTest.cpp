/*
 * Puts a live main window and its controller through launch, cancel, ticking, sorting, install and
 * close, and reads the outcome back from the widgets. init() builds the settings, defaults, event
 * loop and scripted agent and fills the fake catalogue with three packages; a test then adjusts
 * these doubles and calls makeController() to join window and controller. Tests of the whole chain
 * go on with applicationDidFinishLaunching() and wait for worker results with the QTRY macros,
 * while tests of the table alone fill it with reloadTable(). What a click changes directly is
 * checked at once, without waiting. cleanup() takes the objects apart in the order their
 * dependencies demand.
 */
#include "navigator/app/FwlQtMainWindow.h"

#include "navigator/workflow/FwlMainWindowController.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtEventLoop.h"
#include "tests/support/navigator/DialogTestViews.h"
#include "tests/support/navigator/FwlMainWindowTestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <fstream>
#include <memory>

using namespace navigator;

using mwctest::pkg;

// The main window with its controller on Qt's event loop: the collaborators are doubles, the
// worker thread is real.
class FwlQtMainWindowTest : public QObject {
    Q_OBJECT

private:
    std::filesystem::path root() const { return dir_->path().toStdString(); }

    // Separate from init(), so a test can first script the agent, the packages and the alert
    // answers. It dereferences settings_ and agent_, so init() must have run.
    void makeController() {
        window_ = std::make_unique<FwlQtMainWindow>(defaults_.get());
        // The values are passed by position, so a new or moved entry in Services has to be
        // mirrored here.
        controller_ = std::make_unique<FwlMainWindowController>(FwlMainWindowController::Services{
            *window_,
            localizer_,
            alerts_,
            *settings_,
            *agent_,
            catalogue_,
            managers_,
            center_,
            defaults_.get(),
            [this] { ++terminations_; },
            license_,
            root() / "tmp/KavroFetchwellTmp",
            "Fetchwell",
            std::string("Fetchwell"),
        });
        // Window and controller need each other: the controller is built with the window, so the
        // window can learn of its controller only afterwards, and it does so before awakeFromNib()
        // starts using the pair.
        window_->setController(controller_.get());
        controller_->awakeFromNib();
    }

    FwlSoftwareTableModel& model() { return *window_->model(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::filesystem::path license_;
    std::unique_ptr<FwlSettingModeManager> settings_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    // Held by value, so it lives as long as the test object and is shared by the slots, unlike the
    // members that init() makes anew.
    platform::NotificationCenter center_;
    // A key without an entry comes back as itself; that is why the Name column's header is
    // expected to read as its key.
    FwlTableLocalizer localizer_{{"Main.Message.ConnectErr", "guide:ConnectErr"},
                                 {"Main.Message.UpDate", "guide:UpDate"},
                                 {"Main.Menue.QuitNewApplication", "Quit %@"},
                                 {"Main.TableHeader.Title.Installe", "Install"}};
    dialogtest::ScriptedAlertPresenter presenter_;
    // Built from localizer_ and presenter_, so it has to be declared after both: members are
    // initialised in the order of their declaration.
    FwlAlertPanelManager alerts_{localizer_, presenter_, "Fetchwell"};
    mwctest::FakeCatalogue catalogue_;
    mwctest::FakeManagers managers_;
    // Counts the calls of the terminate callback, which does nothing else here, so a test goes on
    // after a quit.
    int terminations_ = 0;
    std::unique_ptr<platform::QtEventLoop> loop_;
    std::unique_ptr<mwctest::ScriptedAgent> agent_;
    std::unique_ptr<FwlQtMainWindow> window_;
    std::unique_ptr<FwlMainWindowController> controller_;
    // Column 1 holds the name; column 0 is the check box, 2 the version and 3 the size.
    QString nameAt(int row) { return model().data(model().index(row, 1)).toString(); }

private slots:
    // Qt Test runs this before each test slot and each data row. The catalogue and the managers
    // are plain members that keep their state between slots, so what a test may have changed in
    // them is set again here.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        license_ = root() / "License.html";
        std::ofstream(license_) << "<html>terms</html>";
        settings_ = std::make_unique<FwlSettingModeManager>(platform::SystemLayout(root()));
        defaults_ = std::make_unique<platform::UserDefaults>(root() / "defaults.plist",
                                                             std::vector<std::string>{});
        loop_ = std::make_unique<platform::QtEventLoop>();
        agent_ = std::make_unique<mwctest::ScriptedAgent>(*loop_, center_);
        catalogue_.setList(std::vector<std::string>{"A", "B", "C"});
        // The sizes tell the sort orders apart. By number they run 5, 40, 300, that is Beta,
        // Gamma, Alpha; compared as text, "300" would come first and Alpha would stay on top.
        catalogue_.setPackage("A", pkg("Alpha", "1.0", "300", "About Alpha"));
        // Beta is ticked but its row is disabled, the case in which the user may not change the
        // tick.
        catalogue_.setPackage("B", pkg("Beta", "2.0", "5", "About Beta", true, false));
        catalogue_.setPackage("C", pkg("Gamma", "3.0", "40", "About Gamma", true));
        // The sorting test compares the full list of recorded sort calls, so calls from earlier
        // slots must not remain.
        catalogue_.calls.clear();
        managers_.io = false;
        terminations_ = 0;
    }
    // Users go before what they use: the controller was given the window and the agent, and the
    // agent was given the loop. The window goes here too, before the next init() replaces the
    // defaults whose raw pointer it received.
    void cleanup() {
        controller_.reset();
        window_.reset();
        agent_.reset();
        loop_.reset();
    }

    void chainFillsTheWindowWhileTheSheetShowsOverIt() {
        // The list step stays open until it is cancelled, so everything up to the click on Cancel
        // sees a running chain, however fast the worker is.
        agent_->script["softwareList"] = mwctest::gatedUntilCancelled();
        makeController();
        controller_->applicationDidFinishLaunching();
        QVERIFY(window_->isVisible());
        QTRY_VERIFY(agent_->events.contains("working:softwareList"));
        QVERIFY(window_->progressSheet()->isVisible());
        QCOMPARE(window_->progressSheet()->windowModality(), Qt::WindowModal);
        QCOMPARE(window_->progressSheet()->parentWidget(), window_.get());
        // The items' enabled state is brought up to date by this call, so it is repeated after the
        // cancel before Quit is looked at again.
        window_->validateMenuItems();
        const QList<QAction*> actions = window_->applicationMenu()->actions();
        QAction* quit = actions.back();
        QCOMPARE(quit->text(), QStringLiteral("Quit Fetchwell"));
        QVERIFY(!quit->isEnabled());
        // Cancelled, the chain shows the connection error; the menu comes back.
        window_->progressSheet()->cancelPushButton()->click();
        // The sheet is gone when the click returns, hence no waiting here; the worker notices the
        // cancel later, so its end and the guide text are awaited.
        QVERIFY(!window_->progressSheet()->isVisible());
        QTRY_VERIFY(agent_->events.contains("end:softwareList"));
        QTRY_COMPARE(window_->guideLabel()->text(), QStringLiteral("guide:ConnectErr"));
        window_->validateMenuItems();
        QVERIFY(quit->isEnabled());
        // The catalogue double was given three packages, yet a cancelled chain must list none of
        // them.
        QTRY_COMPARE(model().rowCount(), 0);
    }

    void listAppearsSortedByNameWithItsHeaders() {
        makeController();
        controller_->applicationDidFinishLaunching();
        QTRY_COMPARE(window_->guideLabel()->text(), QStringLiteral("guide:UpDate"));
        // The guide text and the sheet's disappearance are awaited separately; the table is read
        // once both are there.
        QTRY_VERIFY(!window_->progressSheet()->isVisible());
        QCOMPARE(model().rowCount(), 3);
        QCOMPARE(nameAt(0), QStringLiteral("Alpha"));
        QCOMPARE(nameAt(2), QStringLiteral("Gamma"));
        QCOMPARE(model().data(model().index(0, 3)).toString(), QStringLiteral("300 MB"));
        QCOMPARE(model().data(model().index(1, 2)).toString(), QStringLiteral("2.0"));
        QCOMPARE(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Install"));
        QCOMPARE(model().headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Main.TableHeader.Title.Name"));
        QVERIFY(window_->installPushButton()->isEnabled());
        QCOMPARE(window_->QMainWindow::windowTitle(), QStringLiteral("Fetchwell"));
    }

    void checkBoxesAreEnabledPerRowAndTickingReachesTheCatalogue() {
        makeController();
        catalogue_.setPackage("C", pkg("Gamma", "3.0", "40", "About Gamma", false));
        // No chain runs in this test: the table is filled straight from the catalogue.
        window_->reloadTable();
        const QModelIndex alpha = model().index(0, 0);
        const QModelIndex beta = model().index(1, 0);
        QVERIFY(model().flags(alpha) & Qt::ItemIsUserCheckable);
        QVERIFY(model().flags(alpha) & Qt::ItemIsEnabled);
        QVERIFY(!(model().flags(beta) & Qt::ItemIsEnabled));
        QCOMPARE(model().data(beta, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(model().data(alpha, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // The name column carries no check box.
        QVERIFY(!model().data(model().index(0, 1), Qt::CheckStateRole).isValid());

        // A disabled row must refuse the change itself, not just look grey, and the catalogue must
        // keep its tick.
        QVERIFY(!model().setData(beta, Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("B"));
        // Switched off by hand first, so that the last check proves that ticking Alpha switched it
        // on again.
        window_->setInstallButtonEnabled(false);
        QVERIFY(model().setData(alpha, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("A"));
        QCOMPARE(model().data(alpha, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QVERIFY(window_->installPushButton()->isEnabled());
    }

    void clickingAColumnSortsAndKeepsTheSelectedPackage() {
        makeController();
        window_->show();
        // The header needs its final geometry before a mouse position can be computed from it.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->reloadTable();
        window_->tableView()->selectRow(0); // Alpha, the largest
        QCOMPARE(window_->infoTextView()->toPlainText(), QStringLiteral("About Alpha"));
        QHeaderView* header = window_->tableView()->horizontalHeader();
        // The middle of the size column in viewport coordinates: a section that starts at 400 and
        // is 80 wide gives x = 440.
        const QPoint sizeHeader(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                                header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        // Column 3, ascending. Comparing the whole list also proves that one click sorts just
        // once.
        QVERIFY(catalogue_.calls.startingWith("sort:") == std::vector<std::string>{"sort:3+"});
        QCOMPARE(nameAt(0), QStringLiteral("Beta"));
        QCOMPARE(nameAt(2), QStringLiteral("Alpha"));
        // The selection belongs to the package, not to the row number: Alpha moved from row 0 to
        // row 2 and took the selection along.
        QVERIFY(window_->selectedRow() == std::optional<std::size_t>(2));
        QCOMPARE(window_->infoTextView()->toPlainText(), QStringLiteral("About Alpha"));
        // Again: descending, still on Alpha.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        QVERIFY(catalogue_.calls.startingWith("sort:").back() == "sort:3-");
        QCOMPARE(nameAt(0), QStringLiteral("Alpha"));
        QVERIFY(window_->selectedRow() == std::optional<std::size_t>(0));
        window_->tableView()->clearSelection();
        QCOMPARE(window_->infoTextView()->toPlainText(), QString());
    }

    // Each install takes its package out of the catalogue on the worker thread, before the
    // table hears of it; the description shown must still be that of the selected row.
    void descriptionFollowsTheSelectedRowWhileInstallsEmptyTheTable_data() {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("every package installed: no rows")
            << QStringList{"A", "B", "C"} << 2 << QStringLiteral("About Gamma") << QString() << 0;
        // With Alpha gone the rows are Beta and Gamma, so row 0 now means Beta and 3 - 1 = 2 rows
        // are left.
        QTest::newRow("the selected package installed: the next takes its row")
            << QStringList{"A"} << 0 << QStringLiteral("About Alpha")
            << QStringLiteral("About Beta") << 2;
    }
    void descriptionFollowsTheSelectedRowWhileInstallsEmptyTheTable() {
        QFETCH(QStringList, ticked);
        QFETCH(int, row);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, rowsLeft);
        // init() leaves Beta and Gamma ticked; unticked here, they are installed only if the data
        // row names them.
        catalogue_.setPackage("B", pkg("Beta", "2.0", "5", "About Beta", false));
        catalogue_.setPackage("C", pkg("Gamma", "3.0", "40", "About Gamma", false));
        for (const QString& each : ticked) {
            const std::string name = each.toStdString();
            catalogue_.setInstallOptionFlag(true, name);
            // The name is captured by value because the work runs later on, when this loop's
            // variable is gone. No file is written: the catalogue just learns a path.
            agent_->script["download:" + name].work = [this, name] {
                catalogue_.setDownloadFile(name, (root() / name).string());
            };
            agent_->script["install:" + name].work = [this, name] {
                catalogue_.removeSoftwareInformationWithUniqueSoftwareName(name);
            };
        }
        // Alert 1000 answered Yes, alert 1001 Continue.
        presenter_.answers = {0, 1};
        // The presenter outlives a data row; alerts kept from the row before would spoil the count
        // of two awaited below.
        presenter_.shown.clear();
        makeController();
        controller_->applicationDidFinishLaunching();
        QTRY_COMPARE(window_->guideLabel()->text(), QStringLiteral("guide:UpDate"));
        QTRY_VERIFY(!window_->progressSheet()->isVisible());
        window_->tableView()->selectRow(row);
        QCOMPARE(window_->infoTextView()->toPlainText(), before);

        window_->installPushButton()->click();
        // The first alert came at launch, so the second one marks the end of the installation.
        QTRY_COMPARE(presenter_.shown.size(), std::size_t(2));
        QTRY_VERIFY(!window_->progressSheet()->isVisible());
        QCOMPARE(terminations_, 0);
        QCOMPARE(model().rowCount(), rowsLeft);
        QCOMPARE(window_->infoTextView()->toPlainText(), after);
    }

    void closeButtonAndWindowCloseQuitAndTheFrameIsKept() {
        makeController();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->resize(700, 520);
        window_->closePushButton()->click();
        QCOMPARE(terminations_, 1);
        // The button only called the counting callback, so the window still exists and has to be
        // closed explicitly.
        window_->close();
        const auto saved = defaults_->stringForKey("NSWindow Frame MainWindow");
        QVERIFY(saved.has_value());
        // The leading space makes 700 a whole number of its own: a width of 1700 would not match.
        QVERIFY(saved->find(" 700 520") != std::string::npos);
        // A new window takes the saved size.
        FwlQtMainWindow again(defaults_.get());
        // The size is there right after construction, before the window is ever shown.
        QCOMPARE(again.size(), QSize(700, 520));
    }
};

// Supplies main() with a QApplication. The moc file is included after it because a class with
// Q_OBJECT defined in a source file needs its generated code in the same translation unit.
QTEST_MAIN(FwlQtMainWindowTest)
#include "FwlQtMainWindowTest.moc"
