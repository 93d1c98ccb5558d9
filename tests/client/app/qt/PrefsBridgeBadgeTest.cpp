// The preferences dialog, the page bridge, the message view's navigation policy and the dock
// badge, with real widgets and a real web view on the offscreen platform.
#include "client/app/qt/IconBadger.h"
#include "client/app/qt/JS4Vantle.h"
#include "client/app/qt/JS4VantleHost.h"
#include "client/app/qt/PageBridge.h"
#include "client/app/qt/PreferencesDialog.h"
#include "client/app/qt/PreferencesTableModels.h"
#include "client/app/qt/WebViewPolicyDelegatePage.h"
#include "client/document/PrefsController.h"
#include "client/document/PrefsDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/DocPrefs.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Topic.h"
#include "core/store/VantleModel.h"
#include "platform/Bundle.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/qt/QtWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusArgument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace client;
using namespace filter;

namespace {

using suite::testing::waitFor;

// The value of a script expression in the page's own world.
QVariant evaluate(QWebEnginePage& page, const QString& script) {
    // runJavaScript answers through a callback, so the event loop has to run until the callback
    // sets the flag. The result stays an invalid QVariant when the script yields undefined or no
    // answer comes in time. Callers therefore ask for typeof or a comparison where undefined
    // matters.
    QVariant result;
    bool answered = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    waitFor([&] { return answered; });
    return result;
}

// Loads a page and waits for loadFinished. The connection is made before load() so that the signal
// can't be missed. False means either that the load failed or that no signal came within the wait.
bool loadPage(QWebEnginePage& page, const QUrl& url) {
    bool finished = false;
    bool ok = false;
    auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    page.load(url);
    waitFor([&] { return finished; });
    // The lambda writes to locals of this function, while the page outlives the call and may load
    // again. Without the disconnect, a later loadFinished would write into a dead stack frame.
    QObject::disconnect(connection);
    return ok;
}

// Opening with WriteOnly truncates, so writing the same name again replaces the old contents. The
// QFile closes and flushes when it goes out of scope, before the caller loads the path. The path
// is returned even when the file could not be opened.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
    return path;
}

// Stands in for the client behind the page's external object. It answers from plain fields and
// records the requests that reach it. A fresh one has no message id and an empty info dictionary,
// which is the case where the page gets undefined.
class FakeHost : public JS4VantleHost {
public:
    std::optional<std::string> currentMessageID() override { return messageID; }
    void showPrefsForMfgr(const std::string& mfgr) override {
        editedMfgrs.push_back(mfgr);
        // The counter goes up before the nested loop and down after it. If a second request were
        // served while the first loop runs, nesting would reach 2 and deepestNesting would keep
        // that value for the test to see.
        deepestNesting = std::max(deepestNesting, ++nesting);
        // The preferences run modally: a nested loop that returns once they are closed.
        QEventLoop modal;
        // The loop is the timer's context object, so the quit is delivered to this session's loop
        // and is dropped if that loop is already gone.
        QTimer::singleShot(300, &modal, &QEventLoop::quit);
        modal.exec();
        --nesting;
        // Set only after the nested loop has returned, so a true value proves that the session ran
        // to its end and not just that it was started.
        prefsClosed = true;
    }
    platform::Dictionary appInfo() override { return info; }

    std::optional<std::string> messageID;
    platform::Dictionary info;
    std::vector<std::string> editedMfgrs;
    bool prefsClosed = false;
    int nesting = 0;
    int deepestNesting = 0;
};

// The header fields for the filters (none of the fixtures' filters reads them).
class Headers : public HeaderMgrProvider {
public:
    // Registers itself as the header provider for as long as it lives, and the destructor takes
    // the registration back so that no dangling pointer remains. The dialog tests declare it
    // first, so it is destroyed after the document and the controller.
    Headers() : mHeaders(platform::SystemVersion(platform::SystemLayout("/nonexistent"))) {
        setApplicationDelegate(this);
    }
    ~Headers() override { setApplicationDelegate(nullptr); }
    HeaderMgr* getHeaderMgr() override { return &mHeaders; }

private:
    HeaderMgr mHeaders;
};

// An in-memory document for the preferences controller. It counts the closing notices, so the
// tests can check that a session reports its end exactly once.
class FakePrefsDocument : public PrefsDocument {
public:
    FakePrefsDocument() : context(store::vantleModel()), docPrefs(context) {}
    store::ManagedObjectContext& managedObjectContext() override { return context; }
    std::vector<store::Channel*> prefsChannels() override { return channels; }
    store::DocPrefs& prefs() override { return docPrefs; }
    void prefsAreClosing() override { ++closings; }

