#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {
class Channel;
class Message;
class Topic;
} // namespace store

namespace client {

class BrowserDocument;
class ChannelBrowserView;

// Feeds the message window's three-column browser: column 0 the watched channels that have
// something to show, column 1 the subscribed topics of the selected channel that have messages,
// column 2 the messages of the selected topic (unread ones bold). Choosing a message marks it
// viewed and then has the document load it.
//
// Each column's rows are a snapshot taken when the browser asks for the column's row count;
// cells are answered from the snapshots by row index. The rows point at store objects, which
// their context owns.
class ChannelBrowserDelegate {
public:
    static constexpr int kChannelColumn = 0;
    static constexpr int kTopicColumn = 1;
    static constexpr int kMessageColumn = 2;

    // What a cell shows. Message cells are leaves; unread ones are drawn in the bold system
    // font of 12 points.
    struct Cell {
        std::string text;
        bool bold = false;
        bool leaf = false;
        bool operator==(const Cell&) const = default;
    };

    ChannelBrowserDelegate() = default;
    ChannelBrowserDelegate(BrowserDocument* doc, ChannelBrowserView* browser)
        : myDoc(doc), myBrowser(browser) {}
    ChannelBrowserDelegate(const ChannelBrowserDelegate&) = delete;
    ChannelBrowserDelegate& operator=(const ChannelBrowserDelegate&) = delete;

    void setDoc(BrowserDocument* doc) { myDoc = doc; }
    BrowserDocument* doc() const { return myDoc; }
    void setBrowser(ChannelBrowserView* browser) { myBrowser = browser; }
    ChannelBrowserView* browser() const { return myBrowser; }

    // Every column is always valid.
    bool isColumnValid(int /*column*/) const { return true; }
    // Sets the column's title, takes a new snapshot of its rows and answers their number.
    int numberOfRowsInColumn(int column);
    // Programmatic selection: selects the cell when the column shows that row, then refreshes
    // the document's back state. Always true.
    bool selectRow(int row, int column);
    // "Channels", "Topics", "Messages"; any other column "Lost".
    static std::string titleOfColumn(int column);
    // The cell at row of a column; absent when the column has no such row. A message cell
    // asked for before the message column was ever counted reads "Fix me".
    std::optional<Cell> willDisplayCell(int row, int column) const;
    // The browser's action: a selection above the message column walks down to the first
    // message; a selected message is marked viewed and loaded. Ends with updateButtons.
    void handleBrowserClick();
    std::vector<store::Channel*> watchedChannels();

private:
    template <typename T>
    static T* rowOf(const std::optional<std::vector<T*>>& rows, int row);

    BrowserDocument* myDoc = nullptr;
    ChannelBrowserView* myBrowser = nullptr;
    std::optional<std::vector<store::Channel*>> mCurrentChannels;
    std::optional<std::vector<store::Topic*>> mCurrentTopics;
    std::optional<std::vector<store::Message*>> mCurrentOffers;
};

} // namespace client
