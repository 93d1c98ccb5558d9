#include "client/app/qt/MessageWindow.h"

#include "client/app/ChannelBrowserDelegate.h"
#include "client/app/qt/ChannelBrowserWidget.h"
#include "client/app/qt/MessageWindowPage.h"
#include "client/app/qt/MessageWindowRequestCounter.h"
#include "client/app/qt/PageWindow.h"
#include "client/app/qt/VantleApp.h"
#include "client/app/qt/WelcomePanel.h"
#include "client/document/MyDocument.h"
#include "client/document/PageAddress.h"
#include "platform/DebugLog.h"
#include "platform/LinuxWorkspace.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace client {

namespace {

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The window values shown as text in the top area, in the order they are laid out.
constexpr WindowValue kTextValues[] = {WindowValue::ChannelTitle, WindowValue::TopicTitle,
                                       WindowValue::OfferTitle, WindowValue::TopicDescription};

QString objectNameOf(WindowValue key) {
    const std::string_view name = windowValueKey(key);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Counts the page's finished subresources from its resource timing entries.
const char* const kFinishedResourcesScript =
    "(function(){try{return performance.getEntriesByType('resource').length;}"
    "catch(e){return -1;}})()";

} // namespace

MessageWindow::MessageWindow(MyDocument& document, Options options)
    : document_(document), options_(std::move(options)) {
    if (!options_.workspace) {
        options_.workspace = std::make_shared<platform::LinuxWorkspace>();
    }
    setObjectName("messageWindow");
    resize(1000, 700);
    buildWidgets();
    buildActions();
    buildMenus();
    connectWebView();
    setWindowTitle(std::string("Vantle"));
    browser_->setDelegate(browserDelegate_.get());
}

MessageWindow::~MessageWindow() {
    closingForGood_ = true;
    if (shownOnce_) {
        saveSplitterSizes();
    }
    browser_->setDelegate(nullptr);
    // The page uses the workspace and the request counter: it goes first.
    delete webView_;
    if (welcomePanel_) {
        delete welcomePanel_;
    }
    if (recordAdder_) {
        delete recordAdder_;
    }
}

void MessageWindow::buildWidgets() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(buildHeader(central));

    urlLine_ = new QLineEdit(central);
    urlLine_->setObjectName("textField");
    urlLine_->setReadOnly(true);
    layout->addWidget(urlLine_);

    layout->addWidget(buildBrowserAndPage(central), 1);
    setCentralWidget(central);
    buildStatusBar();
}

QLayout* MessageWindow::buildHeader(QWidget* central) {
    auto* header = new QHBoxLayout;
    channelIcon_ = new QLabel(central);
    channelIcon_->setObjectName(objectNameOf(WindowValue::ChannelSmallIcon));
    channelIcon_->setFixedSize(32, 32);
    channelIcon_->setScaledContents(true);
    channelIcon_->hide();
    header->addWidget(channelIcon_);
    auto* titles = new QFormLayout;
    const QString captions[] = {tr("Channel:"), tr("Topic:"), tr("Message:"), tr("About:")};
    int index = 0;
    for (const WindowValue key : kTextValues) {
        auto* label = new QLabel(central);
        label->setObjectName(objectNameOf(key));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        titles->addRow(captions[index++], label);
        valueLabels_[key] = label;
    }
    header->addLayout(titles, 1);
    checkIndicator_ = new QProgressBar(central);
    checkIndicator_->setObjectName("checkForMessagesIndicator");
    checkIndicator_->setRange(0, 0); // busy
    checkIndicator_->setMaximumWidth(80);
    checkIndicator_->setTextVisible(false);
    checkIndicator_->hide();
    header->addWidget(checkIndicator_, 0, Qt::AlignTop);
    return header;
}