    // Inserts a channel with its topics in the given order. Topics start unsubscribed with a
    // frequency of 86400 seconds, one day, which the dialog shows as "Daily". Without a filter
    // argument, channel_filter is left unset. The tests rely on both defaults when they check what
    // a session changed.
    store::Channel* addChannel(const std::string& mfgr, const std::string& title,
                               const std::vector<std::string>& topics,
                               const char* filter = nullptr) {
        auto* channel = context.insertNew<store::Channel>("Channel");
        channel->setValueForKey(platform::Value(mfgr), "mfgr");
        channel->setValueForKey(platform::Value(title), "channel_title");
        if (filter != nullptr) {
            channel->setValueForKey(platform::Value(filter), "channel_filter");
        }
        for (const std::string& name : topics) {
            auto* topic = context.insertNew<store::Topic>("Topic");
            topic->setValueForKey(platform::Value(name), "topic");
            topic->setValueForKey(platform::Value(name), "topic_title");
            topic->setValueForKey(platform::Value(false), "subscribed");
            topic->setValueForKey(platform::Value(86400), "frequency");
            // This link is what makes the topic part of the channel: the tests later reach the
            // topics through channel->topics() and not through a list kept here.
            topic->setToOne("toChannel", channel);
        }
        channels.push_back(channel);
        return channel;
    }

    // The context must stay declared before docPrefs. Members are initialised in declaration order
    // and docPrefs is built from the context.
    store::ManagedObjectContext context;
    store::DocPrefs docPrefs;
    std::vector<store::Channel*> channels;
    int closings = 0;
};

// The texts of a column of a table view, as its model gives them to the view.
QStringList columnTexts(const QTableView* table, int column) {
    // Reads through the view's model, so rows come in the order and with the filtering that the
    // user sees, not in the document's order.
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        texts << table->model()->index(row, column).data().toString();
    }
    return texts;
}

Qt::CheckState boxState(const QTableView* table, int row) {
    // The check state lives in column 0 under CheckStateRole. Reading it from the model shows what
    // the view would paint, including the partly checked state.
    return table->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// A user's click on the check box of a row's first cell.
void clickBox(QTableView* table, int row) {
    const QModelIndex index = table->model()->index(row, 0);
    // visualRect gives a usable place only for a cell within the viewport, so the row is scrolled
    // into view first.
    table->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(index);
    // The style reserves room for the indicator only when this feature is set. Without it the
    // computed box would be empty and the click would miss.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    // visualRect works in viewport coordinates, so the click has to go to the viewport and not to
    // the table, whose origin also covers the headers.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
}

// The frequency pop-ups showing over the topic table.
QList<QComboBox*> visiblePopups(const QTableView* table) {
    // findChildren also returns combo boxes that exist but are hidden. Dropping those leaves what
    // a user would see over the table, so a pop-up left showing from another channel would raise
    // the count.
    QList<QComboBox*> shown;
    for (QComboBox* popup : table->findChildren<QComboBox*>()) {
        if (popup->isVisible()) {
            shown << popup;
        }
    }
    return shown;
}

// Whether a pixel is the badge's red.
bool isBadgeRed(QRgb pixel) {
    // Accepts an opaque pixel within 2 of red 204, green 0, blue 0, so (203, 1, 0) passes. A pixel
    // on the smoothed edge of the disc, blended with the blue icon, does not.
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - 204) <= 2 && qGreen(pixel) <= 2 &&
           qBlue(pixel) <= 2;
}

} // namespace

class PrefsBridgeBadgeTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application. The attribute has to be set by
    // then, because Qt WebEngine needs shared OpenGL contexts and setting it later has no effect.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // --- page bridge ---
    void bridgeObjectHasExactlyFourOperationsAndNoProperties();
    void pageScriptCallsExternalAndGetsItsMessagesId();
    void editSubscriptionsReturnsOnlyWhenThePreferencesHaveClosed();
    void pageWithoutVersionOrMessageGetsUndefined();
    // --- navigation policy (Qt glue) ---
    void clickedLinksAndBlankTargetsLeaveTheView_data();
    void clickedLinksAndBlankTargetsLeaveTheView();
    // --- badge ---
    void badgePixels_data();
    void badgePixels();
    void launcherEntryUpdateCarriesTheCount();
    // --- preferences dialog ---
    void dialogShowsUnfilteredChannelsAndKeepsThePendingRow();
    void channelBoxIsTriStateAndSetsEveryTopic();
    void searchFindsChannelsByTopicTitle();
    void openedOnAChannelShowsItsOwnPopupsAndTheSubscribedBox();

private:
    // One directory serves the whole run, so a test that writes a file name already used replaces
    // that file.
    QTemporaryDir mDir;
};

// --- page bridge ---------------------------------------------------------------------------

