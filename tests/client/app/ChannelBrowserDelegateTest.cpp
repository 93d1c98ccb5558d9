/*
 * Runs the three-column channel browser's delegate against a fake view and a recording document.
 * Asking for a column's row count makes the delegate work out its rows from the selections to the
 * left, and willDisplayCell then describes them, so columns must be loaded from left to right. A
 * click or a selection made by code flows from the view's state through the delegate to the
 * document and back to the view. View and document write into one shared log, which lets the tests
 * check the order of effects across both.
 */
#include "client/app/ChannelBrowserDelegate.h"

#include "client/app/ChannelBrowserView.h"
#include "tests/client/app/ChannelBrowserTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace client;

namespace browsertest {
namespace {

using Cell = ChannelBrowserDelegate::Cell;

// The browser as a table of selected rows and shown row counts; selections and redraws go into
// the shared log.
class FakeBrowserView : public ChannelBrowserView {
public:
    // The log is held by reference and must outlive the view.
    explicit FakeBrowserView(EventLog& log) : log_(log) {}

    int selectedRowInColumn(int column) const override {
        return inRange(column) ? selected[static_cast<std::size_t>(column)] : -1;
    }
    // The override comes first, so that a test can report a column as selected although no row in
    // it is.
    int selectedColumn() const override {
        if (selectedColumnOverride) {
            return *selectedColumnOverride;
        }
        // Searches from the right, so the deepest selection wins: rows {0, 0, -1} give column 1.
        for (int c = 2; c >= 0; --c) {
            if (selectedRowInColumn(c) >= 0) {
                return c;
            }
        }
        return -1;
    }
    // Reports the count stored by the last load, not the delegate's current answer, so a column
    // that was never loaded shows no rows.
    int numberOfRowsShownInColumn(int column) const override {
        return inRange(column) ? rows[static_cast<std::size_t>(column)] : 0;
    }
    void selectCell(int row, int column) override {
        selected[static_cast<std::size_t>(column)] = row;
        log_.push_back("selectCell " + std::to_string(row) + " " + std::to_string(column));
    }
    void setTitle(const std::string& title, int column) override { titles[column] = title; }
    void setSelectedCellNeedsDisplay() override { log_.push_back("redraw"); }

    // Tests write selections here directly, as a user's choice would arrive; unlike selectCell,
    // this leaves no entry in the log.
    std::array<int, 3> selected{-1, -1, -1};
    std::array<int, 3> rows{0, 0, 0};
    std::map<int, std::string> titles;
    std::optional<int> selectedColumnOverride;

private:
    static bool inRange(int column) { return column >= 0 && column < 3; }
    EventLog& log_;
};

class ChannelBrowserDelegateTest : public BrowserStoreFixture {
protected:
    // Members are built in declaration order, so the log exists before the document and view that
    // refer to it, and both of these exist before the delegate that points to them.
    ChannelBrowserDelegateTest() : doc(log), view(log), delegate(&doc, &view) {}

    // The browser asks for a column's rows, as it does when it loads the column.
    int load(int column) {
        // The delegate is asked first and the view updated afterwards, because selection by code
        // depends on the rows the view shows.
        const int count = delegate.numberOfRowsInColumn(column);
        view.rows[static_cast<std::size_t>(column)] = count;
        return count;
    }
    // Selects row 0 of column 0, then the given rows further down, loading each next column.
    void choose(std::vector<int> rowsByColumn) {
        // Entry c of the list is the row for column c. For {0, 0} this loads column 0, selects in
        // it, loads column 1, selects in it and loads column 2. An empty list loads column 0
        // alone, and selections in columns not named are left as they were.
        load(0);
        for (std::size_t c = 0; c < rowsByColumn.size(); ++c) {
            view.selected[c] = rowsByColumn[c];
            // A row in the last column has no further column to load.
            if (c + 1 < 3) {
                load(static_cast<int>(c + 1));
            }
        }
    }
    std::vector<Cell> cells(int column) {
        std::vector<Cell> out;
        for (int row = 0; row < view.rows[static_cast<std::size_t>(column)]; ++row) {
            out.push_back(delegate.willDisplayCell(row, column).value_or(Cell{"<none>"}));
        }
        return out;
    }

