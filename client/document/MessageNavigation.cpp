/*
 * Moves the selection through a three-level browser, reading row counts and selections from the
 * view at each call and keeping no position of its own. A step starts at the deepest column and
 * goes up until a column has a neighbouring row; the columns below are then filled from their
 * first rows (forwards) or their last rows (backwards).
 */
#include "client/document/MessageNavigation.h"

#include "client/document/MessageBrowserView.h"

#include <utility>

namespace client {

namespace {

constexpr int kChannelColumn = 0;
constexpr int kTopicColumn = 1;
constexpr int kMessageColumn = 2;

bool isChannelOrTopicColumn(int column) {
    return column == kChannelColumn || column == kTopicColumn;
}

} // namespace

MessageNavigation::MessageNavigation(BrowserSource browser) : mBrowser(std::move(browser)) {}

void MessageNavigation::next() {
    auto& view = browser();
    for (int column = kMessageColumn; column >= kChannelColumn; --column) {
        const int row = view.browserSelectedRow(column);
        // An unselected column reports -1, so it moves to row 0 if it has rows; an empty one
        // compares -1 < -1 and is skipped. With row 2 of 3 selected, 2 < 2 fails and the search
        // goes up a column.
        if (row < view.browserRowCount(column) - 1) {
            view.browserSelectRow(row + 1, column);
            first();
            view.sendBrowserAction();
            return;
        }
    }
    first();
}

void MessageNavigation::first() {
    auto& view = browser();
    int column = view.browserSelectedColumn();
    while (isChannelOrTopicColumn(column)) {
        ++column;
        if (view.browserRowCount(column) <= 0) {
            return;
        }
        view.browserSelectRow(0, column);
        view.sendBrowserAction();
        // The action walks on by itself from a channel or topic row; continue from where it
        // ended so the first message is not chosen (and its page loaded) twice.
        column = view.browserSelectedColumn();
    }
}

void MessageNavigation::previous() {
    auto& view = browser();
    for (int column = kMessageColumn; column >= kChannelColumn; --column) {
        const int row = view.browserSelectedRow(column);
        if (row > 0) {
            view.browserSelectRow(row - 1, column);
            // last() sends no action, so the one sent below reports the final selection alone.
            last();
            view.sendBrowserAction();
            return;
        }
    }
}

void MessageNavigation::last() {
    auto& view = browser();
    const int selected = view.browserSelectedColumn();
    if (!isChannelOrTopicColumn(selected)) {
        return;
    }
    for (int column = selected + 1; column <= kMessageColumn; ++column) {
        const int rows = view.browserRowCount(column);
        if (rows <= 0) {
            return;
        }
        view.browserSelectRow(rows - 1, column);
    }
}

bool MessageNavigation::canGoBack() const {
    const auto& view = browser();
    if (view.browserSelectedColumn() != kMessageColumn) {
        return false;
    }
    // Row 0 of the messages is not yet the beginning: with topic row 1 selected, the last message
    // of topic 0 still comes before it.
    for (int column = kMessageColumn; column >= kChannelColumn; --column) {
        if (view.browserSelectedRow(column) > 0) {
            return true;
        }
    }
    return false;
}

bool MessageNavigation::canGoForward() const {
    const auto& view = browser();
    if (view.browserSelectedColumn() != kMessageColumn) {
        return false;
    }
    for (int column = kMessageColumn; column >= kChannelColumn; --column) {
        if (view.browserSelectedRow(column) < view.browserRowCount(column) - 1) {
            return true;
        }
    }
    return false;
}

} // namespace client
