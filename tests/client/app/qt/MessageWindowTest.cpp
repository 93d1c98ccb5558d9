// The Qt message window against a real MyDocument: the view interface, the drawer, page
// loads and their reports, the welcome panel, new-window requests, alerts and the record
// adder. Pages are local files; the document's server calls go to a caller that answers
// nothing.
#include "client/app/qt/MessageWindow.h"

#include "client/app/qt/ChannelBrowserWidget.h"
#include "client/app/qt/MessageWindowPage.h"
#include "client/app/qt/PageWindow.h"
#include "client/app/qt/WelcomePanel.h"
#include "client/document/DocumentServices.h"
#include "client/document/MyDocument.h"
#include "core/channelservice/RemoteCaller.h"
#include "platform/UserDefaults.h"
#include "tests/support/DemoServer.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtWait.h"
#include "tests/support/qt/WebViewClick.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace client;

using channelservice::ChannelServerEndpoints;
using channelservice::RemoteCaller;

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::writeText;

namespace {

// A channel server that never answers: every call reads as no result.
class SilentCaller : public RemoteCaller {
public:
    platform::Dictionary invoke(const std::string& /*url*/, const std::string& method,
                                const platform::Array& /*parameters*/) override {
        methods.push_back(method);
        return {{kTransportErrorKey, platform::Value("no server in this test")}};
    }
    std::vector<std::string> methods;
};

using suite::testing::waitFor;

std::string fileURL(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        caller = std::make_shared<SilentCaller>();
        DocumentServices services = DocumentServices::standard(platform::ProcessInfo({"vantle"}));
        services.caller = caller;
        services.endpoints = ChannelServerEndpoints::onServer("http://127.0.0.1:9");
        services.makeWindow = [this](MyDocument& document) {
            MessageWindow::Options options;
            options.terminate = [this] { ++terminations; };
            options.playSound = [this](const std::string& name) { sounds.push_back(name); };
            options.workspace = workspace;
            options.allowLocalPages = allowLocalPages;
            auto made = std::make_unique<MessageWindow>(document, options);
            window = made.get();
            return std::unique_ptr<MessageWindowView>(std::move(made));
        };
        document = std::make_unique<MyDocument>(std::move(services));
        document->makeWindowControllers();
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        // Page windows opened by a test close with it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PageWindow*>(widget) != nullptr) {
                widget->close();
            }
        }
        document.reset();
    }

    // Loads a page into the message web view and waits for the load to end.
    void loadAndWait(const std::string& url) {
        window->loadURL(url);
        ASSERT_TRUE(waitFor([&] {
            return document->url() == url && !document->frameStatus().has_value() &&
                   document->resourceStatus().has_value() && window->resourcesSettled();
        })) << "frame status: "
            << document->frameStatus().value_or("(none)");
    }

    // Tests show pages and icons from their own folder; the program does not.
    bool allowLocalPages = true;
    TempDir dir;
    std::shared_ptr<SilentCaller> caller;
    std::shared_ptr<platform::testing::RecordingWorkspace> workspace =
        std::make_shared<platform::testing::RecordingWorkspace>();
    std::unique_ptr<MyDocument> document;
    MessageWindow* window = nullptr;
    int terminations = 0;
    std::vector<std::string> sounds;
};

TEST_F(MessageWindowTest, ShowsWhatTheDocumentSets) {
    window->setWindowTitle(std::string("DEMO Messages"));
    window->setDocumentEdited(true);
    EXPECT_EQ(window->title(), "DEMO Messages");
    EXPECT_TRUE(window->isWindowModified());

    window->setURLText("http://127.0.0.1:8080/offer.html");
    EXPECT_EQ(window->urlLine()->text(), "http://127.0.0.1:8080/offer.html");
    EXPECT_TRUE(window->urlLine()->isReadOnly());

    window->show();
    window->setFrameStatus(std::string("Loading..."));
    window->setResourceStatus(std::string("Loaded 5 of 8, 2 resource errors"));
    EXPECT_EQ(window->frameStatusLabel()->text(), "Loading...");
    EXPECT_TRUE(window->frameStatusLabel()->isVisible());
    EXPECT_EQ(window->resourceStatusLabel()->text(), "Loaded 5 of 8, 2 resource errors");
    window->setFrameStatus(std::nullopt);
    EXPECT_FALSE(window->frameStatusLabel()->isVisible());

    window->setCheckIndicatorRunning(true);
    EXPECT_TRUE(window->checkIndicator()->isVisible());
    window->setCheckIndicatorRunning(false);
    EXPECT_FALSE(window->checkIndicator()->isVisible());
}

