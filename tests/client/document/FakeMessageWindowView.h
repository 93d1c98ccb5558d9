/*
 * Keeps what a document asks of its window in plain members for tests to read, and imitates a
 * three-column browser over the document's own data. Rows are not stored: the private lookups
 * fetch channels, topics and messages again at each query, starting from the selected row numbers,
 * so changes in the store show without a reload. The selection and the number of shown columns
 * change together, and choosing a row clears the columns to its right. Control runs both ways: the
 * document calls the overrides, and a simulated click calls back into the document.
 */
#pragma once

#include "client/document/BrowserDocument.h"
#include "client/document/MessageWindowView.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

// A message window without widgets: records what the document shows, and plays the column
// browser together with its delegate's row and click rules over the document's store, so
// that navigation runs against real channels, topics and messages.
class FakeMessageWindowView final : public client::MessageWindowView {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::string button;
    };

    explicit FakeMessageWindowView(client::BrowserDocument& document) : document_(document) {}

    // --- window ---
    void showWindow() override {
        visible = true;
        ++showCount;
    }
    void orderOutWindow() override { visible = false; }
    bool isWindowVisible() const override { return visible; }
    void closeWindow() override {
        visible = false;
        closed = true;
    }
    void setWindowTitle(const std::string& text) override { title = text; }
    void setDocumentEdited(bool edited) override { documentEdited = edited; }
    void commitEditing() override { ++commitCount; }
    void terminateProgram() override { ++terminateCount; }
    // Not recorded here; tests read these values from the document's windowValue instead.
    void windowValueChanged(client::WindowValue, const platform::Value&) override {}

    // --- web view ---
    void loadURL(const std::string& url) override { loadedURLs.push_back(url); }
    // Page history is not played. A test sets historyBack and historyForward itself, and going
    // back or forward leaves them as they are.
    void goBack() override {}
    void goForward() override {}
    bool webViewCanGoBack() const override { return historyBack; }
    bool webViewCanGoForward() const override { return historyForward; }
    void printWebView() override { ++printCount; }

    // --- top area ---
    void setURLText(const std::string& url) override { urlText = url; }
    void setFrameStatus(const std::optional<std::string>& status) override { frameStatus = status; }
    void setResourceStatus(const std::optional<std::string>& status) override {
        resourceStatus = status;
    }
    // Appends instead of overwriting, so that a test can check the order and number of starts and
    // stops and not just the last state.
    void setCheckIndicatorRunning(bool running) override { indicator.push_back(running); }
    void setHistoryButtonsEnabled(bool back, bool forward) override {
        historyButtons = {back, forward};
    }

    // --- browser: columns 0 channels, 1 topics, 2 messages ---
    void reloadBrowserColumns() override {
        // Keeps the selected channel row if it still exists and drops the topic and message
        // selection. With row 1 selected and two channels, row 1 stays and two columns show; with
        // one channel left, the selection is cleared and one column shows.
        ++reloadCount;
        // Column 0 can be counted before shownColumns_ is renewed, because that number never falls
        // below 1.
        if (selected_[0] >= browserRowCount(0)) {
            selected_[0] = -1;
        }
        shownColumns_ = selected_[0] >= 0 ? 2 : 1;
        selected_[1] = selected_[2] = -1;
    }
    int browserRowCount(int column) const override {
        // A column that is not shown reports no rows, even if the store could fill it. Topics can
        // be counted once a channel is selected, messages once a topic is.
        if (column < 0 || column >= shownColumns_) {
            return 0;
        }
        switch (column) {
        case 0:
            return static_cast<int>(document_.watchedChannels().size());
        case 1:
            return static_cast<int>(topics().size());
        case 2:
            return static_cast<int>(messages().size());
        default:
            return 0;
        }
    }
    int browserSelectedColumn() const override {
        // Searches from the right so that the deepest selection wins: {1, 0, -1} answers column 1.
        for (int column = 2; column >= 0; --column) {
            if (selected_[static_cast<std::size_t>(column)] >= 0) {
                return column;
            }
        }
        return -1;
    }
    int browserSelectedRow(int column) const override {
        return column >= 0 && column <= 2 ? selected_[static_cast<std::size_t>(column)] : -1;
    }
    std::string browserSelectedCellText(int column) const override {
        // Text is given for the topic column alone; the other columns answer an empty string.
        if (column == 1) {
            if (const auto* topic = selectedTopic()) {
                return topic->valueForKey(store::TopicKeys::kTopicTitle).stringValue();
            }
        }
        return {};
    }
    void browserSelectRow(int row, int column) override {
        // Counted before the checks below, so a refused selection counts as well.
        ++selectCount;
        // A column that is not open yet is ignored and the selection stays as it was.
        if (column < 0 || column > 2 || column >= shownColumns_) {
            return;
        }
        // Unlike a hidden column, a row out of range is not ignored: it clears the selection of
        // its column and of those to the right.
        const bool valid = row >= 0 && row < browserRowCount(column);
        selected_[static_cast<std::size_t>(column)] = valid ? row : -1;
        for (int after = column + 1; after <= 2; ++after) {
            selected_[static_cast<std::size_t>(after)] = -1;
        }
        // A valid row in column 0 or 1 opens the next column: column 0 gives 2 shown columns,
        // column 1 gives 3. The last column or an invalid row leaves nothing further open, so
        // column 1 with a bad row gives 2.
        shownColumns_ = valid && column < 2 ? column + 2 : column + 1;
        // Must come after the selection and the column count are both renewed, since canGoBack
        // depends on what the browser has selected.
        document_.setCanGoBack(document_.canGoBack());
    }
    // The delegate's handleBrowserClick.
    void sendBrowserAction() override {
        ++actionCount;
        // A click that ends on a channel or topic leaves the choice of a message to the document,
        // which walks down through browserSelectRow. A click on a message opens that message.
        if (browserSelectedColumn() != 2 || selected_[2] < 0) {
            document_.firstPossibleMessage();
        } else {
            // Fetched once, so the steps below work on the same message even if marking it as
            // viewed changes the rows.
            store::Message* message = messages()[static_cast<std::size_t>(selected_[2])];
            document_.setURL(message->valueForKey(store::MessageKeys::kMsgUrl).stringValue());
            message->markAsViewed();
            document_.loadMessage(message);
            document_.setWindowValue(message->valueForKey(store::MessageKeys::kOffer),
                                     client::WindowValue::OfferTitle);
        }
        document_.updateButtons();
    }
    void markSelectedCellReloaded() override {}

    // Selects a path of rows from column 0 (as clicks would, without the action).
    void selectPath(const std::vector<int>& rows) {
        // Goes from left to right because each selection opens the column that the next one needs.
        // A path shorter than three rows leaves the deeper columns unselected.
        for (std::size_t column = 0; column < rows.size(); ++column) {
            browserSelectRow(rows[column], static_cast<int>(column));
        }
    }
    std::vector<int> selectedPath() const {
        std::vector<int> path;
        // Stops at the first column without a selection, so {1, 0, -1} becomes {1, 0}.
        for (const int row : selected_) {
            if (row < 0) {
                break;
            }
            path.push_back(row);
        }
        return path;
    }

    // --- drawer ---
    void openDrawer() override { drawer = DrawerState::Open; }
    void closeDrawer() override { drawer = DrawerState::Closed; }
    DrawerState drawerState() const override { return drawer; }

    // --- panels ---
    void showWelcomePanel(const std::string& pageURL, WelcomeActions actions) override {
        welcomePage = pageURL;
        // The actions are kept so that a test can give the user's answer by calling them. Closing
        // the panel lowers the flag but leaves them callable, which is how a late second answer
        // can be tried.
        welcome = std::move(actions);
        welcomeShowing = true;
        // Runs last, when the panel already counts as showing, so the hook sees the state at that
        // moment.
        if (onWelcomeShown) {
            onWelcomeShown();
        }
    }
    void closeWelcomePanel() override { welcomeShowing = false; }
    void showAlert(const std::string& alertTitle, const std::string& message,
                   const std::string& button) override {
        alerts.push_back({alertTitle, message, button});
    }
    void showRecordAdder(const std::string& recordString, RecordAdderActions actions) override {
        recordAdderText = recordString;
        recordAdder = std::move(actions);
        recordAdderShowing = true;
    }
    void closeRecordAdder() override { recordAdderShowing = false; }

    // --- sounds ---
    void playSound(const std::string& name) override { sounds.push_back(name); }
    void beep() override { ++beepCount; }

    bool visible = false;
    bool closed = false;
    bool documentEdited = false;
    bool historyBack = false;
    bool historyForward = false;
    int showCount = 0;
    int commitCount = 0;
    int terminateCount = 0;
    int printCount = 0;
    int reloadCount = 0;
    int selectCount = 0;
    int actionCount = 0;
    int beepCount = 0;
    std::string title;
    std::string urlText;
    std::optional<std::string> frameStatus;
    std::optional<std::string> resourceStatus;
    std::vector<bool> indicator;
    // Empty until the document sets the buttons for the first time, which tells "not set" from
    // "both disabled".
    std::optional<std::pair<bool, bool>> historyButtons;
    std::vector<std::string> loadedURLs;
    DrawerState drawer = DrawerState::Closed;
    std::optional<std::string> welcomePage;
    WelcomeActions welcome;
    bool welcomeShowing = false;
    std::function<void()> onWelcomeShown;
    std::vector<Alert> alerts;
    std::optional<std::string> recordAdderText;
    RecordAdderActions recordAdder;
    bool recordAdderShowing = false;
    std::vector<std::string> sounds;

