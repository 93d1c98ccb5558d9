/*
 * Shows three linked list views and keeps the later columns in step with the selection to their
 * left. A user's selection change reloads the columns after it; a click, an Up or Down move or
 * Return also sends the action to the delegate. Rows and texts come from the delegate through one
 * ChannelColumnModel per column, and a model reset clears its view's selection. mUpdating is
 * raised around the widget's own changes, so the selection signals they cause do not start further
 * loads.
 */
#include "client/app/qt/ChannelBrowserWidget.h"

#include "client/app/ChannelBrowserDelegate.h"
#include "client/app/qt/ChannelColumnModel.h"
#include "platform/Bundle.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace client {

namespace {

// Counts nested updates of the widget's own making.
class UpdateGuard {
public:
    // A depth rather than a flag lets guards nest: in reloadAllColumns the count is 1, selectCell
    // raises it to 2 and its end returns it to 1, which still marks an update.
    explicit UpdateGuard(int& depth) : depth_(depth) { ++depth_; }
    ~UpdateGuard() { --depth_; }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    int& depth_;
};

// A column title in the user's language; the title itself where no table has it.
QString localizedTitle(const std::string& title) {
    return QString::fromStdString(platform::Bundle::main().localizedString(title).value_or(title));
}

} // namespace

ChannelBrowserWidget::ChannelBrowserWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < kColumnCount; ++c) {
        Column& column = mColumns[static_cast<std::size_t>(c)];
        auto* box = new QVBoxLayout;
        column.title = new QLabel(localizedTitle(ChannelBrowserDelegate::titleOfColumn(c)), this);
        column.title->setAlignment(Qt::AlignHCenter);
        column.view = new QListView(this);
        column.view->setObjectName(QStringLiteral("browserColumn%1").arg(c));
        column.view->setSelectionMode(QAbstractItemView::SingleSelection);
        column.view->setSelectionBehavior(QAbstractItemView::SelectRows);
        column.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Rows are one line of one font size: the view need not measure every row.
        column.view->setUniformItemSizes(true);
        // The columns share the browser's width; a title too long for its column is cut
        // short rather than scrolled.
        column.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column.view->setTextElideMode(Qt::ElideRight);
        column.view->setMinimumWidth(kMinimumColumnWidth);
        // Ignored drops the view's width hint, so the equal stretch of 1 per column divides the
        // width evenly above the minimum.
        column.view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        column.view->setAccessibleName(column.title->text());
        column.model = new ChannelColumnModel(c, this);
        column.view->setModel(column.model);
        // Keys go to the focused list view, so the widget sees them first through this filter.
        column.view->installEventFilter(this);
        column.title->setBuddy(column.view);
        box->addWidget(column.title);
        box->addWidget(column.view, 1);
        layout->addLayout(box, 1);

        // setModel gives the view a new selection model, so this connection has to come after it.
        // The signal only loads columns; the action waits for clicked below.
        connect(column.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, c] { selectionChangedByUser(c); });
        connect(column.view, &QAbstractItemView::clicked, this,
                [this, c](const QModelIndex& index) {
                    if (index.isValid()) {
                        choose(c);
                    }
                });
    }
}

ChannelBrowserWidget::~ChannelBrowserWidget() {
    // The back pointer is cleared only while it still names this widget, since the delegate may
    // serve another browser by now.
    if (mDelegate != nullptr && mDelegate->browser() == this) {
        mDelegate->setBrowser(nullptr);
    }
}

void ChannelBrowserWidget::setDelegate(ChannelBrowserDelegate* delegate) {
    if (mDelegate != nullptr && mDelegate->browser() == this) {
        mDelegate->setBrowser(nullptr);
    }
    mDelegate = delegate;
    if (mDelegate != nullptr) {
        mDelegate->setBrowser(this);
    }
    {
        // Emptying every column first drops the old selections, so reloadAllColumns finds no row
        // number left over from the previous delegate's data to restore.
        UpdateGuard guard(mUpdating);
        for (Column& column : mColumns) {
            column.model->setDelegate(mDelegate);
            column.model->reload(false);
        }
    }
    reloadAllColumns();
}

void ChannelBrowserWidget::reloadAllColumns() {
    UpdateGuard guard(mUpdating);
    bool shown = true;
    for (int c = 0; c < kColumnCount; ++c) {
        // Read before the reload, which clears the selection. The row is kept by number, not by
        // content: with row 2 selected and only 2 rows left, nothing is selected and the columns
        // after it are emptied.
        const int previous = selectedRowInColumn(c);
        ChannelColumnModel* model = mColumns[static_cast<std::size_t>(c)].model;
        model->reload(shown);
        if (previous >= 0 && previous < model->rowCount()) {
            selectCell(previous, c);
        }
        shown = selectedRowInColumn(c) >= 0;
    }
}

void ChannelBrowserWidget::selectRow(int row, int column) {
    if (!isColumn(column)) {
        return;
    }
    {
        UpdateGuard guard(mUpdating);
        if (mDelegate != nullptr) {
            mDelegate->selectRow(row, column);
        } else if (row >= 0 && row < numberOfRowsShownInColumn(column)) {
            selectCell(row, column);
        }
    }
    // Works from the selection as the step above left it: if the column has no selected row, the
    // columns after it are emptied.
    loadColumnsAfter(column);
}

void ChannelBrowserWidget::sendAction() {
    if (mDelegate != nullptr) {
        mDelegate->handleBrowserClick();
    }
}

std::string ChannelBrowserWidget::selectedCellText(int column) const {
    const int row = selectedRowInColumn(column);
    // Also covers a column out of range, for which selectedRowInColumn gives -1, so the array
    // access below stays in bounds.
    if (row < 0) {
        return {};
    }
    const ChannelColumnModel* model = mColumns[static_cast<std::size_t>(column)].model;
    return model->data(model->index(row), Qt::DisplayRole).toString().toStdString();
}