TEST_F(MessageWindowTest, WindowValuesDriveLabelsAndButtons) {
    // Texts from the server are shown as they are, never as markup.
    const std::string offer = "<b>50% off</b> & more";
    document->setWindowValue(platform::Value(offer), WindowValue::OfferTitle);
    document->setWindowValue(platform::Value("Tips"), WindowValue::TopicTitle);
    EXPECT_EQ(window->valueLabel(WindowValue::OfferTitle)->text().toStdString(), offer);
    EXPECT_EQ(window->valueLabel(WindowValue::OfferTitle)->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->valueLabel(WindowValue::TopicTitle)->text(), "Tips");
    document->setWindowValue(platform::Value(), WindowValue::TopicTitle);
    EXPECT_EQ(window->valueLabel(WindowValue::TopicTitle)->text(), "");

    struct Case {
        WindowValue key;
        const char* action;
    };
    for (const Case& c :
         {Case{WindowValue::CanGoBack, "previousMessage"},
          Case{WindowValue::CanGoForward, "nextMessage"}, Case{WindowValue::CanDelete, "delete"}}) {
        SCOPED_TRACE(c.action);
        EXPECT_FALSE(window->action(c.action)->isEnabled());
        document->setWindowValue(platform::Value(true), c.key);
        EXPECT_TRUE(window->action(c.action)->isEnabled());
        document->setWindowValue(platform::Value(false), c.key);
        EXPECT_FALSE(window->action(c.action)->isEnabled());
    }

    window->setHistoryButtonsEnabled(true, false);
    EXPECT_TRUE(window->action("back")->isEnabled());
    EXPECT_FALSE(window->action("forward")->isEnabled());
}

TEST_F(MessageWindowTest, ChannelIconShowsOnlyAnImage) {
    window->show();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "icon.png").string())));
    writeText(dir / "not-an-image.png", "<html>no</html>");
    QLabel* icon = window->valueLabel(WindowValue::ChannelSmallIcon);

    document->setWindowValue(platform::Value(fileURL(dir / "icon.png")),
                             WindowValue::ChannelSmallIcon);
    EXPECT_TRUE(icon->isVisible());
    for (const platform::Value& value :
         {platform::Value(fileURL(dir / "not-an-image.png")), platform::Value(),
          platform::Value("javascript:alert(1)")}) {
        document->setWindowValue(platform::Value(fileURL(dir / "icon.png")),
                                 WindowValue::ChannelSmallIcon);
        document->setWindowValue(value, WindowValue::ChannelSmallIcon);
        EXPECT_FALSE(icon->isVisible());
    }
}

TEST_F(MessageWindowTest, DrawerOpensClosesAndToggles) {
    window->show();
    using State = MessageWindowView::DrawerState;
    EXPECT_EQ(window->drawerState(), State::Open);
    document->toggleBrowswerDrawer();
    EXPECT_EQ(window->drawerState(), State::Closed);
    EXPECT_FALSE(window->drawer()->isVisible());
    window->action("toggleBrowser")->trigger();
    EXPECT_EQ(window->drawerState(), State::Open);
    document->closeBrowserDrawer();
    document->closeBrowserDrawer();
    EXPECT_EQ(window->drawerState(), State::Closed);
    document->openBrowserDrawer();
    EXPECT_EQ(window->drawerState(), State::Open);
    EXPECT_TRUE(window->drawer()->isVisible());
}

TEST_F(MessageWindowTest, ShowPreviouslyReadMenuSetsThePreference) {
    QAction* showRead = window->action("showPreviouslyRead");
    ASSERT_TRUE(showRead->isCheckable());
    showRead->trigger();
    EXPECT_TRUE(document->includeViewed());
    EXPECT_EQ(document->prefs().valueForKey("show_previously_read"), platform::Value(true));
    showRead->trigger();
    EXPECT_FALSE(document->includeViewed());
}

