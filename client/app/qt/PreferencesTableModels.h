#pragma once

#include <QAbstractTableModel>
#include <vector>

namespace store {
class Channel;
class Topic;
} // namespace store

namespace client {

// The preferences panel's channel list: a subscription box (off, on, or mixed when only some
// visible topics are subscribed) and the title. Every cell is read from the store when it is
// drawn; a click on the box goes through PrefsController's rule.
class PrefsChannelTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kSubscribedColumn = 0, kTitleColumn = 1, kColumnCount = 2 };

    explicit PrefsChannelTableModel(QObject* parent = nullptr);

    // A new list of rows (a reset: views drop whatever they showed for the old ones).
    void setChannels(std::vector<store::Channel*> channels);
    const std::vector<store::Channel*>& channels() const { return mChannels; }
    store::Channel* channelAt(int row) const;
    // The store changed under the boxes: every row is read again.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A channel's box was clicked: its topics' subscriptions changed.
    void subscriptionsChanged();

private:
    std::vector<store::Channel*> mChannels;
};

// The topics of the selected channel: a subscription box, the title (its description as the
// tool tip) and the check frequency as a word of the frequency table (edited through
// PrefsFrequencyDelegate). Cells are read from the store when drawn; every change goes
// through PrefsController.
class PrefsTopicTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kSubscribedColumn = 0, kTitleColumn = 1, kFrequencyColumn = 2, kColumnCount = 3 };

    explicit PrefsTopicTableModel(QObject* parent = nullptr);

    void setTopics(std::vector<store::Topic*> topics);
    const std::vector<store::Topic*>& topics() const { return mTopics; }
    store::Topic* topicAt(int row) const;
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A topic's box was clicked.
    void subscriptionsChanged();

private:
    std::vector<store::Topic*> mTopics;
};

} // namespace client
