/*
 * Builds the preferences window and keeps its two tables in step with the channel and topic
 * objects. Ticks and frequency choices go to those objects as they are made, so nothing is
 * gathered up for closing time. A row the user selects is handed to the controller, and the topic
 * list is then built from the selection the controller holds. mChannelRows and mTopicRows run
 * parallel to the table rows, so a row number serves as an index into them. While code fills or
 * selects in the tables, mUpdating is set so that the change handlers ignore the signals this
 * causes.
 */
#include "client/app/PreferencesDialog.h"

#include "client/document/PrefsDocument.h"
#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "platform/Bundle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// 1 shows as ticked and -1 as mixed; 0 and anything else show as unticked.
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

const char* const kHelpText =
    "Channels lists the manufacturers whose messages Vantle can show you. Tick a channel to "
    "subscribe to all of its topics, or select it and tick single topics below; a box shown as "
    "mixed means some of the channel's topics are subscribed.\n\n"
    "Check frequency sets how often Vantle looks for new messages in a topic: daily, weekly, "
    "monthly or never. Vantle checks in the background at the shortest frequency you chose, "
    "starting when the message window closes.\n\n"
    "The search field finds channels by the titles of their topics.";

} // namespace

// Only the widgets are built here; the channels arrive later in prepareContent. The sort order is
// set at the end of the constructor, so it is in place before any content is given to the array
// controller.
PreferencesDialog::PreferencesDialog(PrefsController& owner, QWidget* parent)
    : QDialog(parent), mOwner(owner) {
    setWindowTitle(QString::fromStdString(
        platform::Bundle::main().localizedString("Preferences").value_or("Preferences")));
    setModal(true);
    resize(620, 520);

    auto* layout = new QVBoxLayout(this);
    mPrefTabs = new QTabWidget(this);
    layout->addWidget(mPrefTabs);

    auto* channels = new QWidget(mPrefTabs);
    buildChannelTab(channels);
    mPrefTabs->addTab(channels, tr("Channels"));

    mHelpText = new QTextBrowser(mPrefTabs);
    mHelpText->setPlainText(QString::fromUtf8(kHelpText));
    mPrefTabs->addTab(mHelpText, tr("Help"));

    mAboutPage = new QTextBrowser(mPrefTabs);
    // A click on a link must not replace the about page inside this small browser.
    mAboutPage->setOpenLinks(false);
    if (const auto about = PrefsController::aboutURL()) {
        mAboutPage->setSource(QUrl(QString::fromStdString(*about)));
    }
    mPrefTabs->addTab(mAboutPage, tr("About"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The button does not end the dialog itself. It asks the controller, and closePanel is what
    // ends the modal loop.
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this,
            [this] { mOwner.closePrefs(); });
    layout->addWidget(buttons);

    mChannelArrayController.setSortOrdering(&PrefsController::channelTitleSortDescriptor);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::buildChannelTab(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);

    mSearchField = new QLineEdit(tab);
    mSearchField->setPlaceholderText(tr("Search topics"));
    mSearchField->setClearButtonEnabled(true);
    connect(mSearchField, &QLineEdit::textChanged, this, &PreferencesDialog::searchChanged);
    layout->addWidget(mSearchField);

    mChannelTable = new QTableWidget(0, 2, tab);
    mChannelTable->setHorizontalHeaderLabels({tr("Subscribed"), tr("Channel")});
    mChannelTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mChannelTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mChannelTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mChannelTable->verticalHeader()->hide();
    mChannelTable->horizontalHeader()->setStretchLastSection(true);
    // Mouse presses are delivered to the table's viewport but key presses to the table itself, so
    // eventFilter has to watch both.
    mChannelTable->viewport()->installEventFilter(this);
    mChannelTable->installEventFilter(this);
    connect(mChannelTable, &QTableWidget::itemChanged, this,
            &PreferencesDialog::channelItemChanged);
    connect(mChannelTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PreferencesDialog::userSelectionChanged);
    layout->addWidget(mChannelTable, 1);

    layout->addWidget(new QLabel(tr("Topics"), tab));
    mTopicTable = new QTableWidget(0, 3, tab);
    mTopicTable->setHorizontalHeaderLabels({tr("Subscribed"), tr("Topic"), tr("Check")});
    mTopicTable->setSelectionMode(QAbstractItemView::NoSelection);
    mTopicTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTopicTable->verticalHeader()->hide();
    mTopicTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(mTopicTable, &QTableWidget::itemChanged, this, &PreferencesDialog::topicItemChanged);
    layout->addWidget(mTopicTable, 1);

    mSoundOption = new QCheckBox(tr("Play a sound when new messages arrive"), tab);
    connect(mSoundOption, &QCheckBox::toggled, this,
            [this](bool on) { mOwner.setSoundOnNewMessage(on); });
    layout->addWidget(mSoundOption);
}

// The parent pointer is captured as it is, so that window must still exist when a panel is made.
// The returned unique_ptr owns the panel; deleting it also takes it off the parent's child list.
PrefsController::ViewFactory PreferencesDialog::factory(QWidget* parent) {
    return [parent](PrefsController& owner) -> std::unique_ptr<PreferencesView> {
        return std::make_unique<PreferencesDialog>(owner, parent);
    };
}

// The initial manufacturer has to be set before runPrefs, which uses the controller for the whole
// showing. The controller is a local object and is gone when this returns.
bool PreferencesDialog::showModally(PrefsDocument& doc, const std::optional<std::string>& mfgr,
                                    bool subscribeToChannel, QWidget* parent) {
    PrefsController controller(doc, factory(parent));
    controller.setInitialMfgr(mfgr, subscribeToChannel);
    controller.runPrefs();
    return true;
}

void PreferencesDialog::prepareContent() {
    mChannelArrayController.setContent(mOwner.document().prefsChannels());
    {
        // setChecked emits toggled, which would send the value just read straight back to the
        // controller.
        const QSignalBlocker block(mSoundOption);
        mSoundOption->setChecked(mOwner.soundOnNewMessage());
    }
    reloadChannels();
    // The list selects its first row by itself, as an array controller that avoids an empty
    // selection does; the controller decides whether that counts.
    if (!mChannelRows.empty()) {
        // This must follow reloadChannels, because row 0 only has a meaning once mChannelRows is
        // filled.
        mOwner.setValue(PrefsController::indexSetValue({0}), PrefsController::kChannelSelectionKey);
    }
}

// Rebuilds the channel table from the sorted and filtered list, then applies the controller's
// selection again. The controller holds row numbers, not channels, so after a search the same
// number can stand for another channel.
void PreferencesDialog::reloadChannels() {
    mChannelRows = mChannelArrayController.arrangedObjects();
    const bool wasUpdating = mUpdating;
    // Without the flag, clearSelection would report an empty selection to the controller, and each
    // new box would look like a click by the user. The earlier value is put back afterwards
    // instead of false, so a call made inside another update does not lift that update's guard.
    mUpdating = true;
    mChannelTable->clearSelection();
    mChannelTable->setRowCount(static_cast<int>(mChannelRows.size()));
    for (int row = 0; row < static_cast<int>(mChannelRows.size()); ++row) {
        store::Channel* channel = mChannelRows[static_cast<std::size_t>(row)];
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        box->setCheckState(
            checkStateForSubscription(PrefsController::channelSubscriptionState(*channel)));
        mChannelTable->setItem(row, 0, box);
        auto* title = new QTableWidgetItem(textOf(*channel, "channel_title"));
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mChannelTable->setItem(row, 1, title);
    }
    mUpdating = wasUpdating;
    if (const auto& selection = mOwner.channelSelectionIndices()) {
        channelSelectionChanged(*selection);
    } else {
        reloadTopics();
    }
}

// Changes the boxes in place and leaves items and selection alone. The item handlers depend on
// this: a full reload would delete the very item whose change is being reported.
void PreferencesDialog::refreshChannelStates() {
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    for (int row = 0; row < static_cast<int>(mChannelRows.size()); ++row) {
        if (QTableWidgetItem* box = mChannelTable->item(row, 0)) {
            box->setCheckState(checkStateForSubscription(PrefsController::channelSubscriptionState(
                *mChannelRows[static_cast<std::size_t>(row)])));
        }
    }
    mUpdating = wasUpdating;
}

// The controller's row may lie beyond a list that a search has shortened. With row 4 selected and
// two channels left this gives null, and the topic table is then emptied.
store::Channel* PreferencesDialog::selectedChannel() const {
    const auto& selection = mOwner.channelSelectionIndices();
    if (!selection || selection->empty()) {
        return nullptr;
    }
    const int row = *selection->begin();
    return row < static_cast<int>(mChannelRows.size()) ? mChannelRows[static_cast<std::size_t>(row)]
                                                       : nullptr;
}

void PreferencesDialog::reloadTopics() {
    mTopicRows.clear();
    if (store::Channel* channel = selectedChannel()) {
        // While searching, only the topics that match the search are listed.
        mTopicRows = mChannelArrayController.visibleTopicsOf(*channel);
    }
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    mTopicTable->setRowCount(static_cast<int>(mTopicRows.size()));
    // The words are the same for each row, so the list is built once per reload.
    const QStringList words = [] {
        QStringList list;
        for (const std::string& word : PrefsController::scheduleArray()) {
            list << QString::fromStdString(word);
        }
        return list;
    }();
    for (int row = 0; row < static_cast<int>(mTopicRows.size()); ++row) {
        store::Topic* topic = mTopicRows[static_cast<std::size_t>(row)];
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        box->setCheckState(topic->valueForKey("subscribed").boolValue() ? Qt::Checked
                                                                        : Qt::Unchecked);
        mTopicTable->setItem(row, 0, box);
        auto* title = new QTableWidgetItem(textOf(*topic, "topic_title"));
        title->setFlags(Qt::ItemIsEnabled);
        title->setToolTip(textOf(*topic, "topic_description"));
        mTopicTable->setItem(row, 1, title);

        auto* frequency = new QComboBox(mTopicTable);
        frequency->addItems(words);
        const auto word = PrefsController::frequencyWord(*topic);
        // A frequency that is not in the table shows nothing selected.
        frequency->setCurrentIndex(word ? words.indexOf(QString::fromStdString(*word)) : -1);
        // textActivated is emitted for a user's choice but not by setCurrentIndex, so no mUpdating
        // test is needed. The lambda keeps the bare topic pointer, so the topic has to live as
        // long as this combo box.
        connect(frequency, &QComboBox::textActivated, this, [topic](const QString& text) {
            PrefsController::setFrequencyWord(*topic, text.toStdString());
        });
        // The table takes ownership of the combo box and deletes it when the row goes or another
        // widget takes the cell.
        mTopicTable->setCellWidget(row, kFrequencyColumn, frequency);
    }
    mUpdating = wasUpdating;
}

// Runs for each edit of the field. The reload narrows the channels and also refreshes the topics,
// since the visible topics depend on the search too.
void PreferencesDialog::searchChanged(const QString& text) {
    mChannelArrayController.setFilterPredicate(
        ChannelArrayController::searchFieldPredicate(text.toStdString()));
    reloadChannels();
}

void PreferencesDialog::channelItemChanged(QTableWidgetItem* item) {
    // Only column 0 holds a box; changes to other cells are no subscription clicks.
    if (mUpdating || item == nullptr || item->column() != 0) {
        return;
    }
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(mChannelRows.size())) {
        return;
    }
    // The table has already moved the box on; the controller's rule decides the new state.
    PrefsController::channelSubscriptionClicked(*mChannelRows[static_cast<std::size_t>(row)]);
    // The box is set again from the channel's state, replacing whatever state the table gave it on
    // the click. The topics are reloaded because a channel click can change their subscriptions.
    // The list shown stays that of the selected channel, which need not be the one clicked.
    refreshChannelStates();
    reloadTopics();
}