void PrefsBridgeBadgeTest::bridgeObjectHasExactlyFourOperationsAndNoProperties() {
    FakeHost host;
    JS4Vantle object(host);
    const QMetaObject* meta = object.metaObject();
    QStringList own;
    // Starting at methodOffset leaves out what QObject itself declares, such as deleteLater.
    // Signals, slots and invokables added to the object all count, and so does the extra entry
    // that moc makes for a default argument.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        own << QString::fromLatin1(meta->method(i).name());
    }
    own.sort();
    QCOMPARE(own,
             (QStringList{"AppVersion", "AppVersionStr", "CurrentMsgId", "EditSubscriptions"}));
    // The same subtraction leaves out objectName, which every QObject inherits.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 0);
}

void PrefsBridgeBadgeTest::pageScriptCallsExternalAndGetsItsMessagesId() {
    QVERIFY(mDir.isValid());
    // Written as pages for the client are: the answers are used at once.
    const QString page = writeFile(mDir, "message.html", R"(<!DOCTYPE html>
<html><head><script>
var before = Object.getOwnPropertyNames(window.external).sort();
try { window.external.AppVersion = null; } catch (e) {}
try { window.external.secret = 1; } catch (e) {}
var order = [];
var newEnough = external.AppVersion() >= 100;
order.push("edit called");
var editResult = external.EditSubscriptions("DEMO");
order.push("edit returned");
window.results = {names: before, after: Object.getOwnPropertyNames(window.external).sort(),
                  newEnough: newEnough, version: external.AppVersion(),
                  versionStr: external.AppVersionStr(), msgId: external.CurrentMsgId(),
                  editResult: typeof editResult, order: order,
                  channelVisible: typeof qt !== "undefined" || typeof QWebChannel !== "undefined"};
</script></head><body>offer</body></html>)");

    FakeHost host;
    host.messageID = "msg-42";
    host.info = {{"NumericVersion", platform::Value(100)},
                 {"CFBundleShortVersionString", platform::Value("1.0.0")}};
    PageBridge bridge(host);
    platform::testing::RecordingWorkspace workspace;
    QWebEngineView view;
    // The view is the page's parent and deletes it. Since the view is declared after the host,
    // bridge and workspace, the page is destroyed while those three still exist.
    auto* messagePage = new WebViewPolicyDelegatePage(workspace, &view);
    view.setPage(messagePage);
    // Attaching has to come before the load, because the page's head script uses external straight
    // away.
    bridge.attach(view.page());
    bridge.attach(view.page()); // a second attach keeps one bridge
    view.resize(400, 300);
    view.show();
    QVERIFY(loadPage(*view.page(), QUrl::fromLocalFile(page)));

    QVERIFY(
        waitFor([&] { return evaluate(*view.page(), "window.results !== undefined").toBool(); }));
    // The nested object crosses over as one JSON string. JSON.stringify drops members that are
    // undefined, which is why the page stores typeof editResult and not the value itself.
    const QJsonObject results =
        QJsonDocument::fromJson(
            evaluate(*view.page(), "JSON.stringify(window.results)").toString().toUtf8())
            .object();
    const QStringList names{"AppVersion", "AppVersionStr", "CurrentMsgId", "EditSubscriptions"};
    QCOMPARE(results["names"].toVariant().toStringList(), names);
    // The list is the same after the writes, so "secret" was not added and no operation
    // disappeared.
    QCOMPARE(results["after"].toVariant().toStringList(), names);
    QCOMPARE(results["newEnough"].toBool(), true);
    QCOMPARE(results["version"].toInt(), 100);
    QCOMPARE(results["versionStr"].toString(), QString("1.0.0"));
    QCOMPARE(results["msgId"].toString(), QString("msg-42"));
    QCOMPARE(results["editResult"].toString(), QString("undefined"));
    QCOMPARE(results["order"].toVariant().toStringList(),
             (QStringList{"edit called", "edit returned"}));
    // Neither qt nor QWebChannel may be visible to the page's scripts: external is the only
    // interface they are meant to see.
    QCOMPARE(results["channelVisible"].toBool(), false);
    QCOMPARE(host.editedMfgrs, std::vector<std::string>{"DEMO"});
    QVERIFY(host.prefsClosed);
    // Writing did not replace an operation.
    QCOMPARE(evaluate(*view.page(), "typeof external.AppVersion").toString(), QString("function"));

    // The next message's page gets its own id: the window hands the values over before it
    // loads a page.
    host.messageID = "msg-43";
    const QString next = writeFile(mDir, "next.html", R"(<!DOCTYPE html>
<html><head><script>window.id = external.CurrentMsgId();</script></head><body>next</body></html>)");
    bridge.refresh(view.page());
    QVERIFY(loadPage(*view.page(), QUrl::fromLocalFile(next)));
    // The id was stored by the head script during loading, so it can be read as soon as loadPage
    // returns, without another wait.
    QCOMPARE(evaluate(*view.page(), "window.id").toString(), QString("msg-43"));
}

