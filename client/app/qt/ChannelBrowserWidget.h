#pragma once

#include "client/app/ChannelBrowserView.h"

#include <QWidget>
#include <array>
#include <string>

class QLabel;
class QListView;

namespace client {

class ChannelBrowserDelegate;
class ChannelColumnModel;

// The three-column channel browser: channels, topics and messages side by side under their
// titles, each a list view over a model that asks the delegate for rows and cells.
//
// A click on a row selects it, loads the column to its right (clearing the ones after) and
// sends the action (the delegate's handleBrowserClick). Keys: Up/Down move within a column
// and act on the row they reach as a click does (the first move selects the first row), so
// Down in the message column shows the next message; Right moves into the next column
// (selecting its first row when it has no selection), Left back to the previous one, Return
// sends the action. The three columns share the widget's width equally.
//
// The delegate is not owned; it must outlive the widget or be detached with
// setDelegate(nullptr).
class ChannelBrowserWidget : public QWidget, public ChannelBrowserView {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 3;
    static constexpr int kMinimumColumnWidth = 60;

    explicit ChannelBrowserWidget(QWidget* parent = nullptr);
    ~ChannelBrowserWidget() override;

    // Connects the delegate both ways (it serves this browser) and reloads every column.
    void setDelegate(ChannelBrowserDelegate* delegate);
    ChannelBrowserDelegate* delegate() const { return mDelegate; }

    // Reloads columns 0, 1 and 2 in turn; a column keeps its selected row while it still has
    // that row, and a column is shown only while the one before it has a selection.
    void reloadAllColumns();
    // Programmatic selection: the delegate's selectRow, then the next column is loaded (the
    // ones after it cleared). Sends no action.
    void selectRow(int row, int column);
    // Sends the browser's action: the delegate's handleBrowserClick.
    void sendAction();
    // The text of the selected cell of a column; empty without one.
    std::string selectedCellText(int column) const;

    // The list view of a column (0 to 2), for focus and tests.
    QListView* columnView(int column) const;
    QString columnTitle(int column) const;

    // ChannelBrowserView
    int selectedRowInColumn(int column) const override;
    int selectedColumn() const override;
    int numberOfRowsShownInColumn(int column) const override;
    void selectCell(int row, int column) override;
    void setTitle(const std::string& title, int column) override;
    void setSelectedCellNeedsDisplay() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column {
        QLabel* title = nullptr;
        QListView* view = nullptr;
        ChannelColumnModel* model = nullptr;
    };

    static bool isColumn(int column) { return column >= 0 && column < kColumnCount; }
    int columnOf(const QObject* object) const;
    // Loads the column after `column` from its selection and clears the later ones.
    void loadColumnsAfter(int column);
    // A click or Return on the selected row of a column: the columns after it are loaded
    // anew when they held a deeper selection, then the action is sent.
    void choose(int column);
    void selectionChangedByUser(int column);
    bool handleKey(int column, int key);

    std::array<Column, kColumnCount> mColumns;
    ChannelBrowserDelegate* mDelegate = nullptr;
    // Set while the widget changes selections or models itself, so that only the user's
    // selection changes load further columns.
    int mUpdating = 0;
};

} // namespace client