QWidget* MessageWindow::buildBrowserAndPage(QWidget* central) {
    splitter_ = new QSplitter(Qt::Horizontal, central);
    drawer_ = new QWidget(splitter_);
    drawer_->setObjectName("browserDrawer");
    auto* drawerLayout = new QVBoxLayout(drawer_);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    browser_ = new ChannelBrowserWidget(drawer_);
    browser_->setObjectName("channelBrowser");
    browserDelegate_ = std::make_unique<ChannelBrowserDelegate>(&document_, browser_);
    drawerLayout->addWidget(browser_);
    webView_ = new QWebEngineView(splitter_);
    webView_->setObjectName("webView");
    page_ = new MessageWindowPage(*options_.workspace, webView_);
    // A page that fails to load leaves the previous page in place; the frame status tells
    // what went wrong.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    webView_->setPage(page_);
    splitter_->addWidget(drawer_);
    splitter_->addWidget(webView_);
    // Both panes grow with the window; the user's division is kept across runs.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 3);
    splitter_->setSizes({420, 580});
    restoreSplitterSizes();
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { saveSplitterSizes(); });
    return splitter_;
}

void MessageWindow::buildStatusBar() {
    frameStatus_ = new QLabel(this);
    frameStatus_->setObjectName("frameStatus");
    frameStatus_->setTextFormat(Qt::PlainText);
    resourceStatus_ = new QLabel(this);
    resourceStatus_->setObjectName("resourceStatus");
    resourceStatus_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(frameStatus_, 1);
    statusBar()->addPermanentWidget(resourceStatus_);
}

void MessageWindow::saveSplitterSizes() const {
    platform::Array sizes;
    for (const int size : splitter_->sizes()) {
        sizes.emplace_back(size);
    }
    platform::UserDefaults::standard().setObject(kSplitterSizesKey, platform::Value(sizes));
}

void MessageWindow::restoreSplitterSizes() {
    const auto saved = platform::UserDefaults::standard().objectForKey(kSplitterSizesKey);
    const platform::Array* sizes = saved ? saved->asArray() : nullptr;
    if (sizes == nullptr || sizes->size() != 2) {
        return;
    }
    QList<int> restored;
    for (const platform::Value& size : *sizes) {
        // Only sizes a window can have; anything else keeps the default division.
        if (!size.isInteger() || size.integerValue() < 0 || size.integerValue() > 100000) {
            return;
        }
        restored << static_cast<int>(size.integerValue());
    }
    // A division that leaves the message page no width is not kept.
    if (restored[1] > 0) {
        splitter_->setSizes(restored);
    }
}

QAction* MessageWindow::addNamedAction(const std::string& name, const QString& text,
                                       std::function<void()> handler) {
    auto* action = new QAction(text, this);
    action->setObjectName(toQString(name));
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    actions_[name] = action;
    return action;
}

