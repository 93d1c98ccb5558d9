#include "client/app/qt/ChannelBrowserWidget.h"

#include "client/app/ChannelBrowserDelegate.h"
#include "tests/client/app/ChannelBrowserTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QListView>
#include <QTest>
#include <string>
#include <vector>

using namespace client;

namespace browsertest {
namespace {

// Two channels: "Demo" with the topics "Ink" (three messages, one read this run) and "Toner",
// "Halvane" with "News".
class ChannelBrowserWidgetTest : public BrowserStoreFixture {
protected:
    ChannelBrowserWidgetTest() : doc(log), delegate(&doc, nullptr) {
        store::Channel* demo = visibleChannel("DEMO", "Demo");
        store::Topic* ink = subscribedTopic(demo, "Ink");
        addMessage(ink, "cyan", "Cyan ink");
        addMessage(ink, "black", "Black ink", ReadState::ReadThisRun);
        addMessage(ink, "magenta", "Magenta ink");
        addMessage(subscribedTopic(demo, "Toner"), "toner", "Toner sale");
        store::Channel* halv = visibleChannel("HALV", "Halvane");
        addMessage(subscribedTopic(halv, "News"), "news", "Spring news");
        doc.channels = {demo, halv};
        // The document's walk down to the first message, one column per action: select row 0
        // of the next column and send the action, which comes back here until a message is
        // selected.
        doc.onFirstPossibleMessage = [this] {
            const int s = widget.selectedColumn();
            if ((s == 0 || s == 1) && widget.numberOfRowsShownInColumn(s + 1) > 0) {
                widget.selectRow(0, s + 1);
                widget.sendAction();
            }
        };
        widget.resize(600, 300);
        widget.setDelegate(&delegate);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    std::vector<std::string> texts(int column) const {
        std::vector<std::string> out;
        const QAbstractItemModel* model = widget.columnView(column)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            out.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return out;
    }
    QFont font(int row, int column) const {
        return widget.columnView(column)->model()->index(row, 0).data(Qt::FontRole).value<QFont>();
    }
    void click(int row, int column) {
        QListView* view = widget.columnView(column);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void key(int column, Qt::Key k) { QTest::keyClick(widget.columnView(column), k); }
    std::vector<int> selection() const {
        return {widget.selectedRowInColumn(0), widget.selectedRowInColumn(1),
                widget.selectedRowInColumn(2)};
    }

    EventLog log;
    RecordingBrowserDocument doc;
    ChannelBrowserDelegate delegate;
    ChannelBrowserWidget widget;
};

TEST_F(ChannelBrowserWidgetTest, ShowsRowsAndTitlesAndUnreadMessagesInBold) {
    EXPECT_EQ(delegate.browser(), &widget);
    EXPECT_EQ(widget.columnTitle(0), "Channels");
    EXPECT_EQ(widget.columnTitle(1), "Topics");
    EXPECT_EQ(widget.columnTitle(2), "Messages");
    EXPECT_EQ(texts(0), (std::vector<std::string>{"Demo", "Halvane"}));
    EXPECT_TRUE(texts(1).empty());
    EXPECT_TRUE(texts(2).empty());
    EXPECT_EQ(widget.selectedColumn(), -1);

    widget.selectRow(0, 0);
    EXPECT_EQ(texts(1), (std::vector<std::string>{"Ink", "Toner"}));
    EXPECT_TRUE(texts(2).empty());
    widget.selectRow(0, 1);
    EXPECT_EQ(texts(2), (std::vector<std::string>{"Black ink", "Cyan ink", "Magenta ink"}));
    EXPECT_EQ(widget.numberOfRowsShownInColumn(2), 3);
    EXPECT_EQ(widget.selectedColumn(), 1);
    EXPECT_EQ(widget.selectedCellText(1), "Ink");
    EXPECT_EQ(widget.selectedCellText(2), "");

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(font(row, 2).bold(), row != 0); // "Black ink" was read
        EXPECT_EQ(font(row, 2).pointSize(), 12);
    }
    EXPECT_FALSE(font(0, 0).bold());
    EXPECT_FALSE(font(0, 1).bold());
    EXPECT_EQ(font(0, 1).pointSize(), 12);

    // A channel of the other row replaces the topics and clears the messages.
    widget.selectRow(1, 0);
    EXPECT_EQ(texts(1), (std::vector<std::string>{"News"}));
    EXPECT_TRUE(texts(2).empty());
    EXPECT_EQ(widget.selectedColumn(), 0);
}

TEST_F(ChannelBrowserWidgetTest, AClickOnAChannelDescendsToItsFirstMessage) {
    click(1, 0);
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(widget.selectedColumn(), 2);
    ASSERT_EQ(doc.loaded.size(), 1u);
    EXPECT_EQ(doc.loaded.front()->valueForKey("offer"), platform::Value("Spring news"));
    EXPECT_FALSE(font(0, 2).bold());

    // A click on a message row chooses that message.
    click(0, 0);
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    doc.loaded.clear();
    click(2, 2);
    ASSERT_EQ(doc.loaded.size(), 1u);
    EXPECT_EQ(doc.loaded.front()->valueForKey("offer"), platform::Value("Magenta ink"));
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 2}));
    EXPECT_FALSE(font(2, 2).bold());
    EXPECT_TRUE(font(1, 2).bold());