TEST_F(MessageWindowTest, LocalPageReportsItsLoadToTheDocument) {
    writeText(dir / "dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    writeText(dir / "page.html", "<html><head><title>Offer</title></head><body>"
                                 "<img src='dot.svg'><img src='missing.svg'></body></html>");
    const std::string url = fileURL(dir / "page.html");

    loadAndWait(url);
    EXPECT_EQ(window->urlLine()->text().toStdString(), url);
    // The page, the image and the missing image were requested; the missing one failed.
    EXPECT_EQ(document->resourceStatus().value_or(""), "Loaded 2 of 2, 1 resource errors");
    EXPECT_EQ(window->resourceStatusLabel()->text(), "Loaded 2 of 2, 1 resource errors");
    EXPECT_FALSE(window->frameStatusLabel()->isVisible());
    EXPECT_FALSE(window->action("back")->isEnabled());

    // A second page starts its count again and can go back to the first.
    writeText(dir / "plain.html", "<html><body>plain</body></html>");
    loadAndWait(fileURL(dir / "plain.html"));
    EXPECT_EQ(document->resourceStatus().value_or(""), "Loaded 1 of 1");
    EXPECT_TRUE(window->action("back")->isEnabled());
    EXPECT_TRUE(window->webViewCanGoBack());
}

// Addresses from the store that would run script in the page the view holds (or show a page
// made by the address itself) are refused: the view shows about:blank and the script never
// runs.
TEST_F(MessageWindowTest, ScriptAddressesAreRefused) {
    writeText(dir / "page.html", "<html><head><title>Publisher A</title></head></html>");
    for (const char* address :
         {"javascript:document.title='ran'", "  JavaScript:document.title='ran'",
          "data:text/html,<script>document.title='ran'</script>", "-javascript:x", "vbscript:x"}) {
        SCOPED_TRACE(address);
        loadAndWait(fileURL(dir / "page.html"));
        window->loadURL(address);
        ASSERT_TRUE(waitFor([&] { return window->webView()->url() == QUrl("about:blank"); }));
        EXPECT_NE(evaluate(window->webView()->page(), "document.title").toString(), "ran");
    }
}

// The window as the program makes it: a file: address from the store neither loads a local
// page nor shows a local file as the channel's icon.
class ProgramMessageWindowTest : public MessageWindowTest {
protected:
    ProgramMessageWindowTest() { allowLocalPages = false; }
};

TEST_F(ProgramMessageWindowTest, LocalPagesAndIconsAreRefused) {
    window->show();
    writeText(dir / "page.html", "<html><head><title>Local file</title></head></html>");
    window->loadURL(fileURL(dir / "page.html"));
    ASSERT_TRUE(waitFor([&] { return window->webView()->url() == QUrl("about:blank"); }));
    EXPECT_NE(evaluate(window->webView()->page(), "document.title").toString(), "Local file");

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "icon.png").string())));
    document->setWindowValue(platform::Value(fileURL(dir / "icon.png")),
                             WindowValue::ChannelSmallIcon);
    EXPECT_FALSE(window->valueLabel(WindowValue::ChannelSmallIcon)->isVisible());
}

TEST_F(MessageWindowTest, FailedPageShowsTheErrorAsFrameStatus) {
    window->show();
    const std::string url = fileURL(dir / "no-such-page.html");
    window->loadURL(url);
    ASSERT_TRUE(waitFor(
        [&] { return document->frameStatus() && *document->frameStatus() != "Loading..."; }));
    EXPECT_FALSE(document->frameStatus()->empty());
    EXPECT_EQ(window->frameStatusLabel()->text().toStdString(), *document->frameStatus());
}

TEST_F(MessageWindowTest, HttpErrorPageIsALoadNotAFailure) {
    // The demo channel server on loopback answers 404 for a page it does not have.
    channelservice::testing::DemoServer server;
    const std::string url = server.address() + "/pages/no-such-page.html";
    loadAndWait(url);
    EXPECT_FALSE(document->frameStatus().has_value());
    EXPECT_EQ(document->resourceStatus().value_or(""), "Loaded 1 of 1");
}