void MessageWindow::buildActions() {
    MyDocument& doc = document_;
    addNamedAction("back", tr("Back"), [this] {
        webView_->back();
    })->setShortcut(QKeySequence::Back);
    addNamedAction("forward", tr("Forward"), [this] {
        webView_->forward();
    })->setShortcut(QKeySequence::Forward);
    addNamedAction("previousMessage", tr("Previous Message"), [&doc] {
        doc.previousMessage();
    })->setShortcut(Qt::CTRL | Qt::Key_Up);
    addNamedAction("nextMessage", tr("Next Message"), [&doc] {
        doc.nextMessage();
    })->setShortcut(Qt::CTRL | Qt::Key_Down);
    addNamedAction("delete", tr("Delete"), [&doc] {
        doc.deleteMessage();
    })->setShortcut(QKeySequence::Delete);
    addNamedAction("checkForMessages", tr("Check for New Messages"), [&doc] {
        doc.checkForNewMessages();
    })->setShortcut(QKeySequence::Refresh);
    addNamedAction("close", tr("Close"), [this] { close(); })->setShortcut(QKeySequence::Close);
    addNamedAction("print", tr("Print..."), [&doc] {
        doc.print();
    })->setShortcut(QKeySequence::Print);
    addNamedAction("clearReadStatus", tr("Clear Read Status"),
                   [&doc] { doc.clearMessagesReadStatus(); });
    QAction* showRead = addNamedAction("showPreviouslyRead", tr("Show Previously Read"), [] {});
    showRead->setCheckable(true);
    connect(showRead, &QAction::toggled, this, [&doc](bool on) {
        doc.togglePreviouslyViewed();
        // The document observes the preference and reloads its window on a change.
        doc.prefs().setValueForKey(platform::Value(on ? "1" : "0"), "show_previously_read");
        doc.viewedClicked();
    });
    addNamedAction("toggleBrowser", tr("Toggle Browser"), [&doc] {
        doc.toggleBrowswerDrawer();
    })->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_B);
    addNamedAction("makeTestRecord", tr("Make Test Record"), [&doc] { doc.makeTestRegRecord(); });
    addNamedAction("addRecord", tr("Add Record..."), [&doc] { doc.runRecordAdder(); });
    addNamedAction("preferences", tr("Preferences..."), [&doc] {
        doc.showPrefs();
    })->setShortcut(QKeySequence::Preferences);
    addNamedAction("quit", tr("Quit"), [this] {
        terminateProgram();
    })->setShortcut(QKeySequence::Quit);

    for (const char* name : {"back", "forward", "previousMessage", "nextMessage", "delete"}) {
        actions_.at(name)->setEnabled(false);
    }

    QToolBar* tools = addToolBar(tr("Navigation"));
    tools->setObjectName("navigationToolBar");
    tools->setMovable(false);
    for (const char* name :
         {"back", "forward", "previousMessage", "nextMessage", "delete", "checkForMessages"}) {
        tools->addAction(actions_.at(name));
    }
}

void MessageWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(action("checkForMessages"));
    file->addSeparator();
    file->addAction(action("close"));
    file->addAction(action("print"));
    file->addSeparator();
    file->addAction(action("preferences"));
    file->addAction(action("quit"));
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(action("delete"));
    edit->addAction(action("clearReadStatus"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(action("showPreviouslyRead"));
    view->addAction(action("toggleBrowser"));
    QMenu* go = menuBar()->addMenu(tr("&Go"));
    go->addAction(action("previousMessage"));
    go->addAction(action("nextMessage"));
    go->addSeparator();
    go->addAction(action("back"));
    go->addAction(action("forward"));
    QMenu* developer = menuBar()->addMenu(tr("&Developer"));
    developer->addAction(action("makeTestRecord"));
    developer->addAction(action("addRecord"));
}

QAction* MessageWindow::action(const std::string& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QLabel* MessageWindow::valueLabel(WindowValue key) const {
    if (key == WindowValue::ChannelSmallIcon) {
        return channelIcon_;
    }
    const auto it = valueLabels_.find(key);
    return it == valueLabels_.end() ? nullptr : it->second;
}

void MessageWindow::connectWebView() {
    MyDocument& doc = document_;
    requestCounter_ = new MessageWindowRequestCounter({[&doc] {
                                                           doc.resourceIdentifierRequested();
                                                           doc.resourceRequestWillBeSent();
                                                       },
                                                       [&doc] { doc.resourceFinished(); },
                                                       [&doc] { doc.resourceFailed(); }},
                                                      this);
    page_->setUrlRequestInterceptor(requestCounter_);

    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this, &doc](const QWebEngineLoadingInfo& info) {
                switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    requestCounter_->resetForNewPage();
                    doc.provisionalLoadStarted(info.url().toString().toStdString());
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                    doc.loadFinished();
                    settleResources(true);
                    break;
                case QWebEngineLoadingInfo::LoadFailedStatus:
                    // An HTTP error status still brings the server's page: that is a load,
                    // not a failure to load.
                    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                        doc.loadFinished();
                        settleResources(true);
                        break;
                    }
                    doc.provisionalLoadFailed(info.errorString().toStdString());
                    settleResources(false);
                    break;
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    // A navigation that the policy sent to the browser or to a page window
                    // (or one cancelled) started here and brought nothing: the page shown
                    // stays, and so does its address.
                    doc.provisionalLoadStopped(page_->url().toString().toStdString());
                    settleResources(false);
                    break;
                }
            });
    connect(page_, &QWebEnginePage::titleChanged, this, [&doc] { doc.titleReceived(); });
    connect(page_, &MessageWindowPage::pageWindowOpened, this, &MessageWindow::pageWindowOpened);
}