    // The selected channel clicked again leads down to its first message once more.
    doc.loaded.clear();
    click(0, 0);
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(doc.loaded.size(), 1u);
    EXPECT_EQ(doc.loaded.front()->valueForKey("offer"), platform::Value("Black ink"));
}

// Up and Down act on the row they reach as a click does: in the channel or topic column the
// document walks down to the first message, in the message column the message is shown and
// marked read. Right and Left move between columns, Return chooses again.
TEST_F(ChannelBrowserWidgetTest, ArrowKeysActAsClicksAndMoveBetweenColumns) {
    const auto lastLoaded = [&] {
        return doc.loaded.empty() ? std::string()
                                  : doc.loaded.back()->valueForKey("offer").stringValue();
    };
    widget.columnView(0)->setFocus();
    key(0, Qt::Key_Down); // the first move reaches the first channel
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(lastLoaded(), "Black ink");
    key(0, Qt::Key_Down);
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(lastLoaded(), "Spring news");
    key(0, Qt::Key_Down); // the last channel: nothing further
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    key(0, Qt::Key_Up);
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"Ink", "Toner"}));
    EXPECT_TRUE(widget.columnView(0)->hasFocus());

    key(0, Qt::Key_Right);
    EXPECT_TRUE(widget.columnView(1)->hasFocus());
    key(1, Qt::Key_Down);
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(lastLoaded(), "Toner sale");
    key(1, Qt::Key_Up);
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    key(1, Qt::Key_Right);
    EXPECT_TRUE(widget.columnView(2)->hasFocus());

    // Down in the message column shows the next message and marks it read.
    EXPECT_TRUE(font(1, 2).bold());
    const std::size_t loads = doc.loaded.size();
    key(2, Qt::Key_Down);
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(doc.loaded.size(), loads + 1);
    EXPECT_EQ(lastLoaded(), "Cyan ink");
    EXPECT_FALSE(doc.loaded.back()->valueForKey("msg_viewed_date").isNull());
    EXPECT_FALSE(font(1, 2).bold());
    key(2, Qt::Key_Right); // no column further right
    EXPECT_TRUE(widget.columnView(2)->hasFocus());

    key(2, Qt::Key_Return);
    ASSERT_EQ(doc.loaded.size(), loads + 2);
    EXPECT_EQ(lastLoaded(), "Cyan ink");

    key(2, Qt::Key_Left);
    EXPECT_TRUE(widget.columnView(1)->hasFocus());
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 1}));
}

TEST_F(ChannelBrowserWidgetTest, ReloadKeepsSelectionsThatStillExistAndDetachingEmptiesIt) {
    click(0, 0); // descends to "Black ink"
    ASSERT_EQ(selection(), (std::vector<int>{0, 0, 0}));
    widget.selectRow(2, 2);
    widget.reloadAllColumns();
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 2}));

    // The selected channel goes away: its row is gone, and so is everything below it.
    widget.selectRow(1, 0);
    doc.channels.resize(1);
    widget.reloadAllColumns();
    EXPECT_EQ(selection(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(texts(0), (std::vector<std::string>{"Demo"}));
    EXPECT_TRUE(texts(1).empty());
    EXPECT_TRUE(texts(2).empty());

    widget.setDelegate(nullptr);
    EXPECT_EQ(delegate.browser(), nullptr);
    EXPECT_EQ(widget.numberOfRowsShownInColumn(0), 0);
    widget.sendAction(); // no delegate: nothing happens
}

} // namespace
} // namespace browsertest