void PrefsBridgeBadgeTest::editSubscriptionsReturnsOnlyWhenThePreferencesHaveClosed() {
    // The page's call blocks its script until the client answers: the time the page measures
    // around the call covers the whole of the (300 ms) preferences session.
    const QString page = writeFile(mDir, "timed.html", R"(<!DOCTYPE html>
<html><head><script>
var start = Date.now();
external.EditSubscriptions("HALV");
window.elapsed = Date.now() - start;
</script></head><body></body></html>)");
    FakeHost host;
    PageBridge bridge(host);
    platform::testing::RecordingWorkspace workspace;
    WebViewPolicyDelegatePage webPage(workspace);
    bridge.attach(&webPage);
    QVERIFY(loadPage(webPage, QUrl::fromLocalFile(page)));
    QVERIFY(waitFor([&] { return evaluate(webPage, "window.elapsed !== undefined").toBool(); }));
    QVERIFY(host.prefsClosed);
    // A call that returned at once would measure close to 0 ms. The bound of 250 leaves 50 ms of
    // slack below the 300 ms session for timer and clock rounding.
    QVERIFY2(evaluate(webPage, "window.elapsed").toInt() >= 250,
             qPrintable(evaluate(webPage, "String(window.elapsed)").toString()));

    // A request that does not name this client's bridge opens nothing.
    host.editedMfgrs.clear();
    const QVariant forged = evaluate(
        webPage, "window.prompt('vantle-external:EditSubscriptions?token=x&mfgr=DEMO', '')");
    QCOMPARE(forged.toString(), QString());
    QVERIFY(host.editedMfgrs.empty());
}

void PrefsBridgeBadgeTest::pageWithoutVersionOrMessageGetsUndefined() {
    const QString page = writeFile(mDir, "bare.html", R"(<!DOCTYPE html>
<html><head><script>
var v = [external.AppVersion(), external.AppVersionStr(), external.CurrentMsgId(),
         external.EditSubscriptions("DEMO"), external.EditSubscriptions("HALV")];
window.kinds = v.map(function (x) { return typeof x; }).join(",");
</script></head><body></body></html>)");
    // The host keeps its defaults: no message id and no version entries. EditSubscriptions gives
    // undefined as well, but because it returns nothing, so all five kinds read the same.
    FakeHost host;
    PageBridge bridge(host);
    platform::testing::RecordingWorkspace workspace;
    WebViewPolicyDelegatePage webPage(workspace);
    bridge.attach(&webPage);
    QVERIFY(loadPage(webPage, QUrl::fromLocalFile(page)));
    QVERIFY(waitFor([&] { return evaluate(webPage, "window.kinds !== undefined").toBool(); }));
    QCOMPARE(evaluate(webPage, "window.kinds").toString(),
             QString("undefined,undefined,undefined,undefined,undefined"));
    // The second request waits for the first one's preferences to close: it never opens a
    // second modal session on top of the first.
    QCOMPARE(host.deepestNesting, 1);
    QCOMPARE(host.editedMfgrs, (std::vector<std::string>{"DEMO", "HALV"}));
}

// --- navigation policy ---------------------------------------------------------------------

void PrefsBridgeBadgeTest::clickedLinksAndBlankTargetsLeaveTheView_data() {
    // The action is the script to run, and workspaceOpens is what the fake workspace reports back.
    // The other columns are the expectations: a URL handed to the workspace, a URL handed to the
    // page window opener, and the file the view itself ends on.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("workspaceOpens");
    QTest::addColumn<bool>("opensOutside");
    QTest::addColumn<bool>("opensPageWindow");
    QTest::addColumn<QString>("landsInView");

    QTest::newRow("clicked link") << "document.getElementById('link').click()" << true << true
                                  << false << "start.html";
    // The workspace is still asked, so opensOutside stays true. As it reports failure, the view
    // follows the link itself and ends on target.html.
    QTest::newRow("clicked link, browser fails")
        << "document.getElementById('link').click()" << false << true << false << "target.html";
    QTest::newRow("_blank target")
        << "document.getElementById('blank').click()" << true << true << false << "start.html";
    QTest::newRow("window.open without a name")
        << "window.open('target.html')" << true << true << false << "start.html";
    // A target with a name goes to the page window opener and not to the workspace, unlike _blank
    // or a window.open without a name.
    QTest::newRow("named target") << "document.getElementById('named').click()" << true << false
                                  << true << "start.html";
    // Submitting a form is not a clicked link, so it stays in the view and neither the workspace
    // nor the opener is called.
    QTest::newRow("form post") << "document.getElementById('form').submit()" << true << false
                               << false << "target.html";
}

