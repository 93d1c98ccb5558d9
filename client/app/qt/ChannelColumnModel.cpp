/*
 * Serves one browser column as a list whose length is fixed at reload, while texts and fonts are
 * fetched from the delegate whenever a view asks. A new delegate therefore needs a reload before
 * its rows appear. A reload resets the model and so drops the view's selection, which callers must
 * restore; refreshRow redraws one row without that loss.
 */
#include "client/app/qt/ChannelColumnModel.h"

#include "client/app/ChannelBrowserDelegate.h"

#include <QFont>
#include <QFontDatabase>
#include <algorithm>

namespace client {

namespace {

// Every cell: the system font of 12 points, bold for unread messages.
QFont cellFont(bool bold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    font.setBold(bold);
    return font;
}

} // namespace

ChannelColumnModel::ChannelColumnModel(int column, QObject* parent)
    : QAbstractListModel(parent), mColumn(column) {}

void ChannelColumnModel::reload(bool shown) {
    beginResetModel();
    mShown = shown && mDelegate != nullptr;
    // The count changes between the begin and end calls, as Qt requires of a reset; a negative
    // count is taken as 0.
    mRows = mShown ? std::max(0, mDelegate->numberOfRowsInColumn(mColumn)) : 0;
    endResetModel();
}

void ChannelColumnModel::refreshRow(int row) {
    if (row >= 0 && row < mRows) {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::FontRole});
    }
}

int ChannelColumnModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mRows;
}

QVariant ChannelColumnModel::data(const QModelIndex& index, int role) const {
    if (mDelegate == nullptr || !index.isValid() || index.row() >= mRows) {
        return {};
    }
    // Other roles are turned away before the delegate is asked to prepare a cell.
    if (role != Qt::DisplayRole && role != Qt::FontRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    const auto cell = mDelegate->willDisplayCell(index.row(), mColumn);
    if (!cell) {
        return {};
    }
    if (role == Qt::FontRole) {
        return cellFont(cell->bold);
    }
    return QString::fromStdString(cell->text);
}

Qt::ItemFlags ChannelColumnModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace client