TEST_F(MessageWindowTest, PageAskingForANewWindowGetsAPageWindow) {
    writeText(dir / "second.html", "<html><head><title>Second page</title></head></html>");
    writeText(dir / "opener.html",
              "<html><body><script>window.open('second.html', 'offers');</script></body></html>");
    std::vector<PageWindow*> opened;
    QObject::connect(window, &MessageWindow::pageWindowOpened,
                     [&](PageWindow* made) { opened.push_back(made); });
    loadAndWait(fileURL(dir / "opener.html"));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    PageWindow* pageWindow = opened.front();
    ASSERT_NE(pageWindow, nullptr);
    EXPECT_TRUE(pageWindow->isVisible());
    EXPECT_TRUE(waitFor([&] { return pageWindow->windowTitle() == "Second page"; }));
    EXPECT_EQ(pageWindow->webView()->url().fileName(), "second.html");
    // The message window keeps its own page.
    EXPECT_EQ(window->webView()->url().fileName(), "opener.html");
}

// A link with a named target opens a page window and a plain link the default browser; the
// message window's own page stays and its status line does not go on saying "Loading...".
TEST_F(MessageWindowTest, LinksOpeningElsewhereLeaveNoLoadingStatus) {
    // Message pages come from the channel server.
    fs::create_directories(dir / "pages");
    writeText(dir / "pages" / "details.html", "<html><head><title>Details</title></head></html>");
    // The link fills the page, so that a click anywhere in the view is on it.
    writeText(dir / "pages" / "offer.html",
              "<html><body style='margin:0'><a id='named' href='details.html' target='details' "
              "style='display:block;width:100vw;height:100vh'>details</a></body></html>");
    std::vector<PageWindow*> opened;
    QObject::connect(window, &MessageWindow::pageWindowOpened,
                     [&](PageWindow* made) { opened.push_back(made); });
    channelservice::testing::DemoServer::Options pages;
    pages.pagesFolder = dir / "pages";
    channelservice::testing::DemoServer server(pages);
    window->show();
    loadAndWait(server.address() + "/pages/offer.html");
    // A user's click, as the window gets it.
    ASSERT_NE(window->webView()->focusProxy(), nullptr);
    ASSERT_TRUE(suite::testing::clickWebViewUntil(window->webView(), QPoint(40, 40), "A",
                                                  [&] { return !opened.empty(); }));
    ASSERT_TRUE(waitFor([&] { return opened.front()->windowTitle() == "Details"; }));
    // Whatever the message page reported meanwhile has ended.
    EXPECT_TRUE(waitFor([&] { return !document->frameStatus().has_value(); }, 3000))
        << "frame status: " << document->frameStatus().value_or("(none)");
    EXPECT_FALSE(window->frameStatusLabel()->isVisible());
    EXPECT_EQ(window->webView()->url().fileName(), "offer.html");

    // A plain clicked link goes to the default browser; the view's own navigation is stopped.
    evaluate(window->page(), "document.getElementById('named').removeAttribute('target')");
    ASSERT_TRUE(suite::testing::clickWebViewUntil(window->webView(), QPoint(40, 40), "A",
                                                  [&] { return !workspace->openedURLs.empty(); }));
    EXPECT_TRUE(waitFor([&] { return !document->frameStatus().has_value(); }, 3000))
        << "frame status: " << document->frameStatus().value_or("(none)");
}