void PrefsBridgeBadgeTest::clickedLinksAndBlankTargetsLeaveTheView() {
    QFETCH(QString, action);
    QFETCH(bool, workspaceOpens);
    QFETCH(bool, opensOutside);
    QFETCH(bool, opensPageWindow);
    QFETCH(QString, landsInView);

    writeFile(mDir, "target.html", "<html><body>target</body></html>");
    const QString start = writeFile(mDir, "start.html", R"(<html><body>
<a id="link" href="target.html">link</a>
<a id="blank" href="target.html" target="_blank">blank</a>
<a id="named" href="target.html" target="details">named</a>
<form id="form" method="post" action="target.html"><input name="q" value="1"></form>
</body></html>)");

    platform::testing::RecordingWorkspace workspace;
    workspace.openSucceeds = workspaceOpens;
    WebViewPolicyDelegatePage page(workspace);
    std::vector<QUrl> pageWindows;
    page.setPageWindowOpener([&](const QUrl& url) { pageWindows.push_back(url); });
    QVERIFY(loadPage(page, QUrl::fromLocalFile(start)));

    // The script's result is not awaited, because the action may navigate away from the page that
    // runs it. The outcome is judged by the recorded URLs and the view's address.
    page.runJavaScript(action);
    const QUrl target = QUrl::fromLocalFile(mDir.filePath("target.html"));
    const auto expectedOutside = opensOutside
                                     ? std::vector<std::string>{target.toString().toStdString()}
                                     : std::vector<std::string>{};
    // Some of these conditions hold from the start. A row that stays on start.html really waits
    // for its recorded URL, while the form post waits for the view's address to change, since it
    // expects no recorded URL.
    QVERIFY(waitFor(
        [&] {
            const bool outsideDone = workspace.openedURLs.size() == expectedOutside.size();
            const bool windowDone = pageWindows.size() == (opensPageWindow ? 1U : 0U);
            return outsideDone && windowDone && page.url().fileName() == landsInView;
        },
        8000));
    // Nothing more happens afterwards (no second window, no late navigation).
    waitFor([] { return false; }, 500);
    QCOMPARE(workspace.openedURLs, expectedOutside);
    QCOMPARE(pageWindows.size(), opensPageWindow ? 1U : 0U);
    if (opensPageWindow) {
        QCOMPARE(pageWindows.front(), target);
    }
    QCOMPARE(page.url().fileName(), landsInView);
}

// --- badge ---------------------------------------------------------------------------------

void PrefsBridgeBadgeTest::badgePixels_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("42") << 42 << 42;
    // A negative count is treated as 0, so no badge is drawn and 0 is published.
    QTest::newRow("-5") << -5 << 0;
}