    EventLog log;
    RecordingBrowserDocument doc;
    FakeBrowserView view;
    ChannelBrowserDelegate delegate;
};

TEST_F(ChannelBrowserDelegateTest, ColumnsListChannelsTopicsAndMessagesUnderTheirTitles) {
    store::Channel* demo = visibleChannel("DEMO", "Demo Printers");
    store::Topic* ink = subscribedTopic(demo, "Ink", "Ink offers");
    subscribedTopic(demo, "Paper"); // no messages: not listed
    store::Topic* toner = subscribedTopic(demo, "Toner");
    // Has a message but no subscription, the reverse of "Paper", so each of the two conditions for
    // listing a topic is tested alone.
    store::Topic* unsubscribed = makeTopic(demo, "Drivers", std::nullopt, false);
    addMessage(ink, "i1", "Black ink");
    addMessage(toner, "t1", "Toner sale");
    addMessage(unsubscribed, "d1", "Driver 2.0");
    store::Channel* halv = visibleChannel("HALV", "Halvane");
    addMessage(subscribedTopic(halv, "News"), "n1", "Spring news");
    doc.channels = {demo, halv};

    EXPECT_EQ(load(0), 2);
    EXPECT_EQ(cells(0), (std::vector<Cell>{{"Demo Printers"}, {"Halvane"}}));
    // Nothing selected yet: the columns further right are empty.
    EXPECT_EQ(load(1), 0);
    EXPECT_EQ(load(2), 0);

    view.selected[0] = 0;
    EXPECT_EQ(load(1), 2);
    EXPECT_EQ(cells(1), (std::vector<Cell>{{"Ink"}, {"Toner"}}));
    view.selected[1] = 0;
    EXPECT_EQ(load(2), 1);
    // The first flag is the bold one, set here because the message is unread.
    EXPECT_EQ(cells(2), (std::vector<Cell>{{"Black ink", true, true}}));
    EXPECT_EQ(doc.windowValues[WindowValue::TopicDescription], platform::Value("Ink offers"));

    // Replaces the whole selection to move to the second channel; column 1 must then be worked out
    // anew, with one topic instead of two.
    view.selected = {1, 0, -1};
    EXPECT_EQ(load(1), 1);
    EXPECT_EQ(cells(1), (std::vector<Cell>{{"News"}}));

    // Titles are set whenever a column's rows are asked for; other columns are "Lost".
    EXPECT_EQ(load(3), 0);
    EXPECT_EQ(view.titles, (std::map<int, std::string>{
                               {0, "Channels"}, {1, "Topics"}, {2, "Messages"}, {3, "Lost"}}));
    EXPECT_EQ(ChannelBrowserDelegate::titleOfColumn(-1), "Lost");

    // Rows the columns do not have give no cell.
    EXPECT_FALSE(delegate.willDisplayCell(2, 0).has_value());
    EXPECT_FALSE(delegate.willDisplayCell(-1, 1).has_value());
    EXPECT_FALSE(delegate.willDisplayCell(5, 2).has_value());
    EXPECT_FALSE(delegate.willDisplayCell(0, 3).has_value());
}

TEST_F(ChannelBrowserDelegateTest, MessagesAreSortedByTitleAndUnreadOnesAreBold) {
    store::Channel* demo = visibleChannel("DEMO", "Demo");
    store::Topic* topic = subscribedTopic(demo, "Offers");
    // Added out of alphabetical order, so that sorted cells cannot come from the order of
    // insertion.
    addMessage(topic, "z", "Zebra ink", ReadState::Unread);
    addMessage(topic, "a", "Apple paper", ReadState::ReadBeforeRun);
    addMessage(topic, "m", "Mango toner", ReadState::ReadThisRun);
    addMessage(topic, "b", "Banana drum", ReadState::Unread);
    doc.channels = {demo};

    struct Case {
        bool showPreviouslyRead;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {true,
         {{"Apple paper", false, true},
          {"Banana drum", true, true},
          {"Mango toner", false, true},
          {"Zebra ink", true, true}}},
        // Read before this run: left out; read during it: still listed, not bold.
        {false,
         {{"Banana drum", true, true}, {"Mango toner", false, true}, {"Zebra ink", true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showPreviouslyRead);
        // Must be set before choose, which asks for the row counts again and so rebuilds the
        // message list under the new setting. The same four messages give four rows with it on and
        // three with it off.
        doc.showPreviouslyRead = c.showPreviouslyRead;
        choose({0, 0});
        EXPECT_EQ(cells(2), c.cells);
    }
}

TEST_F(ChannelBrowserDelegateTest, ChoosingAMessageMarksItViewedBeforeItsPageLoads) {
    store::Channel* demo = visibleChannel("DEMO", "Demo");
    store::Topic* topic = subscribedTopic(demo, "Offers");
    store::Message* ink = addMessage(topic, "ink", "Ink");
    addMessage(topic, "paper", "Paper");
    doc.channels = {demo};
    doc.showPreviouslyRead = false;
    choose({0, 0, 0});
    // Loading and selecting may already have written entries; clearing leaves only those of the
    // click.
    log.clear();

    delegate.handleBrowserClick();
    // The entries note the message's state at each step: still unread when its address is set,
    // read by the time its page is loaded. The redraw follows the marking, so the selected cell
    // can lose its bold type.
    EXPECT_EQ(log, (EventLog{"setURL http://127.0.0.1/ink unread", "loadMessage Ink read", "redraw",
                             "offerTitle=Ink", "updateButtons"}));
    EXPECT_EQ(doc.loaded, std::vector<store::Message*>{ink});
    EXPECT_FALSE(ink->isUnviewed());

    // Still listed with read messages hidden (it was unread when the run began), now plain.
    EXPECT_EQ(cells(2), (std::vector<Cell>{{"Ink", false, true}, {"Paper", true, true}}));
    // Asks for the rows again, to show that a message read during this run survives a rebuild of
    // the list and not just a redraw of the old one.
    EXPECT_EQ(load(2), 2);
    EXPECT_EQ(cells(2), (std::vector<Cell>{{"Ink", false, true}, {"Paper", true, true}}));
}

TEST_F(ChannelBrowserDelegateTest, AClickAboveTheMessageColumnAsksForTheFirstPossibleMessage) {
    store::Channel* demo = visibleChannel("DEMO", "Demo");
    addMessage(subscribedTopic(demo, "Offers"), "ink", "Ink");
    doc.channels = {demo};

    struct Case {
        const char* name;
        std::vector<int> selection;
        std::optional<int> selectedColumn;
    };
    // The override of 2 covers a view that names the message column while its row is still -1;
    // this must count as no message chosen. Row 4 is out of range because the topic has a single
    // message.
    const Case cases[] = {
        {"nothing selected", {}, std::nullopt},
        {"a channel", {0}, std::nullopt},
        {"a topic", {0, 0}, std::nullopt},
        {"message column without a selected row", {0, 0}, 2},
        {"a row beyond the message rows", {0, 0, 4}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // choose sets only the columns it is given, so selections left by the previous case have
        // to be cleared first.
        view.selected = {-1, -1, -1};
        view.selectedColumnOverride = c.selectedColumn;
        choose(c.selection);
        log.clear();
        delegate.handleBrowserClick();
        // Three entries mean that a row was selected in the message column. It matches no message,
        // so nothing is loaded, but the delegate does not fall back to the first possible message
        // either. The buttons are refreshed in both outcomes.
        const EventLog expected = c.selection.size() == 3
                                      ? EventLog{"updateButtons"}
                                      : EventLog{"firstPossibleMessage", "updateButtons"};
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(doc.loaded.empty());
    }
}

TEST_F(ChannelBrowserDelegateTest, MessageCellsReadFixMeUntilTheColumnWasCounted) {
    // The placeholder stands for any row, as there is no count yet to check the row against.
    // Columns 0 and 1 have no such placeholder and give no cell.
    EXPECT_EQ(delegate.willDisplayCell(0, 2), (Cell{"Fix me", false, true}));
    EXPECT_EQ(delegate.willDisplayCell(7, 2), (Cell{"Fix me", false, true}));
    EXPECT_FALSE(delegate.willDisplayCell(0, 0).has_value());
    EXPECT_FALSE(delegate.willDisplayCell(0, 1).has_value());

    // Counted with no topic selected: an empty column, not "Fix me".
    EXPECT_EQ(load(2), 0);
    EXPECT_FALSE(delegate.willDisplayCell(0, 2).has_value());
}

TEST_F(ChannelBrowserDelegateTest, ProgrammaticSelectionSelectsShownRowsAndRefreshesBackState) {
    store::Channel* demo = visibleChannel("DEMO", "Demo");
    addMessage(subscribedTopic(demo, "Offers"), "ink", "Ink");
    doc.channels = {demo};
    load(0);
    // The answer the document gives when asked whether it can go back; it appears as the 1 in the
    // setCanGoBack entries.
    doc.canGoBackAnswer = true;

    // The result is true whether or not a row was selected, so callers cannot use it to learn if
    // the selection took place.
    EXPECT_TRUE(delegate.selectRow(0, 0));
    EXPECT_TRUE(delegate.selectRow(1, 0)); // no such row: nothing selected
    EXPECT_TRUE(delegate.selectRow(0, 1)); // column not loaded yet
    EXPECT_TRUE(delegate.selectRow(-1, 0));
    // Four calls give four refreshes of the back state but a single selectCell, logged as row and
    // then column. The calls for row 1, for the unloaded column 1 and for row -1 never reach the
    // view's selection.
    EXPECT_EQ(log, (EventLog{"selectCell 0 0", "setCanGoBack 1", "setCanGoBack 1", "setCanGoBack 1",
                             "setCanGoBack 1"}));
    EXPECT_TRUE(delegate.isColumnValid(5));
}

TEST_F(ChannelBrowserDelegateTest, WithoutDocumentOrBrowserNothingBreaks) {
    // Built with neither document nor view, so each call has to cope with both being absent.
    ChannelBrowserDelegate lone;
    EXPECT_TRUE(lone.watchedChannels().empty());
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(lone.numberOfRowsInColumn(column), 0);
    }
    EXPECT_TRUE(lone.selectRow(0, 0));
    lone.handleBrowserClick();

    // A browser but no document: the click does nothing.
    ChannelBrowserDelegate viewOnly(nullptr, &view);
    // A complete selection, so that the absent document is the only reason for the click to do
    // nothing. The fixture's view writes to the shared log, which must therefore stay empty.
    view.selected = {0, 0, 0};
    viewOnly.handleBrowserClick();
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace browsertest