bool MessageWindow::resourcesSettled() const {
    return requestCounter_->openRequests() == 0;
}

void MessageWindow::settleResources(bool succeeded) {
    if (!succeeded) {
        requestCounter_->mainFrameEnded(false, 0);
        return;
    }
    QPointer<MessageWindowRequestCounter> counter = requestCounter_;
    page_->runJavaScript(toQString(kFinishedResourcesScript), [counter](const QVariant& result) {
        if (counter) {
            bool ok = false;
            const int finished = result.toInt(&ok);
            counter->mainFrameEnded(true, ok ? finished : 0);
        }
    });
}

// --- window ---

void MessageWindow::showWindow() {
    show();
    raise();
    activateWindow();
    repaint();
}

void MessageWindow::orderOutWindow() {
    hide();
}

bool MessageWindow::isWindowVisible() const {
    return isVisible();
}

void MessageWindow::closeWindow() {
    closingForGood_ = true;
    // The document is going: the browser asks it nothing more.
    browser_->setDelegate(nullptr);
    close();
}

void MessageWindow::setWindowTitle(const std::string& title) {
    title_ = toQString(title);
    // The placeholder carries the edited mark.
    QMainWindow::setWindowTitle(title_ + QStringLiteral("[*]"));
}

void MessageWindow::setDocumentEdited(bool edited) {
    setWindowModified(edited);
}

void MessageWindow::commitEditing() {
    // Line edits and text views hand over their text when they lose the focus.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    setFocus();
}

void MessageWindow::terminateProgram() {
    if (options_.terminate) {
        options_.terminate();
    } else if (auto* app = qobject_cast<VantleApp*>(QApplication::instance())) {
        app->terminate(QStringLiteral("MyDocument"));
    } else {
        QApplication::quit();
    }
}

void MessageWindow::showEvent(QShowEvent* event) {
    shownOnce_ = true;
    QMainWindow::showEvent(event);
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    if (closingForGood_) {
        event->accept();
        return;
    }
    // Closing the message window ends the program; the document says whether it may close.
    if (document_.windowShouldClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// --- window values ---

void MessageWindow::windowValueChanged(WindowValue key, const platform::Value& value) {
    switch (key) {
    case WindowValue::CanGoBack:
        actions_.at("previousMessage")->setEnabled(value.boolValue());
        return;
    case WindowValue::CanGoForward:
        actions_.at("nextMessage")->setEnabled(value.boolValue());
        return;
    case WindowValue::CanDelete:
        actions_.at("delete")->setEnabled(value.boolValue());
        return;
    case WindowValue::LicenseIsVisible:
        termsVisible_ = value.boolValue();
        if (welcomePanel_) {
            welcomePanel_->setTermsVisible(termsVisible_);
        }
        return;
    case WindowValue::ChannelSmallIcon:
        showChannelIcon(value);
        return;
    case WindowValue::ChannelTitle:
    case WindowValue::TopicTitle:
    case WindowValue::OfferTitle:
    case WindowValue::TopicDescription:
        if (QLabel* label = valueLabel(key)) {
            label->setText(value.isString() ? toQString(value.stringValue()) : QString());
        }
        return;
    case WindowValue::HideHeaderIcon:
        // The window has no header icon; the channel's icon is a value of its own.
        return;
    }
}

void MessageWindow::showChannelIcon(const platform::Value& value) {
    if (iconReply_) {
        iconReply_->abort();
    }
    channelIcon_->clear();
    channelIcon_->hide();
    const QUrl url(value.isString() ? toQString(value.stringValue()) : QString());
    // Only fetched from a server: a file: icon from the channel server could read any local
    // file.
    if (url.isLocalFile() && options_.allowLocalPages) {
        const QPixmap icon(url.toLocalFile());
        channelIcon_->setPixmap(icon);
        channelIcon_->setVisible(!icon.isNull());
        return;
    }
    if (!isFetchableIconAddress(url.toString(QUrl::FullyEncoded).toStdString())) {
        if (!url.isEmpty()) {
            DebugLog("Refused the channel icon %@: only http and https icons are fetched",
                     url.toString().toStdString());
        }
        return;
    }
    if (network_ == nullptr) {
        network_ = new QNetworkAccessManager(this);
    }
    // A small icon from the channel server; anything large or broken shows no icon.
    constexpr qint64 kMaxIconBytes = 512 * 1024;
    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network_->get(request);
    iconReply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxIconBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != iconReply_ || reply->error() != QNetworkReply::NoError) {
            return;
        }
        QPixmap icon;
        if (icon.loadFromData(reply->read(kMaxIconBytes))) {
            channelIcon_->setPixmap(icon);
            channelIcon_->show();
        }
    });
}