void PrefsBridgeBadgeTest::badgePixels() {
    QFETCH(int, count);
    QFETCH(int, shown);

    // A single flat colour lets pixel (0, 0) serve as the reference for any place the badge does
    // not cover.
    QImage original(128, 128, QImage::Format_ARGB32_Premultiplied);
    original.fill(QColor(20, 60, 160));
    std::vector<int> published;
    IconBadger badger(original, [&](int n) { published.push_back(n); });
    QWidget window;
    badger.setWindow(&window);
    badger.setCount(7); // a badge is showing before
    // Drops the 7 published by the setup, so the comparison below sees only what the tested count
    // publishes: exactly one call, with the count that is shown.
    published.clear();
    badger.setCount(count);

    QCOMPARE(badger.count(), shown);
    QCOMPARE(published, std::vector<int>{shown});
    const QImage icon = badger.currentIcon();
    const QImage appIcon = QApplication::windowIcon().pixmap(128, 128).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    // The window must carry the same icon as the application, compared at a single pixel near the
    // top-right corner, where the badge sits.
    QCOMPARE(window.windowIcon().pixmap(128, 128).toImage().pixel(100, 5),
             QApplication::windowIcon().pixmap(128, 128).toImage().pixel(100, 5));

    if (shown == 0) {
        // QImage comparison also depends on the format, so both sides are converted to the same
        // one first. As a 7 was showing before, equality proves that the old badge was removed.
        QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
                 original.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(appIcon.pixel(120, 8), original.pixel(120, 8));
        return;
    }

    // The disc: in the top-right corner, red, its diameter the larger text dimension + 16.
    const double d = IconBadger::discDiameter(QString::number(shown), badger.font());
    // The disc is widest at half its height, and it touches the top edge, so this row measures the
    // full diameter. With d = 30 it is row 15.
    const int middle = static_cast<int>(d / 2);
    // Starts at the right edge, so if no red is found the measured width is 0 and the check fails.
    // With d = 30 the first red pixel should be near x = 98, as 128 - 98 = 30. The tolerance of
    // 1.5 allows for the smoothed edge.
    int left = 128;
    for (int x = 0; x < 128; ++x) {
        if (isBadgeRed(icon.pixel(x, middle))) {
            left = x;
            break;
        }
    }
    QVERIFY2(qAbs((128 - left) - d) <= 1.5,
             qPrintable(QString("disc %1, expected %2").arg(128 - left).arg(d)));
    // A point on the disc's vertical axis, 3 pixels from the top: red here shows that the disc
    // reaches up to the icon's top edge.
    QVERIFY(isBadgeRed(icon.pixel(static_cast<int>(128 - d / 2), 3)));
    // Outside the disc the icon is the original.
    QCOMPARE(icon.pixel(static_cast<int>(128 - d) - 3, middle), original.pixel(0, 0));
    QCOMPARE(icon.pixel(5, 120), original.pixel(0, 0));
    // White text inside the disc, around its centre.
    int white = 0;
    for (int y = 0; y < static_cast<int>(d); ++y) {
        for (int x = static_cast<int>(128 - d); x < 128; ++x) {
            const QRgb p = icon.pixel(x, y);
            white += (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240) ? 1 : 0;
        }
    }
    // Counts nearly white pixels in the disc's bounding square. Neither the red nor the blue of
    // the icon can reach 240 in all three channels, so these pixels come from the text.
    QVERIFY(white > 20);
    QCOMPARE(appIcon.pixel(static_cast<int>(128 - d / 2), 3),
             icon.pixel(static_cast<int>(128 - d / 2), 3));

    // The diameter follows the badge font's own metrics, measured at 72 dots per inch as the
    // icon's points are: the larger of the text's advance and the line height, + 16. So a
    // two-digit count gets a larger disc than a one-digit one only where its text is wider
    // than the line is high, which depends on the font the system picks.
    QImage pointDevice(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch divided by 0.0254 metres per inch is about 2834.6, rounded to 2835 dots per
    // metre. The metrics must be bound to this image, or they would use the screen's resolution
    // and give another size.
    pointDevice.setDotsPerMeterX(2835);
    pointDevice.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(badger.font(), &pointDevice);
    const QString text = QString::number(shown);
    QVERIFY(qAbs(d - (std::max(metrics.horizontalAdvance(text), metrics.height()) + 16)) < 0.01);
    // With a line height of 14 and advances of 8 for "5" and 16 for "42", the diameters are 30 and
    // 32. With a line height of 18 both are 34. The test works out which case applies and expects
    // a larger disc only in the first.
    if (shown == 42) {
        const double single = IconBadger::discDiameter("5", badger.font());
        const bool widerThanHigh = metrics.horizontalAdvance("42") >
                                   std::max(metrics.horizontalAdvance("5"), metrics.height());
        QCOMPARE(d > single, widerThanHigh);
        QVERIFY(d >= single);
    }
}

void PrefsBridgeBadgeTest::launcherEntryUpdateCarriesTheCount() {
    // The message is only built here and not sent, so no session bus is needed. For the same
    // reason its map argument can be read directly with toMap().
    const QDBusMessage message = IconBadger::launcherEntryUpdate("vantle.desktop", 7);
    QCOMPARE(message.type(), QDBusMessage::SignalMessage);
    QCOMPARE(message.interface(), QString("com.canonical.Unity.LauncherEntry"));
    QCOMPARE(message.member(), QString("Update"));
    const QList<QVariant> args = message.arguments();
    QCOMPARE(args.size(), 2);
    QCOMPARE(args[0].toString(), QString("application://vantle.desktop"));
    const QVariantMap properties = args[1].toMap();
    QCOMPARE(properties.value("count").toLongLong(), 7LL);
    QCOMPARE(properties.value("count-visible").toBool(), true);
    // A count of 0 has to switch the badge off through count-visible, so that the launcher shows
    // no "0".
    QCOMPARE(IconBadger::launcherEntryUpdate("vantle.desktop", 0)
                 .arguments()[1]
                 .toMap()
                 .value("count-visible")
                 .toBool(),
             false);
}

// --- preferences dialog --------------------------------------------------------------------

void PrefsBridgeBadgeTest::dialogShowsUnfilteredChannelsAndKeepsThePendingRow() {
    Headers headers;
    FakePrefsDocument doc;
    // The channels are added out of title order so that the sorting shows. "Aardvark" would sort
    // first, so if its filter did not hide it, both the title list and the selected row checked
    // below would change.
    doc.addChannel("ZETA", "Zeta", {"Z1"});
    doc.addChannel("HIDN", "Aardvark", {"H1"}, "\"0\"");
    store::Channel* demo = doc.addChannel("DEMO", "Demo Channel", {"Tips", "Printers"});
    doc.addChannel("ALFA", "Alpha", {"A1"});

    // The about page comes from the application folder's resources.
    const std::filesystem::path previousBundle = platform::Bundle::main().bundlePath();
    const std::filesystem::path bundle = mDir.filePath("About Test.app").toStdString();
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    writeFile(mDir, "About Test.app/Contents/Resources/about.html",
              "<html><body><p>About this client</p></body></html>");
    platform::Bundle::setMainBundlePath(bundle);

    PrefsController controller(doc, PreferencesDialog::factory(nullptr));
    // The lower-case "demo" has to find the channel stored as "DEMO". The second argument asks for
    // the channel to be subscribed as well, which is why subscribed() is 1 at the end.
    controller.setInitialMfgr("demo", true);
    QStringList titles;
    QStringList topics;
    QString topicFrequency;
    QString aboutText;
    // Starts as true, so the false expected later can only come from reading the dialog's unticked
    // option.
    bool sound = true;
    // runPrefs() blocks until the panel closes, so the checks run from a zero timer inside its
    // event loop. What they find is copied to locals, because the panel no longer exists when
    // runPrefs() returns.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<PreferencesDialog*>(controller.panel());
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isModal() && dialog->isVisible());
        titles = columnTexts(dialog->channelTable(), 1);
        topics = columnTexts(dialog->topicTable(), 1);
        auto* frequency = qobject_cast<QComboBox*>(dialog->topicTable()->indexWidget(
            dialog->topicModel()->index(0, PreferencesDialog::kFrequencyColumn)));
        QVERIFY(frequency != nullptr);
        topicFrequency = frequency->currentText();
        // Choosing "Monthly" sets the topic's seconds.
        frequency->setCurrentIndex(2);
        emit frequency->activated(2);
        aboutText = dialog->aboutPage()->toPlainText();
        sound = dialog->soundOption()->isChecked();
        dialog->soundOption()->setChecked(true);
        QCOMPARE(dialog->channelTable()->selectionModel()->selectedRows().size(), 1);
        // With the hidden channel left out, the rows are Alpha, Demo Channel and Zeta, so the
        // pre-selected channel is row 1.
        QCOMPARE(dialog->channelTable()->selectionModel()->selectedRows().front().row(), 1);
        // Closing with Escape goes through the controller.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    controller.runPrefs();

    platform::Bundle::setMainBundlePath(previousBundle);
    QCOMPARE(aboutText.trimmed(), QString("About this client"));
    QCOMPARE(titles, (QStringList{"Alpha", "Demo Channel", "Zeta"}));
    QCOMPARE(topics, (QStringList{"Printers", "Tips"}));
    QCOMPARE(topicFrequency, QString("Daily"));
    // Row 0 of the table was "Printers", although "Tips" was inserted first. topics() must
    // therefore also give "Printers" first for this to be the edited topic.
    QCOMPARE(demo->topics().front()->valueForKey("frequency").integerValue(), 2592000);
    QCOMPARE(demo->subscribed(), 1);
    QVERIFY(!sound);
    // Ticking the option during the session has to reach the document's preferences.
    QCOMPARE(doc.docPrefs.valueForKey("soundOnNewMessage"), platform::Value(true));
    QCOMPARE(doc.closings, 1);
    QCOMPARE(controller.panel(), nullptr);
}

