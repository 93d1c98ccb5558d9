#pragma once

#include <QAbstractListModel>

namespace client {

class ChannelBrowserDelegate;

// One column of the channel browser as a list model: the row count and the cells' texts and
// fonts come from the browser's delegate. The row count is taken at each reload (the delegate
// snapshots the column's rows then) and kept until the next one.
class ChannelColumnModel : public QAbstractListModel {
    Q_OBJECT

public:
    ChannelColumnModel(int column, QObject* parent = nullptr);

    int column() const { return mColumn; }
    void setDelegate(ChannelBrowserDelegate* delegate) { mDelegate = delegate; }

    // Asks the delegate for the column's rows anew; a column not shown has none.
    void reload(bool shown);
    bool isShown() const { return mShown; }
    // The row is drawn again (its text and font asked anew).
    void refreshRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const int mColumn;
    ChannelBrowserDelegate* mDelegate = nullptr;
    int mRows = 0;
    bool mShown = false;
};

} // namespace client