private:
    store::Channel* selectedChannel() const {
        const auto channels = document_.watchedChannels();
        const int row = selected_[0];
        // The row is checked again because the channel list may have shrunk since it was selected.
        // A null channel then gives no topics and no messages.
        return row >= 0 && static_cast<std::size_t>(row) < channels.size()
                   ? channels[static_cast<std::size_t>(row)]
                   : nullptr;
    }
    std::vector<store::Topic*> topics() const {
        const auto* channel = selectedChannel();
        // The rows depend on includeViewed, so the same row number can mean another topic once
        // that setting changes.
        return channel != nullptr ? channel->subscribedTopicsWithMessages(document_.includeViewed())
                                  : std::vector<store::Topic*>{};
    }
    store::Topic* selectedTopic() const {
        const auto rows = topics();
        const int row = selected_[1];
        return row >= 0 && static_cast<std::size_t>(row) < rows.size()
                   ? rows[static_cast<std::size_t>(row)]
                   : nullptr;
    }
    std::vector<store::Message*> messages() const {
        const auto* topic = selectedTopic();
        if (topic == nullptr) {
            return {};
        }
        auto rows = document_.includeViewed() ? topic->messages() : topic->unviewedMessages();
        // Rows are ordered by offer text, and messages with equal offers keep the order of the
        // store. Offers that arrive as A2, A1 therefore show A1 in row 0 and A2 in row 1.
        std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
            return a->valueForKey(store::MessageKeys::kOffer).stringValue() <
                   b->valueForKey(store::MessageKeys::kOffer).stringValue();
        });
        return rows;
    }

    // Not owned. The document has to stay alive for as long as the view is queried, since each row
    // lookup goes through it.
    client::BrowserDocument& document_;
    // The selected row of each column, -1 for none. No column holds a selection unless those to
    // its left do.
    std::array<int, 3> selected_{-1, -1, -1};
    // Runs from 1 to 3: the channel column is open from the start.
    int shownColumns_ = 1;
};
