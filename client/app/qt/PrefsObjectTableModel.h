#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <utility>
#include <vector>

namespace client {

// The part the preferences panel's tables share: a flat list of store objects, one a row, in a
// fixed number of columns. Cells are read from the store when they are drawn, so the rows hold
// nothing but the objects. Each table (a Q_OBJECT of its own, for its signals and tr() texts)
// adds the cells, the header and the editing.
template <typename Object>
class PrefsObjectTableModel : public QAbstractTableModel {
public:
    // A new list of rows (a reset: views drop whatever they showed for the old ones).
    void setRows(std::vector<Object*> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<Object*>& rows() const { return rows_; }
    // The object of a row; null outside the rows.
    Object* rowAt(int row) const {
        return row >= 0 && static_cast<std::size_t>(row) < rows_.size()
                   ? rows_[static_cast<std::size_t>(row)]
                   : nullptr;
    }
    // The store changed under the table: every row is read again.
    void refresh() {
        if (!rows_.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columnCount_;
    }

protected:
    PrefsObjectTableModel(int columnCount, QObject* parent)
        : QAbstractTableModel(parent), columnCount_(columnCount) {}

private:
    int columnCount_;
    std::vector<Object*> rows_;
};

} // namespace client