// The browser's columns share the drawer's width and grow with the window (no horizontal
// scrolling), and the division between the browser and the web view is kept for the next
// window (the next run).
TEST_F(MessageWindowTest, BrowserColumnsGrowWithTheWindowAndTheDivisionIsKept) {
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto columnWidths = [&] {
        std::vector<int> widths;
        for (int c = 0; c < 3; ++c) {
            widths.push_back(window->browser()->columnView(c)->width());
        }
        return widths;
    };
    const int narrowDrawer = window->drawer()->width();
    window->resize(1600, 700);
    ASSERT_TRUE(waitFor([&] { return window->width() == 1600; }));
    QApplication::processEvents();
    EXPECT_GT(window->drawer()->width(), narrowDrawer + 100);
    const std::vector<int> widths = columnWidths();
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(widths[static_cast<std::size_t>(c)] - widths[0]), 2);
        EXPECT_GT(widths[static_cast<std::size_t>(c)], narrowDrawer / 3);
        EXPECT_EQ(window->browser()->columnView(c)->horizontalScrollBarPolicy(),
                  Qt::ScrollBarAlwaysOff);
    }

    // The user moves the division; a window made later (the next run) has it again.
    MessageWindow::Options options;
    options.workspace = workspace;
    {
        MessageWindow first(*document, options);
        first.resize(1000, 700);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.splitter()->setSizes({650, 350});
        QApplication::processEvents();
    }
    MessageWindow next(*document, options);
    next.resize(1000, 700);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    const QList<int> sizes = next.splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    const double share = static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]);
    EXPECT_NEAR(share, 0.65, 0.03) << sizes[0] << " " << sizes[1];
}

// A window that is never shown (a quiet start that ends, a run that ends at the terms) has no
// laid-out panes: it leaves the kept division alone, and a kept division that would give the
// message page no width is not used. Either way the next window shows its page.
TEST_F(MessageWindowTest, AWindowNeverShownKeepsTheDivisionAndThePageAlwaysHasWidth) {
    MessageWindow::Options options;
    options.workspace = workspace;
    const auto pageShare = [&](const platform::Value* kept) {
        if (kept != nullptr) {
            platform::UserDefaults::standard().setObject(MessageWindow::kSplitterSizesKey, *kept);
        }
        { MessageWindow hidden(*document, options); }
        MessageWindow next(*document, options);
        next.resize(1000, 700);
        next.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&next));
        const QList<int> sizes = next.splitter()->sizes();
        EXPECT_GT(next.webView()->width(), 0);
        return sizes.size() == 2 ? static_cast<double>(sizes[1]) / (sizes[0] + sizes[1]) : 0.0;
    };
    const platform::Value userDivision(platform::Array{platform::Value(300), platform::Value(700)});
    EXPECT_NEAR(pageShare(&userDivision), 0.7, 0.03);
    // A page pane of no width, as never-shown windows used to keep: the default division.
    const platform::Value noPage(platform::Array{platform::Value(96), platform::Value(0)});
    EXPECT_NEAR(pageShare(&noPage), 0.58, 0.05);
}

TEST_F(MessageWindowTest, WelcomePanelButtonsCallTheirActions) {
    writeText(dir / "welcome.html",
              "<html><body class='terms-hidden'><div id='terms'>Terms</div><script>"
              "function setTermsVisible(v){document.body.classList.toggle('terms-hidden',!v);}"
              "</script></body></html>");
    std::vector<std::string> calls;
    MessageWindowView::WelcomeActions actions{
        [&] { calls.push_back("accept"); }, [&] { calls.push_back("refuse"); },
        [&] { calls.push_back("show"); }, [&] { calls.push_back("hide"); }};
    window->showWelcomePanel(fileURL(dir / "welcome.html"), actions);
    WelcomePanel* panel = window->welcomePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
    ASSERT_TRUE(waitFor([&] { return panel->webView()->url().fileName() == "welcome.html"; }));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(panel->webView()->page(), "typeof setTermsVisible").toString() ==
               "function";
    }));

    QTest::mouseClick(panel->termsButton(), Qt::LeftButton);
    // The terms show only once the document sets the window value.
    window->windowValueChanged(WindowValue::LicenseIsVisible, platform::Value(true));
    EXPECT_TRUE(waitFor([&] {
        return evaluate(panel->webView()->page(),
                        "document.body.classList.contains('terms-hidden')")
                   .toBool() == false;
    }));
    QTest::mouseClick(panel->termsButton(), Qt::LeftButton);
    QTest::mouseClick(panel->refuseButton(), Qt::LeftButton);
    QTest::mouseClick(panel->acceptButton(), Qt::LeftButton);
    // Escape refuses, as the refuse button does; the panel stays until it is closed.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "hide", "refuse", "accept", "refuse"}));
    EXPECT_TRUE(panel->isVisible());

    window->closeWelcomePanel();
    EXPECT_TRUE(waitFor([&] { return window->welcomePanel() == nullptr; }));
}

