#pragma once

#include "client/document/WindowValue.h"
#include "platform/Value.h"

#include <string>
#include <vector>

namespace store {
class Channel;
class Message;
} // namespace store

namespace client {

// What the channel browser's delegate asks of the message document: the rows of the first
// column, the read filter, the window values, the page to load and the navigation buttons.
// MyDocument implements it.
class BrowserDocument {
public:
    virtual ~BrowserDocument() = default;

    // The watched channels that have messages to show.
    virtual std::vector<store::Channel*> watchedChannels() = 0;
    // Whether read messages are listed too ("show_previously_read").
    virtual bool includeViewed() = 0;
    virtual void setWindowValue(const platform::Value& value, WindowValue key) = 0;
    virtual void setURL(const std::string& url) = 0;
    virtual void loadMessage(store::Message* message) = 0;
    // Walks the browser down to the first message below the current selection.
    virtual void firstPossibleMessage() = 0;
    virtual void updateButtons() = 0;
    virtual bool canGoBack() = 0;
    virtual void setCanGoBack(bool canGoBack) = 0;
};

} // namespace client
