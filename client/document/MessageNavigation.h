#pragma once

#include <functional>

namespace client {

class MessageBrowserView;

// Moves through the messages of the message window's browser: to the next and previous message
// (across topics and channels), down to the first or last message below the selection, and
// tells whether there is a message before or after the selected one. Column 0 lists channels,
// 1 topics, 2 messages.
class MessageNavigation {
public:
    // The browser at the time of each call (the window may be made after the navigation).
    using BrowserSource = std::function<MessageBrowserView&()>;

    explicit MessageNavigation(BrowserSource browser);

    // The next row of the deepest column that has one, then down to its first message; without
    // a next row, down from the selection.
    void next();
    // The previous row of the deepest column that has one, then down to its last message.
    void previous();
    // Walks from a selected channel or topic down to the first message below it.
    void first();
    // Selects the last row of each column below a selected channel or topic.
    void last();
    // A message is selected and one comes before it (after it).
    bool canGoBack() const;
    bool canGoForward() const;

private:
    MessageBrowserView& browser() const { return mBrowser(); }

    BrowserSource mBrowser;
};

} // namespace client
