/*
 * Checks the progress sheet, the alert boxes, the terms sheet and the table column headers as real
 * Qt widgets, the sheets together with their controllers. A typical test puts a sheet over the
 * window that init() shows, builds a controller on it, and then acts as the user with QTest clicks
 * and keys. What the controller reports lands in two shared lists: ends_ takes the codes of the
 * end callbacks and cancelStates_ the states carried by cancel notifications. Alerts either open
 * as real modal boxes answered by a timer, or go to a scripted presenter that records them. The
 * terms page is loaded by the web engine from a temporary file or from an HTTP server on a thread
 * of the test.
 */
#include "navigator/app/FwlQtAlertPresenter.h"
#include "navigator/app/FwlQtLicenseAgreementSheet.h"
#include "navigator/app/FwlQtProgressSheet.h"
#include "navigator/app/FwlQtTableColumnHeader.h"
#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"
#include "navigator/workflow/FwlProgressDialogController.h"
#include "platform/Bundle.h"
#include "platform/qt/QtUserLanguages.h"
#include "tests/support/navigator/DialogTestViews.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <thread>
#include <vector>

using namespace navigator;

namespace {

// Presses a button of the next modal message box once it is up; gives up after about 5 s.
void pressWhenModal(int buttonIndex, int attemptsLeft = 100) {
    // Call this before the code that opens the box: that code blocks, and the timer then fires
    // inside the box's own event loop. Each further try is a new single shot 50 ms later.
    QTimer::singleShot(50, [buttonIndex, attemptsLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (attemptsLeft > 0) {
                pressWhenModal(buttonIndex, attemptsLeft - 1);
            }
            return;
        }
        const auto buttons = FwlQtAlertPresenter::buttonsOf(*box);
        // A negative index stands for the Escape key instead of a button.
        if (buttonIndex < 0) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (buttonIndex < buttons.size()) {
            buttons[buttonIndex]->click();
        } else {
            // An index past the last button still closes the box; otherwise the blocked call would
            // not return and the test would hang.
            box->done(0);
        }
    });
}

// The width a button needs for its title: the text, the style's margin and frame on both sides,
// and 20 pixels more. With a text of 200, a margin of 6 and a frame of 2 this gives 200 + 12 + 4 +
// 20 = 236.
int fittedWidth(QPushButton& button) {
    const QStyle* style = button.style();
    return QFontMetrics(button.font()).horizontalAdvance(button.text()) +
           2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button) + 20;
}

} // namespace