struct WelcomeAnswer {
    const char* button;
    bool stored; // "have_accepted_license" afterwards
    bool terminates;
};

class WelcomeAnswerTest : public MessageWindowTest,
                          public ::testing::WithParamInterface<WelcomeAnswer> {};

TEST_P(WelcomeAnswerTest, ReachesTheDocument) {
    const WelcomeAnswer& answer = GetParam();
    document->licensingPreFlight();
    WelcomePanel* panel = window->welcomePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->isVisible());
    QPushButton* button =
        std::string(answer.button) == "accept" ? panel->acceptButton() : panel->refuseButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return window->welcomePanel() == nullptr; }));
    // Stored as "1" or "0", read back as a boolean.
    EXPECT_EQ(document->prefs().valueForKey("have_accepted_license"),
              platform::Value(answer.stored));
    EXPECT_EQ(terminations, answer.terminates ? 1 : 0);
    EXPECT_EQ(window->isVisible(), !answer.terminates);
    const bool registered = std::find(caller->methods.begin(), caller->methods.end(),
                                      "registerNewClient") != caller->methods.end();
    EXPECT_EQ(registered, !answer.terminates);
}

INSTANTIATE_TEST_SUITE_P(Buttons, WelcomeAnswerTest,
                         ::testing::Values(WelcomeAnswer{"refuse", false, true},
                                           WelcomeAnswer{"accept", true, false}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(MessageWindowTest, AlertShowsItsTextLiterally) {
    window->show();
    const std::string text = "The <i>%@</i> Channel\n";
    window->showAlert("New Channels and Topics", text, "OK");
    QMessageBox* box = window->findChild<QMessageBox*>("alert");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "New Channels and Topics");
    EXPECT_EQ(box->text(), "New Channels and Topics");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText().toStdString(), text);
    auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "OK");
    box->buttons().front()->click();
    EXPECT_TRUE(waitFor([&] { return window->findChild<QMessageBox*>("alert") == nullptr; }));
}

TEST_F(MessageWindowTest, RecordAdderSheetHandsOverTheText) {
    window->show();
    std::vector<std::string> saved;
    int closes = 0;
    window->showRecordAdder(
        "MFGR:DEMO\tFNAM:John",
        {[&](const std::string& text) { saved.push_back(text); }, [&] { ++closes; }});
    QDialog* sheet = window->recordAdder();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->recordAdderText()->toPlainText(), "MFGR:DEMO\tFNAM:John");
    window->recordAdderText()->setPlainText("MFGR:DEMO\tFNAM:Jane");
    sheet->findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(saved, (std::vector<std::string>{"MFGR:DEMO\tFNAM:Jane"}));
    sheet->findChild<QPushButton*>("closeButton")->click();
    EXPECT_EQ(closes, 1);
    window->closeRecordAdder();
    EXPECT_TRUE(waitFor([&] { return window->recordAdder() == nullptr; }));

    // Through the document: its developer menu opens the sheet with the sample record.
    window->action("addRecord")->trigger();
    ASSERT_NE(window->recordAdder(), nullptr);
    EXPECT_TRUE(window->recordAdderText()->toPlainText().startsWith("MFGR:DEMO\tFNAM:John"));
    window->recordAdder()->findChild<QPushButton*>("saveButton")->click();
    EXPECT_TRUE(waitFor([&] { return window->recordAdder() == nullptr; }));
}

TEST_F(MessageWindowTest, ClosingTheWindowEndsTheProgramOnce) {
    window->show();
    window->close();
    EXPECT_EQ(terminations, 1);
    // The document's own close puts the window away without asking again.
    document->canCloseDocument();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MessageWindowTest, SoundsGoToThePlayer) {
    window->playSound("Glass");
    EXPECT_EQ(sounds, (std::vector<std::string>{"Glass"}));
}

} // namespace
