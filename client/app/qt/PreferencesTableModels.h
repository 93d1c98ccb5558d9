#pragma once

#include "client/app/qt/PrefsObjectTableModel.h"

namespace store {
class Channel;
class Topic;
} // namespace store

namespace client {

// The preferences panel's channel list: a subscription box (off, on, or mixed when only some
// visible topics are subscribed) and the title. Every cell is read from the store when it is
// drawn; a click on the box goes through PrefsController's rule.
class PrefsChannelTableModel : public PrefsObjectTableModel<store::Channel> {
    Q_OBJECT

public:
    enum Column { kSubscribedColumn = 0, kTitleColumn = 1, kColumnCount = 2 };

    explicit PrefsChannelTableModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A channel's box was clicked: its topics' subscriptions changed.
    void subscriptionsChanged();
};

// The topics of the selected channel: a subscription box, the title (its description as the
// tool tip) and the check frequency as a word of the frequency table (edited through
// PrefsFrequencyDelegate). Cells are read from the store when drawn; every change goes
// through PrefsController.
class PrefsTopicTableModel : public PrefsObjectTableModel<store::Topic> {
    Q_OBJECT

public:
    enum Column { kSubscribedColumn = 0, kTitleColumn = 1, kFrequencyColumn = 2, kColumnCount = 3 };

    explicit PrefsTopicTableModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A topic's box was clicked.
    void subscriptionsChanged();
};

} // namespace client