// --- web view ---

void MessageWindow::loadURL(const std::string& url) {
    if (options_.beforeLoad) {
        options_.beforeLoad();
    }
    const QUrl address(toQString(url));
    if (!isLoadablePageAddress(address.toString(QUrl::FullyEncoded).toStdString()) &&
        !(options_.allowLocalPages && address.isLocalFile())) {
        // A script or local address would run in, or read from, whatever the view holds.
        DebugLog("Refused to load %@: only http and https pages are shown", url);
        webView_->load(QUrl(QStringLiteral("about:blank")));
        return;
    }
    webView_->load(address);
}

void MessageWindow::goBack() {
    webView_->back();
}

void MessageWindow::goForward() {
    webView_->forward();
}

bool MessageWindow::webViewCanGoBack() const {
    return webView_->history()->canGoBack();
}

bool MessageWindow::webViewCanGoForward() const {
    return webView_->history()->canGoForward();
}

void MessageWindow::printWebView() {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The printer has to live until the page has been printed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(webView_, &QWebEngineView::printFinished, this, [printer, connection](bool ok) {
            DebugLog("Printing finished: %@", ok ? "ok" : "failed");
            QObject::disconnect(*connection);
        });
    webView_->print(printer.get());
}

// --- top area ---

void MessageWindow::setURLText(const std::string& url) {
    urlLine_->setText(toQString(url));
}

void MessageWindow::setFrameStatus(const std::optional<std::string>& status) {
    frameStatus_->setText(status ? toQString(*status) : QString());
    frameStatus_->setVisible(status.has_value());
}

void MessageWindow::setResourceStatus(const std::optional<std::string>& status) {
    resourceStatus_->setText(status ? toQString(*status) : QString());
    resourceStatus_->setVisible(status.has_value());
}

void MessageWindow::setCheckIndicatorRunning(bool running) {
    checkIndicator_->setVisible(running);
}

void MessageWindow::setHistoryButtonsEnabled(bool back, bool forward) {
    actions_.at("back")->setEnabled(back);
    actions_.at("forward")->setEnabled(forward);
}

// --- browser ---

void MessageWindow::reloadBrowserColumns() {
    browser_->reloadAllColumns();
}

int MessageWindow::browserRowCount(int column) const {
    return browser_->numberOfRowsShownInColumn(column);
}

int MessageWindow::browserSelectedColumn() const {
    return browser_->selectedColumn();
}

int MessageWindow::browserSelectedRow(int column) const {
    return browser_->selectedRowInColumn(column);
}

