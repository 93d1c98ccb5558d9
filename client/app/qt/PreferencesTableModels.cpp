/*
 * Presents channels and topics as table rows whose cells are read from the store objects at the
 * moment the view asks, so no copy of titles or states is kept here. An edit takes the opposite
 * way: setData hands it to a PrefsController rule and then announces the change.
 * subscriptionsChanged tells listeners that the other table's boxes may be out of date, since a
 * channel's box and its topics' boxes show the same subscriptions. Cells and roles with nothing to
 * show yield an empty QVariant.
 */
#include "client/app/qt/PreferencesTableModels.h"

#include "client/document/PrefsController.h"
#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"

namespace client {

namespace {

// -1 becomes the mixed box; 0 and any other number except 1 fall to the unticked one.
Qt::CheckState checkStateForSubscription(int state) {
    switch (state) {
    case 1:
        return Qt::Checked;
    case -1:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

QString textOf(const store::ManagedObject& object, const std::string& key) {
    return QString::fromStdString(object.valueForKey(key).stringValue());
}

} // namespace

// --- channels ------------------------------------------------------------------------------

PrefsChannelTableModel::PrefsChannelTableModel(QObject* parent)
    : PrefsObjectTableModel(kColumnCount, parent) {}

QVariant PrefsChannelTableModel::data(const QModelIndex& index, int role) const {
    const store::Channel* channel = rowAt(index.row());
    if (channel == nullptr) {
        return {};
    }
    // This column answers only the check state role, so the view draws a box without text beside
    // it.
    if (index.column() == kSubscribedColumn && role == Qt::CheckStateRole) {
        return checkStateForSubscription(PrefsController::channelSubscriptionState(*channel));
    }
    if (index.column() == kTitleColumn && role == Qt::DisplayRole) {
        return textOf(*channel, store::ChannelKeys::kChannelTitle);
    }
    return {};
}

QVariant PrefsChannelTableModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == kSubscribedColumn ? tr("Subscribed") : tr("Channel");
}

Qt::ItemFlags PrefsChannelTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The tri-state flag is not set: the mixed state is only displayed, and a click cannot ask for
    // it.
    if (index.column() == kSubscribedColumn) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool PrefsChannelTableModel::setData(const QModelIndex& index, const QVariant& /*value*/,
                                     int role) {
    store::Channel* channel = rowAt(index.row());
    if (channel == nullptr || index.column() != kSubscribedColumn || role != Qt::CheckStateRole) {
        return false;
    }
    // A click on the box: the controller's rule decides the new state, whatever the view
    // thinks the next state of the box is.
    PrefsController::channelSubscriptionClicked(*channel);
    // The controller's rule has run by now, so refresh makes the visible boxes read the new state;
    // the signal lets the topic table do the same.
    refresh();
    emit subscriptionsChanged();
    return true;
}

// --- topics --------------------------------------------------------------------------------

PrefsTopicTableModel::PrefsTopicTableModel(QObject* parent)
    : PrefsObjectTableModel(kColumnCount, parent) {}

QVariant PrefsTopicTableModel::data(const QModelIndex& index, int role) const {
    const store::Topic* topic = rowAt(index.row());
    if (topic == nullptr) {
        return {};
    }
    switch (index.column()) {
    case kSubscribedColumn:
        if (role == Qt::CheckStateRole) {
            return topic->valueForKey(store::TopicKeys::kSubscribed).boolValue() ? Qt::Checked
                                                                                 : Qt::Unchecked;
        }
        break;
    case kTitleColumn:
        if (role == Qt::DisplayRole) {
            return textOf(*topic, store::TopicKeys::kTopicTitle);
        }
        if (role == Qt::ToolTipRole) {
            return textOf(*topic, store::TopicKeys::kTopicDescription);
        }
        break;
    case kFrequencyColumn:
        // The editor gets the same word that the cell shows, and setData takes such a word back.
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            // A frequency that is not in the table has no word.
            const auto word = PrefsController::frequencyWord(*topic);
            return word ? QString::fromStdString(*word) : QString();
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant PrefsTopicTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case kSubscribedColumn:
        return tr("Subscribed");
    case kTitleColumn:
        return tr("Topic");
    default:
        return tr("Check");
    }
}

Qt::ItemFlags PrefsTopicTableModel::flags(const QModelIndex& index) const {
    // Topic rows are not selectable; only the box and the frequency respond to the user.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (index.column() == kSubscribedColumn) {
        flags |= Qt::ItemIsUserCheckable;
    } else if (index.column() == kFrequencyColumn) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool PrefsTopicTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    store::Topic* topic = rowAt(index.row());
    if (topic == nullptr) {
        return false;
    }
    if (index.column() == kSubscribedColumn && role == Qt::CheckStateRole) {
        // The state may come as Qt::CheckState or as a plain number, so both readings are tried: 2
        // subscribes, while 0 and 1 (the mixed state) unsubscribe.
        PrefsController::setTopicSubscribed(*topic, value.value<Qt::CheckState>() == Qt::Checked ||
                                                        value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        // Ticking one topic of several can turn the channel's box from empty to mixed, so the
        // channel table has to read again.
        emit subscriptionsChanged();
        return true;
    }
    if (index.column() == kFrequencyColumn && role == Qt::EditRole) {
        // A word the controller does not accept is answered with false, and no change is
        // announced.
        if (!PrefsController::setFrequencyWord(*topic, value.toString().toStdString())) {
            return false;
        }
        // No subscriptionsChanged follows a new frequency, because the channel table shows none.
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

} // namespace client
