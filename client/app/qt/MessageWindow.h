#pragma once

#include "client/app/qt/WelcomePanel.h"
#include "client/document/MessageWindowView.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {
class Workspace;
}

class QAction;
class QLabel;
class QLayout;
class QNetworkAccessManager;
class QNetworkReply;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QWebEngineView;

namespace client {

class ChannelBrowserDelegate;
class ChannelBrowserWidget;
class MyDocument;
class MessageWindowPage;
class MessageWindowRequestCounter;
class PageWindow;

// The message window: the browser pane (the drawer) beside the message web view, the top
// area with the channel, topic and message titles, the URL line, the status texts and the
// check-for-messages indicator, the tool bar and the menus. It shows what the document tells
// it (MessageWindowView) and hands every control, menu and web view report to the document.
class MessageWindow : public QMainWindow, public MessageWindowView {
    Q_OBJECT

public:
    struct Options {
        // Ends the program; the application object's terminate when empty.
        std::function<void()> terminate;
        // Plays a named sound; the alert beep when empty.
        std::function<void(const std::string& name)> playSound;
        // Opens clicked links and "_blank" windows; the desktop's when null.
        std::shared_ptr<platform::Workspace> workspace;
        // Called before every load the document starts in the message web view.
        std::function<void()> beforeLoad;
        // Also loads file: pages and icons (tests show pages from their own folders); the
        // program loads only http and https pages, qrc: and about:blank.
        bool allowLocalPages = false;
    };

    MessageWindow(MyDocument& document, Options options);
    ~MessageWindow() override;

    // --- MessageWindowView ---
    void showWindow() override;
    void orderOutWindow() override;
    bool isWindowVisible() const override;
    void closeWindow() override;
    void setWindowTitle(const std::string& title) override;
    void setDocumentEdited(bool edited) override;
    void commitEditing() override;
    void terminateProgram() override;
    void windowValueChanged(WindowValue key, const platform::Value& value) override;
    void loadURL(const std::string& url) override;
    void goBack() override;
    void goForward() override;
    bool webViewCanGoBack() const override;
    bool webViewCanGoForward() const override;
    void printWebView() override;
    void setURLText(const std::string& url) override;
    void setFrameStatus(const std::optional<std::string>& status) override;
    void setResourceStatus(const std::optional<std::string>& status) override;
    void setCheckIndicatorRunning(bool running) override;
    void setHistoryButtonsEnabled(bool back, bool forward) override;
    void reloadBrowserColumns() override;
    int browserRowCount(int column) const override;
    int browserSelectedColumn() const override;
    int browserSelectedRow(int column) const override;
    std::string browserSelectedCellText(int column) const override;
    void browserSelectRow(int row, int column) override;
    void sendBrowserAction() override;
    void markSelectedCellReloaded() override;
    void openDrawer() override;
    void closeDrawer() override;
    DrawerState drawerState() const override;
    void showWelcomePanel(const std::string& pageURL, WelcomeActions actions) override;
    void closeWelcomePanel() override;
    void showAlert(const std::string& title, const std::string& message,
                   const std::string& button) override;
    void showRecordAdder(const std::string& recordString, RecordAdderActions actions) override;
    void closeRecordAdder() override;
    void playSound(const std::string& name) override;
    void beep() override;

    // --- what tests and the program look at ---
    // The title as the document set it (without the edited mark).
    const QString& title() const { return title_; }
    QWebEngineView* webView() const { return webView_; }
    MessageWindowPage* page() const { return page_; }
    QLineEdit* urlLine() const { return urlLine_; }
    QLabel* frameStatusLabel() const { return frameStatus_; }
    QLabel* resourceStatusLabel() const { return resourceStatus_; }
    QLabel* valueLabel(WindowValue key) const;
    QProgressBar* checkIndicator() const { return checkIndicator_; }
    QWidget* drawer() const { return drawer_; }
    ChannelBrowserWidget* browser() const { return browser_; }
    // No request of the page shown is still waiting for its end to be reported.
    bool resourcesSettled() const;
    WelcomePanel* welcomePanel() const { return welcomePanel_; }
    QDialog* recordAdder() const { return recordAdder_; }
    QPlainTextEdit* recordAdderText() const { return recordAdderText_; }
    // Actions by name: "back", "forward" (web history), "previousMessage", "nextMessage",
    // "delete", "checkForMessages", "close", "print", "clearReadStatus",
    // "showPreviouslyRead", "toggleBrowser", "makeTestRecord", "addRecord", "preferences".
    QAction* action(const std::string& name) const;
    QSplitter* splitter() const { return splitter_; }
    // The user default that keeps the division between the browser and the web view.
    static constexpr const char* kSplitterSizesKey = "MessageWindowSplitterSizes";

signals:
    // A page of the message web view (or of a page window) opened a page window.
    void pageWindowOpened(PageWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets();
    // The steps of buildWidgets: the channel icon, the title values and the check indicator;
    // the browser's drawer beside the message page; the two status texts.
    QLayout* buildHeader(QWidget* central);
    QWidget* buildBrowserAndPage(QWidget* central);
    void buildStatusBar();
    void buildActions();
    void buildMenus();
    void connectWebView();
    QAction* addNamedAction(const std::string& name, const QString& text,
                            std::function<void()> handler);
    void settleResources(bool succeeded);
    void saveSplitterSizes() const;
    void restoreSplitterSizes();
    void showChannelIcon(const platform::Value& value);

    MyDocument& document_;
    Options options_;
    QString title_;
    bool closingForGood_ = false;
    // Until the window has been shown its panes have not been laid out, so their sizes are
    // not a division worth keeping (the page's pane is often still 0 wide).
    bool shownOnce_ = false;

    QSplitter* splitter_ = nullptr;
    QWidget* drawer_ = nullptr;
    ChannelBrowserWidget* browser_ = nullptr;
    std::unique_ptr<ChannelBrowserDelegate> browserDelegate_;
    QWebEngineView* webView_ = nullptr;
    MessageWindowPage* page_ = nullptr;
    MessageWindowRequestCounter* requestCounter_ = nullptr;
    QLineEdit* urlLine_ = nullptr;
    QLabel* frameStatus_ = nullptr;
    QLabel* resourceStatus_ = nullptr;
    QLabel* channelIcon_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> iconReply_;
    QProgressBar* checkIndicator_ = nullptr;
    std::map<WindowValue, QLabel*> valueLabels_;
    std::map<std::string, QAction*> actions_;

    QPointer<WelcomePanel> welcomePanel_;
    bool termsVisible_ = false;
    QPointer<QDialog> recordAdder_;
    QPlainTextEdit* recordAdderText_ = nullptr;
    RecordAdderActions recordAdderActions_;
};

} // namespace client