// The slots share one object, so init() has to give each of them a new window, a new notification
// centre and empty lists.
class NavAppTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        window_->show();
        // The sheets and the real clicks need a parent window that is on the screen, not merely
        // asked to show.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        cancelStates_.clear();
        ends_.clear();
        // A new centre also drops the observer of the slot before; on a reused one a single cancel
        // would be recorded several times.
        center_ = std::make_unique<platform::NotificationCenter>();
        center_->addObserver(
            std::string(FwlProgressDialogController::kCancelNotification),
            [this](const platform::Notification& n) {
                // A cancel notification must carry the progress state as an integer under this
                // key; the value is read without a fallback.
                cancelStates_.push_back(static_cast<int>(
                    *n.userInfo->at(std::string(FwlProgressDialogController::kProgressStateKey))
                         .asInteger()));
            });
    }
    // The sheets are local variables with this window as parent. They are destroyed when the test
    // returns, so the parent no longer holds them here and does not delete an object on the stack.
    void cleanup() { window_.reset(); }

    void progressSheetIsWindowModalAndCancelEndsIt() {
        const FwlTableLocalizer localizer({{"ProgressDialog.Buttom.Title.Cancel", "Cancel"},
                                           {"SheetDialog.Message.Accessing", "Contacting..."}});
        FwlQtProgressSheet sheet(window_.get());
        FwlProgressDialogController controller(sheet, localizer, *center_);
        // The state serves as the result too: the same 7 is expected in the cancel notification
        // and in the end callback.
        controller.setProgressState(7);
        controller.startProgressDialog([this](int code) { ends_.push_back(code); });
        QVERIFY(sheet.isVisible());
        // Although it has a parent, the sheet is a window of its own and not a widget drawn inside
        // the parent.
        QVERIFY(sheet.isWindow());
        QCOMPARE(sheet.parentWidget(), window_.get());
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QCOMPARE(sheet.messageLabel()->text(), QStringLiteral("Contacting..."));
        QCOMPARE(sheet.cancelPushButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(sheet.cancelPushButton()->isEnabled());

        QTest::mouseClick(sheet.cancelPushButton(), Qt::LeftButton);
        // Comparing whole lists shows that one click sends exactly one notification and ends the
        // sheet exactly once.
        QCOMPARE(cancelStates_, std::vector<int>{7});
        QCOMPARE(ends_, std::vector<int>{7});
        QVERIFY(!sheet.isVisible());
    }

    void progressSheetEscapeIsCancelButNotWhileInstalling() {
        // Without entries the localizer returns the keys, so the expected message is the key
        // itself.
        const FwlTableLocalizer localizer;
        FwlQtProgressSheet sheet(window_.get());
        FwlProgressDialogController controller(sheet, localizer, *center_);
        // State 3 is the installing state, in which the sheet must not be cancelled.
        controller.setProgressState(3);
        controller.startProgressDialog([this](int code) { ends_.push_back(code); });
        QCOMPARE(sheet.messageLabel()->text(), QStringLiteral("SheetDialog.Message.Installing"));
        QVERIFY(!sheet.cancelPushButton()->isEnabled());
        // A busy bar.
        QCOMPARE(sheet.progressBar()->minimum(), 0);
        // QProgressBar shows a moving busy bar, without a percentage, when minimum and maximum are
        // both 0.
        QCOMPARE(sheet.progressBar()->maximum(), 0);

        // Three ways to dismiss a dialog are tried in turn: the button, Escape and closing the
        // window. None may hide the sheet or send a cancel.
        QTest::mouseClick(sheet.cancelPushButton(), Qt::LeftButton);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.close();
        QVERIFY(cancelStates_.empty());
        QVERIFY(sheet.isVisible());

        // Changing the state of the open sheet is enough to make it cancellable again; it is not
        // restarted.
        controller.setProgressState(2);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        // The single entry also proves that the three refused attempts were not stored and
        // delivered late.
        QCOMPARE(cancelStates_, std::vector<int>{2});
        QCOMPARE(ends_, std::vector<int>{2});
        QVERIFY(!sheet.isVisible());
    }

    void progressBarFollowsTheIncrements() {
        const FwlTableLocalizer localizer;
        FwlQtProgressSheet sheet(window_.get());
        FwlProgressDialogController controller(sheet, localizer, *center_);
        controller.setProgressState(2);
        controller.setProgressMinValue(0);
        controller.setProgressMaxValue(300);
        for (const double v : {100.0, 100.0, 50.0, 40.0}) {
            controller.setProgressIncrementValue(v);
        }
        QCOMPARE(sheet.progressBar()->maximum(), 300);
        // The bar stands at 100 + 100 + 50 = 250. The last step of 40 does not move it, so the
        // value differs from the plain sum of 290.
        QCOMPARE(sheet.progressBar()->value(), 250);
    }

    void longCancelTitleWidensTheButtonToTheLeft() {
        const FwlTableLocalizer localizer(
            {{"ProgressDialog.Buttom.Title.Cancel", "Stop every download that is running"}});
        FwlQtProgressSheet sheet(window_.get());
        FwlProgressDialogController controller(sheet, localizer, *center_);
        // No end callback is given, so ending the dialog at the bottom of this test must work with
        // an empty one.
        controller.startProgressDialog({});
        // The button's geometry is settled only once the sheet has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QPushButton* cancel = sheet.cancelPushButton();
        QVERIFY(cancel->isVisible());
        // 96 is the smallest width: a title that needs 80 still gets 96, one that needs 236 gets
        // 236.
        QCOMPARE(cancel->width(), std::max(96, fittedWidth(*cancel)));
        // Makes sure that this title really is a long one; at exactly 96 the comparison before it
        // would prove nothing about widening.
        QVERIFY(cancel->width() > 96);
        // The right edge stays at the row's right margin.
        const QWidget* row = cancel->parentWidget();
        // Growth goes to the left: in a row 400 wide a button of 236 starts at 400 - 12 - 236 =
        // 152, and its right edge stays at 388.
        QCOMPARE(cancel->geometry().x() + cancel->width(), row->width() - 12);
        controller.endProgressDialog();
    }

    void alertKindsBuildMessageBoxes() {
        struct Case {
            FwlAlertPanelContent content;
            QMessageBox::Icon icon;
        };
        // The critical kind takes the warning icon, not Qt's critical one. The third message
        // contains markup, which must be shown as typed.
        const Case cases[] = {
            {{FwlAlertPanelKind::Informational, "Welcome to Fetchwell", "Continue?", {"Yes", "No"}},
             QMessageBox::Information},
            {{FwlAlertPanelKind::Critical, "No network", "Check the cable.", {"OK"}},
             QMessageBox::Warning},
            {{FwlAlertPanelKind::Plain, "Fetchwell cannot continue", "<b>not markup</b>", {"OK"}},
             QMessageBox::NoIcon},
        };
        for (const auto& c : cases) {
            // The box is only built and inspected, never opened, so nothing blocks and no button
            // has to be pressed.
            const auto box = FwlQtAlertPresenter::makeMessageBox(c.content, window_.get());
            QCOMPARE(box->icon(), c.icon);
            QCOMPARE(box->text(), QString::fromStdString(c.content.title));
            QCOMPARE(box->informativeText(), QString::fromStdString(c.content.message));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // buttonsOf() returns the buttons in the order of the content, which pressWhenModal()
            // relies on when it picks one by index.
            const auto buttons = FwlQtAlertPresenter::buttonsOf(*box);
            QCOMPARE(box->buttons().size(), qsizetype(c.content.buttons.size()));
            QCOMPARE(buttons.size(), qsizetype(c.content.buttons.size()));
            for (qsizetype i = 0; i < buttons.size(); ++i) {
                QCOMPARE(buttons[i]->text(), QString::fromStdString(c.content.buttons[i]));
            }
            // The first button answers Return and the last answers Escape; a lone OK does both.
            // The cast is there because QCOMPARE wants the same type on both sides.
            QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), buttons.front());
            QCOMPARE(box->escapeButton(), buttons.back());
        }
    }

    void alertPanelsAnswerThePressedButton() {
        const FwlTableLocalizer localizer({{"Alert.Info.Title1000", "Welcome to %@"}});
        FwlQtAlertPresenter presenter(window_.get());
        const FwlAlertPanelManager manager(localizer, presenter, "Fetchwell");
        struct Press {
            std::int32_t code;
            int button;
            int answer;
        };
        // The answers are not button indexes: for 1000 the first button answers 1 and the second
        // 0, and Escape counts as the last button and gives 0. For 5000 Escape gives 1.
        const Press presses[] = {{1000, 0, 1}, {1000, 1, 0}, {1000, -1, 0},
                                 {1001, 0, 1}, {3000, 0, 1}, {5000, -1, 1}};
        for (const auto& p : presses) {
            // Scheduled first, because showAlertPanel() returns only after the box has been
            // answered.
            pressWhenModal(p.button);
            QCOMPARE(manager.showAlertPanel(p.code), p.answer);
        }
        QCOMPARE(manager.showAlertPanel(4242), 0); // shows nothing, so nothing to press
    }

    void termsSheetShowsThePageAndAnswersAgreeOrDisagree() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pagePath = dir.filePath(QStringLiteral("License.html"));
        {
            // The inner block closes the file, so the whole page is on disk before the web view
            // reads it.
            QFile page(pagePath);
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><head><title>Terms</title></head><body>Terms</body></html>");
        }
        const FwlTableLocalizer localizer({{"LicenseAgreement.TextField.Message", "Read this."},
                                           {"LicenseAgreement.Button.Title.Agree", "Agree"},
                                           {"LicenseAgreement.Button.Title.DisAgree", "Disagree"},
                                           {"Localize.Button.Style.Arbic", "NO"}});
        dialogtest::ScriptedAlertPresenter presenter;
        const FwlAlertPanelManager alerts(localizer, presenter, "Fetchwell");
        int terminated = 0;
        FwlQtLicenseAgreementSheet sheet(window_.get());
        FwlLicenseAgreementDialogWindowController controller(sheet, localizer, alerts,
                                                             [&] { ++terminated; });
        // The spy has to exist before the address is set, or a quick load could finish unseen.
        QSignalSpy loaded(sheet.webView(), &QWebEngineView::loadFinished);
        const QUrl url = QUrl::fromLocalFile(pagePath);
        controller.setLicenseAgreementURL(url.toString().toStdString());
        // The page loads while the sheet is still hidden. The limit is generous because the web
        // engine may have to start its processes first.
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(sheet.webView()->url(), url);

        QCOMPARE(sheet.messageLabel()->text(), QStringLiteral("Read this."));
        QCOMPARE(sheet.agreePushButton()->text(), QStringLiteral("Agree"));
        QCOMPARE(sheet.disagreePushButton()->text(), QStringLiteral("Disagree"));

        struct Press {
            std::function<void()> press;
            int expected;
        };
        // Escape must count as Disagree and give 0, so that leaving the sheet never passes for
        // consent.
        const Press presses[] = {
            {[&] { QTest::mouseClick(sheet.agreePushButton(), Qt::LeftButton); }, 1},
            {[&] { QTest::mouseClick(sheet.disagreePushButton(), Qt::LeftButton); }, 0},
            {[&] { QTest::keyClick(&sheet, Qt::Key_Escape); }, 0},
        };
        // The same sheet and controller go through all three rounds, which also proves that the
        // dialog can be started again after it has ended.
        for (const auto& p : presses) {
            ends_.clear();
            controller.startLicenseAgreementDialog([this](int code) { ends_.push_back(code); });
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QCOMPARE(sheet.windowModality(), Qt::WindowModal);
            QCOMPARE(sheet.parentWidget(), window_.get());
            // Disagree sits immediately left of Agree.
            const QRect agree = sheet.agreePushButton()->geometry();
            const QRect disagree = sheet.disagreePushButton()->geometry();
            // The right edge of Disagree meets the left edge of Agree, with one pixel of
            // tolerance: if Disagree ends at 396, Agree may start at 395, 396 or 397.
            QVERIFY(qAbs(disagree.x() + disagree.width() - agree.x()) <= 1);
            p.press();
            QCOMPARE(ends_, std::vector<int>{p.expected});
            QVERIFY(!sheet.isVisible());
        }
        // Disagreeing only gives the answer 0; the sheet's controller neither alerts nor ends the
        // program because of it.
        QVERIFY(presenter.shown.empty());
        QCOMPARE(terminated, 0);
    }

    // A missing page fails before loading starts and an HTTP error brings the server's page:
    // neither is a failure after loading started, so neither alerts nor ends the program,
    // and the sheet still answers. A page that breaks off while it loads does both.
    void termsPageFailuresAlertOnlyWhenTheyComeAfterLoadingStarted_data() {
        // A page that begins with "file:" is looked up in the temporary folder; the others are
        // paths on the test's own HTTP server.
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("fails");
        QTest::newRow("missing file") << "file:missing.html" << false << false;
        QTest::newRow("HTTP 404 page") << "/missing.html" << true << false;
        QTest::newRow("broken body") << "/broken.html" << false << true;
    }

    void termsPageFailuresAlertOnlyWhenTheyComeAfterLoadingStarted() {
        QFETCH(QString, page);
        QFETCH(bool, loads);
        QFETCH(bool, fails);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        httplib::Server server;
        // The error page has a title of its own, by which the test later recognises that the
        // server's page is on show.
        server.Get("/missing.html", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><head><title>Not Found</title></head><body>404</body></html>",
                            "text/html");
        });
        // A body that cannot be decoded: the page fails while it loads.
        server.Get("/broken.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content("this is not gzip data at all", "text/html");
        });
        // The port is chosen and bound before the thread starts, so it is known when the address
        // is put together.
        const int port = server.bind_to_any_port("127.0.0.1");
        QVERIFY(port > 0);
        std::thread serving([&] { server.listen_after_bind(); });
        // Runs on each way out from here, including a failed check, which returns early.
        // Destroying a thread that has not been joined would end the whole test process.
        const auto stop = qScopeGuard([&] {
            server.stop();
            serving.join();
        });

        // mid(5) cuts off "file:", so "file:missing.html" becomes missing.html in the new folder,
        // where no file was ever written.
        const QUrl url = page.startsWith("file:")
                             ? QUrl::fromLocalFile(dir.filePath(page.mid(5)))
                             : QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(page));
        const FwlTableLocalizer localizer;
        dialogtest::ScriptedAlertPresenter presenter;
        const FwlAlertPanelManager alerts(localizer, presenter, "Fetchwell");
        int terminated = 0;
        FwlQtLicenseAgreementSheet sheet(window_.get());
        FwlLicenseAgreementDialogWindowController controller(sheet, localizer, alerts,
                                                             [&] { ++terminated; });
        QSignalSpy finished(sheet.webView(), &QWebEngineView::loadFinished);
        controller.setLicenseAgreementURL(url.toString().toStdString());
        controller.startLicenseAgreementDialog([this](int code) { ends_.push_back(code); });
        if (fails) {
            // Termination is awaited first, and the single alert is checked once it has come.
            QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 30000);
            QCOMPARE(presenter.shown.size(), std::size_t(1));
            // The localizer has no entries, so the title is the key, which names the alert shown:
            // 5000.
            QCOMPARE(presenter.shown[0].title, std::string("Alert.Error.Title5000"));
            return;
        }
        if (loads) {
            // Only the arrival of the signal counts here, not the success flag it carries.
            QVERIFY(finished.wait(30000));
            // The title can reach the view later than the end of loading, so it gets a wait of its
            // own.
            QTRY_COMPARE_WITH_TIMEOUT(sheet.webView()->title(), QStringLiteral("Not Found"), 10000);
        } else {
            // Nothing was loaded at all.
            QVERIFY(!finished.wait(1000));
            QVERIFY(sheet.webView()->url().isEmpty());
        }
        // Whatever came of the page, it raised nothing; the sheet is up and answers.
        QTest::qWait(200);
        QVERIFY(presenter.shown.empty());
        QCOMPARE(terminated, 0);
        QVERIFY(sheet.isVisible());
        QTest::mouseClick(sheet.agreePushButton(), Qt::LeftButton);
        QCOMPARE(ends_, std::vector<int>{1});
    }

    // The sheet's texts come from the application folder's table in the user's languages
    // (handed over from the Qt side), then from English.
    void termsSheetSpeaksTheUsersLanguage() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString resources = dir.filePath(QStringLiteral("Fetchwell.app/Contents/Resources"));
        // Writes one language's table as an XML property list into that language's lproj folder,
        // creating the folders on the way.
        const auto writeTable = [&](const QString& language, const QByteArray& entries) {
            QVERIFY(QDir().mkpath(resources + "/" + language + ".lproj"));
            QFile table(resources + "/" + language + ".lproj/Localizable.strings");
            QVERIFY(table.open(QIODevice::WriteOnly));
            table.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" +
                        entries + "</dict></plist>");
        };
        writeTable("en", "<key>LicenseAgreement.TextField.Message</key><string>Read this.</string>"
                         "<key>LicenseAgreement.Button.Title.Agree</key><string>Agree</string>"
                         "<key>LicenseAgreement.Button.Title.DisAgree</key>"
                         "<string>Disagree</string>");
        writeTable("de", "<key>LicenseAgreement.Button.Title.Agree</key><string>Zustimmen</string>"
                         "<key>LicenseAgreement.Button.Title.DisAgree</key>"
                         "<string>Ablehnen</string>");
        const platform::Bundle bundle(dir.filePath(QStringLiteral("Fetchwell.app")).toStdString());

        struct Case {
            QStringList languages;
            QString agree;
            QString disagree;
        };
        // de-DE is served by the table for de. fr-FR has no table at all, so its texts fall back
        // to English.
        const Case cases[] = {
            {{"de-DE", "en-US"}, "Zustimmen", "Ablehnen"},
            {{"fr-FR"}, "Agree", "Disagree"},
        };
        for (const Case& c : cases) {
            // This setting holds for the whole process, so it is made before the localizer and the
            // controller of each case.
            platform::installUserLanguages(c.languages);
            const FwlBundleLocalizer localizer(bundle);
            dialogtest::ScriptedAlertPresenter presenter;
            const FwlAlertPanelManager alerts(localizer, presenter, "Fetchwell");
            FwlQtLicenseAgreementSheet sheet(window_.get());
            FwlLicenseAgreementDialogWindowController controller(sheet, localizer, alerts, [] {});
            // The texts are in place as soon as the controller is constructed; the dialog is not
            // started for this.
            QCOMPARE(sheet.agreePushButton()->text(), c.agree);
            QCOMPARE(sheet.disagreePushButton()->text(), c.disagree);
            // The German table has no explanatory line: it comes from English.
            QCOMPARE(sheet.messageLabel()->text(), QStringLiteral("Read this."));
        }
        // Takes the French setting back, so that it does not reach into the tests that follow.
        platform::installUserLanguages(QStringList{});
    }

    void tableColumnHeadersTakeTheLocalisedTitle() {
        QTableView table;
        // No rows are needed, since headers belong to the columns; the four columns have the
        // indexes 0 to 3.
        QStandardItemModel model(0, 4);
        table.setModel(&model);
        const FwlParagraphStyle tail{FwlParagraphStyle::LineBreakMode::TruncatingTail};
        FwlQtTableColumnHeader name(table, 1);
        FwlNibUtility::localizedTableColumnItem(&name, "Name", tail);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        // The column is given the header's own font explicitly, so the title looks like the rest
        // of the header.
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>(),
                 table.horizontalHeader()->font());
        // Cutting off the tail of a title corresponds to Qt's eliding on the right; it is set on
        // the header as a whole, not on one column.
        QCOMPARE(table.horizontalHeader()->textElideMode(), Qt::ElideRight);

        // A column the table does not have is left alone.
        FwlQtTableColumnHeader missing(table, 4);
        // Index 4 is one past the last column. The call must neither add a column nor store a
        // title for it.
        FwlNibUtility::localizedTableColumnItem(&missing, "Size", tail);
        QCOMPARE(model.columnCount(), 4);
        QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    }

private:
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<platform::NotificationCenter> center_;
    // States taken from cancel notifications, in the order of arrival.
    std::vector<int> cancelStates_;
    // Codes handed to the end callbacks of both kinds of sheet: the progress state for one, 1 or 0
    // for the terms.
    std::vector<int> ends_;
};

// Provides main() with a QApplication, which the widgets need; the generated moc code follows
// because the class is defined in this source file.
QTEST_MAIN(NavAppTest)
#include "NavAppTest.moc"