void PrefsBridgeBadgeTest::channelBoxIsTriStateAndSetsEveryTopic() {
    Headers headers;
    FakePrefsDocument doc;
    store::Channel* demo = doc.addChannel("DEMO", "Demo", {"Tips", "Printers"});
    PrefsController controller(doc, PreferencesDialog::factory(nullptr));
    std::vector<Qt::CheckState> states;
    // The states are collected in order while the panel is open and compared as one list
    // afterwards: off, mixed with 1 of 2 topics on, then channel and second topic on, then channel
    // and first topic off.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<PreferencesDialog*>(controller.panel());
        QVERIFY(dialog != nullptr);
        QTableView* channels = dialog->channelTable();
        QTableView* topicTable = dialog->topicTable();
        states.push_back(boxState(channels, 0));
        // Ticking one topic makes the channel mixed.
        clickBox(topicTable, 0);
        states.push_back(boxState(channels, 0));
        // A click on the mixed box subscribes every topic.
        clickBox(channels, 0);
        states.push_back(boxState(channels, 0));
        states.push_back(boxState(topicTable, 1));
        // A click on the box that is on turns every topic off.
        clickBox(channels, 0);
        states.push_back(boxState(channels, 0));
        states.push_back(boxState(topicTable, 0));
        // Takes the first push button found in the dialog, which has to be the one that closes it:
        // runPrefs() returns only once the panel is closed.
        dialog->findChild<QPushButton*>()->click();
    });
    controller.runPrefs();
    QCOMPARE(states, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked,
                                                  Qt::Checked, Qt::Unchecked, Qt::Unchecked}));
    QCOMPARE(demo->subscribed(), 0);
    QCOMPARE(doc.closings, 1);
}