QListView* ChannelBrowserWidget::columnView(int column) const {
    return isColumn(column) ? mColumns[static_cast<std::size_t>(column)].view : nullptr;
}

QString ChannelBrowserWidget::columnTitle(int column) const {
    return isColumn(column) ? mColumns[static_cast<std::size_t>(column)].title->text() : QString();
}

int ChannelBrowserWidget::selectedRowInColumn(int column) const {
    if (!isColumn(column)) {
        return -1;
    }
    const QModelIndexList rows =
        mColumns[static_cast<std::size_t>(column)].view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Searches from the right because the columns left of a deeper selection stay selected: with rows
// selected in columns 0 and 1 the answer is 1.
int ChannelBrowserWidget::selectedColumn() const {
    for (int c = kColumnCount - 1; c >= 0; --c) {
        if (selectedRowInColumn(c) >= 0) {
            return c;
        }
    }
    return -1;
}

// The count is the one taken at the model's last reload, not a fresh one from the delegate.
int ChannelBrowserWidget::numberOfRowsShownInColumn(int column) const {
    return isColumn(column) ? mColumns[static_cast<std::size_t>(column)].model->rowCount() : 0;
}

void ChannelBrowserWidget::selectCell(int row, int column) {
    if (!isColumn(column) || row < 0 || row >= numberOfRowsShownInColumn(column)) {
        return;
    }
    UpdateGuard guard(mUpdating);
    const Column& target = mColumns[static_cast<std::size_t>(column)];
    const QModelIndex index = target.model->index(row);
    // Setting the current index along with the selection lets the view's own keyboard moves start
    // from this row.
    target.view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    target.view->scrollTo(index);
}

void ChannelBrowserWidget::setTitle(const std::string& title, int column) {
    if (isColumn(column)) {
        const Column& target = mColumns[static_cast<std::size_t>(column)];
        target.title->setText(localizedTitle(title));
        target.view->setAccessibleName(target.title->text());
    }
}

// Refreshes the selected row of the rightmost column that has one, without a model reset, so the
// selections stay.
void ChannelBrowserWidget::setSelectedCellNeedsDisplay() {
    const int column = selectedColumn();
    if (column >= 0) {
        mColumns[static_cast<std::size_t>(column)].model->refreshRow(selectedRowInColumn(column));
    }
}

bool ChannelBrowserWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int column = columnOf(watched);
        // Keys handled here are kept from the list view. Others, such as Home, reach it, and a
        // selection change they cause loads columns without sending the action.
        if (column >= 0 && handleKey(column, static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int ChannelBrowserWidget::columnOf(const QObject* object) const {
    for (int c = 0; c < kColumnCount; ++c) {
        if (mColumns[static_cast<std::size_t>(c)].view == object) {
            return c;
        }
    }
    return -1;
}

void ChannelBrowserWidget::loadColumnsAfter(int column) {
    UpdateGuard guard(mUpdating);
    for (int c = column + 1; c < kColumnCount; ++c) {
        // Only the next column can have rows: after a selection in column 0, column 1 is filled
        // and column 2 emptied. For column 2 the loop does not run.
        const bool shown = c == column + 1 && selectedRowInColumn(column) >= 0;
        mColumns[static_cast<std::size_t>(c)].model->reload(shown);
    }
}

void ChannelBrowserWidget::choose(int column) {
    // The chosen row becomes the end of the selection, so that a channel or topic chosen again
    // leads down to its first message rather than to the message still selected below it.
    if (selectedColumn() != column) {
        // For example, when the selected channel is clicked again while a message is selected, no
        // selection change arrives and selectedColumn() is 2, not 0; this reload clears the topic
        // and message selections.
        loadColumnsAfter(column);
    }
    sendAction();
}

void ChannelBrowserWidget::selectionChangedByUser(int column) {
    // A non-zero depth means the widget made the change itself and loads the later columns where
    // needed.
    if (mUpdating == 0) {
        loadColumnsAfter(column);
    }
}

bool ChannelBrowserWidget::handleKey(int column, int key) {
    switch (key) {
    case Qt::Key_Right: {
        const int next = column + 1;
        if (!isColumn(next) || selectedRowInColumn(column) < 0 ||
            numberOfRowsShownInColumn(next) == 0) {
            return true;
        }
        // A selection already in the next column is kept, along with the columns after it; a new
        // one at row 0 loads them. Neither case sends the action.
        if (selectedRowInColumn(next) < 0) {
            selectCell(0, next);
            loadColumnsAfter(next);
        }
        columnView(next)->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // A move acts as a click on the row it reaches (the first move in a column without a
        // selection reaches its first row); at either end nothing happens.
        const int rows = numberOfRowsShownInColumn(column);
        const int current = selectedRowInColumn(column);
        const int next = current < 0 ? 0 : current + (key == Qt::Key_Down ? 1 : -1);
        // In an empty column next is 0 and rows is 0, so this test also stops the first move
        // there.
        if (next < 0 || next >= rows) {
            return true;
        }
        selectCell(next, column);
        // selectCell keeps selectionChangedByUser from acting, so the later columns are loaded
        // here. That clears their selections, and choose then has only the action left to send.
        loadColumnsAfter(column);
        choose(column);
        return true;
    }
    case Qt::Key_Left:
        if (isColumn(column - 1)) {
            columnView(column - 1)->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selectedRowInColumn(column) >= 0) {
            choose(column);
        }
        return true;
    default:
        return false;
    }
}

} // namespace client