std::string MessageWindow::browserSelectedCellText(int column) const {
    return browser_->selectedCellText(column);
}

void MessageWindow::browserSelectRow(int row, int column) {
    browser_->selectRow(row, column);
}

void MessageWindow::sendBrowserAction() {
    browser_->sendAction();
}

void MessageWindow::markSelectedCellReloaded() {
    browser_->setSelectedCellNeedsDisplay();
}

// --- drawer ---

void MessageWindow::openDrawer() {
    drawer_->show();
}

void MessageWindow::closeDrawer() {
    drawer_->hide();
}

MessageWindowView::DrawerState MessageWindow::drawerState() const {
    // The pane opens and closes at once; it is never half-way.
    return drawer_->isHidden() ? DrawerState::Closed : DrawerState::Open;
}

// --- panels ---

void MessageWindow::showWelcomePanel(const std::string& pageURL, WelcomeActions actions) {
    if (welcomePanel_) {
        welcomePanel_->dismiss();
        welcomePanel_->deleteLater();
    }
    welcomePanel_ = new WelcomePanel(QUrl(toQString(pageURL)), std::move(actions));
    welcomePanel_->setAttribute(Qt::WA_DeleteOnClose);
    welcomePanel_->setTermsVisible(termsVisible_);
    // Not open(): that would make it modal for its (absent) parent window only.
    welcomePanel_->show();
}

void MessageWindow::closeWelcomePanel() {
    if (welcomePanel_) {
        welcomePanel_->dismiss();
    }
}

void MessageWindow::showAlert(const std::string& title, const std::string& message,
                              const std::string& button) {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("alert");
    box->setWindowTitle(toQString(title));
    // Shown literally: never read as markup (nor used as a format).
    box->setTextFormat(Qt::PlainText);
    box->setText(toQString(title));
    box->setInformativeText(toQString(message));
    if (auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative->setTextFormat(Qt::PlainText);
    } else {
        box->setText(toQString(message));
        box->setInformativeText(QString());
    }
    box->addButton(toQString(button), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void MessageWindow::showRecordAdder(const std::string& recordString, RecordAdderActions actions) {
    if (recordAdder_) {
        closeRecordAdder();
    }
    recordAdderActions_ = std::move(actions);
    auto* sheet = new QDialog(this);
    sheet->setObjectName("recordAdder");
    sheet->setWindowTitle(tr("Add a Record"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet: modal for the message window only.
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(tr("Record string (fields separated by tabs):"), sheet));
    recordAdderText_ = new QPlainTextEdit(sheet);
    recordAdderText_->setObjectName("recAdderTextField");
    recordAdderText_->setTabChangesFocus(false);
    recordAdderText_->setPlainText(toQString(recordString));
    layout->addWidget(recordAdderText_, 1);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* save = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName("saveButton");
    QPushButton* cancel = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("closeButton");
    layout->addWidget(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        if (recordAdderActions_.save && recordAdderText_) {
            recordAdderActions_.save(recordAdderText_->toPlainText().toStdString());
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (recordAdderActions_.close) {
            recordAdderActions_.close();
        }
    });
    // Escape asks the document to close the sheet, as the close button does.
    connect(sheet, &QDialog::rejected, this, [this] {
        if (recordAdder_ && recordAdderActions_.close) {
            recordAdderActions_.close();
        }
    });
    sheet->resize(520, 200);
    recordAdder_ = sheet;
    sheet->open();
}

void MessageWindow::closeRecordAdder() {
    if (QDialog* sheet = recordAdder_) {
        recordAdder_ = nullptr;
        recordAdderText_ = nullptr;
        sheet->done(QDialog::Accepted);
    }
}

// --- sounds ---

void MessageWindow::playSound(const std::string& name) {
    if (options_.playSound) {
        options_.playSound(name);
    } else {
        beep();
    }
}

void MessageWindow::beep() {
    QApplication::beep();
}

} // namespace client
