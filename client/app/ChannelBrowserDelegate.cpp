/*
 * Answers a column browser from three row snapshots and turns a click into an opened message.
 * Counting a column rebuilds its snapshot from the row selected in the column to its left, looked
 * up in that column's own snapshot, so columns have to be counted from left to right.
 * willDisplayCell and handleBrowserClick then find their objects by index in the same snapshots,
 * which keeps row numbers steady until the next count. The document supplies the channels and the
 * choice between all and unread messages, and receives the texts and the message to load; document
 * and browser may each be null.
 */
#include "client/app/ChannelBrowserDelegate.h"

#include "client/app/ChannelBrowserView.h"
#include "client/document/BrowserDocument.h"
#include "client/document/ChannelVisibility.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"

#include <algorithm>
#include <utility>

namespace client {

// Gives null for a column never counted, for the -1 that means no selection, and for a row past
// the end: with three rows, row 3 is null. The negative test has to come before the cast to an
// unsigned type.
template <typename T>
T* ChannelBrowserDelegate::rowOf(const std::optional<std::vector<T*>>& rows, int row) {
    if (!rows || row < 0 || static_cast<std::size_t>(row) >= rows->size()) {
        return nullptr;
    }
    return (*rows)[static_cast<std::size_t>(row)];
}

// Counting has side effects beyond the snapshot: the title is set even for an unknown column, and
// counting the messages of a selected topic also puts its description in the window.
int ChannelBrowserDelegate::numberOfRowsInColumn(int column) {
    if (myBrowser != nullptr) {
        myBrowser->setTitle(titleOfColumn(column), column);
    }
    switch (column) {
    case kChannelColumn:
        mCurrentChannels = watchedChannels();
        return static_cast<int>(mCurrentChannels->size());
    case kTopicColumn: {
        // Emptied before the selection is read, so that without a selected channel the column has
        // 0 rows instead of the previous channel's topics.
        mCurrentTopics.emplace();
        const int row = myBrowser ? myBrowser->selectedRowInColumn(kChannelColumn) : -1;
        if (const store::Channel* channel = rowOf(mCurrentChannels, row)) {
            *mCurrentTopics = ChannelVisibility::visibleTopicsWithMessages(
                *channel, myDoc != nullptr && myDoc->includeViewed());
        }
        return static_cast<int>(mCurrentTopics->size());
    }
    case kMessageColumn: {
        mCurrentOffers.emplace();
        const int row = myBrowser ? myBrowser->selectedRowInColumn(kTopicColumn) : -1;
        if (const store::Topic* topic = rowOf(mCurrentTopics, row)) {
            // Without a document only unread messages are listed, as when includeViewed is off.
            const std::vector<store::Message*> messages =
                (myDoc != nullptr && myDoc->includeViewed()) ? topic->messages()
                                                             : topic->unviewedMessages();
            // Sorted by title: each title is read once, not at every comparison.
            std::vector<std::pair<std::string, store::Message*>> byTitle;
            byTitle.reserve(messages.size());
            for (store::Message* message : messages) {
                byTitle.emplace_back(message->valueForKey(store::MessageKeys::kOffer).stringValue(),
                                     message);
            }
            // Stable, so messages with equal titles stay in the order the topic gave them. The
            // comparison is by character code, which puts "Zeta" before "alpha".
            std::stable_sort(byTitle.begin(), byTitle.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            mCurrentOffers->reserve(byTitle.size());
            for (const auto& entry : byTitle) {
                mCurrentOffers->push_back(entry.second);
            }
            if (myDoc != nullptr) {
                myDoc->setWindowValue(topic->valueForKey(store::TopicKeys::kTopicDescription),
                                      WindowValue::TopicDescription);
            }
        }
        return static_cast<int>(mCurrentOffers->size());
    }
    default:
        return 0;
    }
}

bool ChannelBrowserDelegate::selectRow(int row, int column) {
    // The row is checked against what the browser shows, not against the snapshot; a row outside
    // that range leaves the selection alone, but the back state is still refreshed.
    if (myBrowser != nullptr && row >= 0 && row < myBrowser->numberOfRowsShownInColumn(column)) {
        myBrowser->selectCell(row, column);
    }
    if (myDoc != nullptr) {
        myDoc->setCanGoBack(myDoc->canGoBack());
    }
    return true;
}

std::string ChannelBrowserDelegate::titleOfColumn(int column) {
    switch (column) {
    case kChannelColumn:
        return "Channels";
    case kTopicColumn:
        return "Topics";
    case kMessageColumn:
        return "Messages";
    default:
        return "Lost";
    }
}

std::optional<ChannelBrowserDelegate::Cell>
ChannelBrowserDelegate::willDisplayCell(int row, int column) const {
    switch (column) {
    case kChannelColumn:
        if (const store::Channel* channel = rowOf(mCurrentChannels, row)) {
            return Cell{channel->valueForKey(store::ChannelKeys::kChannelTitle).stringValue()};
        }
        return std::nullopt;
    case kTopicColumn:
        if (const store::Topic* topic = rowOf(mCurrentTopics, row)) {
            return Cell{topic->valueForKey(store::TopicKeys::kTopicTitle).stringValue()};
        }
        return std::nullopt;
    case kMessageColumn:
        // An absent snapshot differs from an empty one here: once the column has been counted, a
        // row it lacks gives no cell at all.
        if (!mCurrentOffers) {
            return Cell{"Fix me", false, true};
        }
        if (const store::Message* message = rowOf(mCurrentOffers, row)) {
            // Read from the message at each display, so a message marked viewed loses its bold
            // type on the next redraw without a recount.
            const bool unread = message->valueForKey(store::MessageKeys::kMsgViewedDate).isNull();
            return Cell{message->valueForKey(store::MessageKeys::kOffer).stringValue(), unread,
                        true};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void ChannelBrowserDelegate::handleBrowserClick() {
    if (myDoc == nullptr) {
        return;
    }
    const int column = myBrowser ? myBrowser->selectedColumn() : -1;
    const int row = myBrowser ? myBrowser->selectedRowInColumn(kMessageColumn) : -1;
    // A missing browser yields -1 for both values and so takes this branch too; past it, myBrowser
    // is certain to be set.
    if (column != kMessageColumn || row < 0) {
        myDoc->firstPossibleMessage();
    } else if (store::Message* message = rowOf(mCurrentOffers, row)) {
        myDoc->setURL(message->valueForKey(store::MessageKeys::kMsgUrl).stringValue());
        // Viewed before the page loads: the load updates the unread count.
        message->markAsViewed();
        myDoc->loadMessage(message);
        // Has to follow markAsViewed, or the cell would be redrawn while the message still counts
        // as unread.
        myBrowser->setSelectedCellNeedsDisplay();
        myDoc->setWindowValue(message->valueForKey(store::MessageKeys::kOffer),
                              WindowValue::OfferTitle);
    }
    // Also reached when the selected row has no entry in the snapshot, in which case nothing was
    // loaded.
    myDoc->updateButtons();
}

std::vector<store::Channel*> ChannelBrowserDelegate::watchedChannels() {
    return myDoc != nullptr ? myDoc->watchedChannels() : std::vector<store::Channel*>{};
}

} // namespace client