void PreferencesDialog::topicItemChanged(QTableWidgetItem* item) {
    if (mUpdating || item == nullptr || item->column() != 0) {
        return;
    }
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(mTopicRows.size())) {
        return;
    }
    // A topic has just two states, so its box is stored as it stands. The channel's box may have
    // to follow: unticking one topic of a fully subscribed channel turns that box from ticked to
    // mixed.
    mTopicRows[static_cast<std::size_t>(row)]->setValueForKey(
        platform::Value(item->checkState() == Qt::Checked), "subscribed");
    refreshChannelStates();
}

void PreferencesDialog::userSelectionChanged() {
    if (mUpdating) {
        return;
    }
    // When nothing is selected, the controller gets an empty set, which is not the same as an
    // absent selection.
    IndexSet rows;
    for (const QModelIndex& index : mChannelTable->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    mOwner.setValue(PrefsController::indexSetValue(rows), PrefsController::kChannelSelectionKey);
}

// Shows the first row that exists in the table and skips those out of range, as the table allows a
// single selection. The controller must have stored the selection before it calls this, because
// reloadTopics reads it from there and not from the argument.
void PreferencesDialog::channelSelectionChanged(const IndexSet& rows) {
    const bool wasUpdating = mUpdating;
    // selectRow and clearSelection emit selectionChanged, which would otherwise be sent back to
    // the controller as a choice of the user.
    mUpdating = true;
    mChannelTable->clearSelection();
    for (const int row : rows) {
        if (row >= 0 && row < mChannelTable->rowCount()) {
            mChannelTable->selectRow(row);
            break;
        }
    }
    mUpdating = wasUpdating;
    reloadTopics();
}

// A filter sees the event before the table does, so the controller hears of the coming selection
// before userSelectionChanged reports it. The event is passed on, so the table still handles it.
bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
    // A row the user is about to select (by mouse or keyboard) ends the pre-selection.
    if (watched == mChannelTable->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = mChannelTable->rowAt(mouse->position().toPoint().y());
        // rowAt gives -1 for a press below the last row, which selects nothing.
        if (row >= 0) {
            mOwner.shouldSelectRow(row);
        }
    } else if (watched == mChannelTable && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The key has not moved the current row yet, so this is the row being left, or -1 when
            // there is none.
            mOwner.shouldSelectRow(mChannelTable->currentRow());
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// exec blocks until closePanel calls done. The flag is cleared first so that a panel run again can
// be closed by Escape.
void PreferencesDialog::runModal() {
    mClosing = false;
    exec();
}

// Drops the bare channel and topic pointers held by this dialog. Setting the row counts to 0 also
// deletes the combo boxes, whose handlers hold topic pointers. The flag keeps the vanishing
// selection from being reported to the controller.
void PreferencesDialog::releaseControllers() {
    mChannelArrayController.setContent({});
    mChannelArrayController.setFilterPredicate(std::nullopt);
    mChannelRows.clear();
    mTopicRows.clear();
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    mChannelTable->setRowCount(0);
    mTopicTable->setRowCount(0);
    mUpdating = wasUpdating;
    mAboutPage->clear();
}

void PreferencesDialog::closePanel() {
    // Set before done so that a reject arriving while the dialog closes does not ask the
    // controller a second time.
    mClosing = true;
    done(QDialog::Accepted);
}

// QDialog::reject is not called, so the dialog stays open until closePanel runs.
void PreferencesDialog::reject() {
    // Escape and the window's close button close through the controller, as the button does.
    if (!mClosing) {
        mOwner.closePrefs();
    }
}