void PrefsBridgeBadgeTest::searchFindsChannelsByTopicTitle() {
    Headers headers;
    FakePrefsDocument doc;
    doc.addChannel("DEMO", "Demo", {"Printers", "Tips"});
    doc.addChannel("HALV", "Halvane", {"Updates"});
    PrefsController controller(doc, PreferencesDialog::factory(nullptr));
    QStringList found;
    QStringList topics;
    int afterClear = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<PreferencesDialog*>(controller.panel());
        QVERIFY(dialog != nullptr);
        // Filtering happens within setText, so the tables can be read on the next line without
        // waiting. "print" matches "Printers" regardless of case. It drops the channel "Halvane"
        // and also the topic "Tips" of the channel that stays.
        dialog->searchField()->setText("print");
        found = columnTexts(dialog->channelTable(), 1);
        topics = columnTexts(dialog->topicTable(), 1);
        // An empty search text brings both channels back.
        dialog->searchField()->setText("");
        afterClear = dialog->channelTable()->model()->rowCount();
        controller.closePrefs();
    });
    controller.runPrefs();
    QCOMPARE(found, QStringList{"Demo"});
    QCOMPARE(topics, QStringList{"Printers"});
    QCOMPARE(afterClear, 2);
}

// Opened on a channel further down the list (as a page's EditSubscriptions or the automatic
// opening after the first acceptance do), the panel first fills with row 0 and then moves to
// the pre-selected row and subscribes it. Afterwards only that channel's topics have pop-ups,
// each over its own row and editing its own topic, and the channel's box shows it subscribed,
// so a click on it unsubscribes that channel only.
void PrefsBridgeBadgeTest::openedOnAChannelShowsItsOwnPopupsAndTheSubscribedBox() {
    Headers headers;
    FakePrefsDocument doc;
    // Alpha sorts first and has three topics against Demo's two. Pop-ups left over from the first
    // fill would therefore show up as a wrong count or over the wrong rows.
    store::Channel* alpha = doc.addChannel("ALFA", "Alpha", {"A1", "A2", "A3"});
    store::Channel* demo = doc.addChannel("DEMO", "Demo Channel", {"Printers", "Tips"});
    // 604800 seconds is 7 x 86400, shown as "Weekly". Giving the second topic its own frequency
    // makes the two pop-ups distinguishable, so swapped rows would be noticed.
    demo->topics().back()->setValueForKey(platform::Value(604800), "frequency");
    PrefsController controller(doc, PreferencesDialog::factory(nullptr));
    controller.setInitialMfgr("DEMO", true);
    std::vector<std::function<void()>> checks;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<PreferencesDialog*>(controller.panel());
        QVERIFY(dialog != nullptr);
        QTableView* topics = dialog->topicTable();
        QCOMPARE(columnTexts(topics, 1), (QStringList{"Printers", "Tips"}));

        // One pop-up per listed topic, each covering its own row's frequency cell.
        const QList<QComboBox*> popups = visiblePopups(topics);
        QCOMPARE(popups.size(), 2);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex cell = dialog->topicModel()->index(row, 2);
            auto* popup = qobject_cast<QComboBox*>(topics->indexWidget(cell));
            QVERIFY(popups.contains(popup));
            // Index widgets are children of the viewport, so the pop-up's geometry and the cell's
            // visualRect share one coordinate system and can be compared directly.
            QCOMPARE(popup->geometry(), topics->visualRect(cell));
            QCOMPARE(popup->currentText(), row == 0 ? QString("Daily") : QString("Weekly"));
        }
        // The pop-up of the first row edits the first row's topic.
        auto* first =
            qobject_cast<QComboBox*>(topics->indexWidget(dialog->topicModel()->index(0, 2)));
        first->setCurrentIndex(2);
        emit first->activated(2);

        // The automatic subscription shows in the box.
        QCOMPARE(boxState(dialog->channelTable(), 1), Qt::Checked);
        QCOMPARE(boxState(topics, 0), Qt::Checked);
        clickBox(dialog->channelTable(), 1);
        QCOMPARE(boxState(dialog->channelTable(), 1), Qt::Unchecked);
        QCOMPARE(boxState(topics, 1), Qt::Unchecked);
        controller.closePrefs();
    });
    controller.runPrefs();
    QCOMPARE(demo->topics().front()->valueForKey("topic_title").stringValue(), "Printers");
    QCOMPARE(demo->topics().front()->valueForKey("frequency").integerValue(), 2592000);
    // Alpha filled the panel first, so its topics would be the ones to suffer if a pop-up or the
    // automatic subscription were tied to the wrong channel. They must keep the daily frequency
    // and stay unsubscribed.
    for (store::Topic* topic : alpha->topics()) {
        QCOMPARE(topic->valueForKey("frequency").integerValue(), 86400);
        QCOMPARE(topic->valueForKey("subscribed").boolValue(), false);
    }
    QCOMPARE(demo->subscribed(), 0);
}

// Generates main(), which creates the application and runs the private slots in declaration order,
// feeding each test from its _data slot where there is one. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PrefsBridgeBadgeTest)
#include "PrefsBridgeBadgeTest.moc"
