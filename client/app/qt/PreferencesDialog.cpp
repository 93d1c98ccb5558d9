/*
 * Builds the preferences panel and keeps its two tables in step with the selection that the
 * controller holds. showModally makes a controller with a factory for the panel and runs it;
 * prepareContent fills the lists. A row chosen by the user goes to the controller through
 * userSelectionChanged, and channelSelectionChanged puts a given selection into the channel table
 * and refills the topics from it. mUpdating marks changes the panel makes itself, so they are not
 * reported as the user's. The Close button and reject() both ask the controller, and closePanel is
 * what ends the modal run.
 */
#include "client/app/qt/PreferencesDialog.h"

#include "client/app/qt/PreferencesTableModels.h"
#include "client/app/qt/PrefsFrequencyDelegate.h"
#include "client/document/PrefsDocument.h"
#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "platform/Bundle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace client {

namespace {

const char* const kHelpText =
    "Channels lists the manufacturers whose messages Vantle can show you. Tick a channel to "
    "subscribe to all of its topics, or select it and tick single topics below; a box shown as "
    "mixed means some of the channel's topics are subscribed.\n\n"
    "Check frequency sets how often Vantle looks for new messages in a topic: daily, weekly, "
    "monthly or never. Vantle checks in the background at the shortest frequency you chose, "
    "starting when the message window closes.\n\n"
    "The search field finds channels by the titles of their topics.";

} // namespace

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
    // A click on a link leaves the about text where it is instead of loading the target into this
    // widget.
    mAboutPage->setOpenLinks(false);
    if (const auto about = PrefsController::aboutURL()) {
        mAboutPage->setSource(QUrl(QString::fromStdString(*about)));
    }
    mPrefTabs->addTab(mAboutPage, tr("About"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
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

    mChannelModel = new PrefsChannelTableModel(this);
    mChannelTable = new QTableView(tab);
    mChannelTable->setObjectName("channelTable");
    mChannelTable->setModel(mChannelModel);
    mChannelTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mChannelTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mChannelTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mChannelTable->verticalHeader()->hide();
    mChannelTable->horizontalHeader()->setStretchLastSection(true);
    // Mouse presses arrive at the table's viewport and key presses at the table itself, so both
    // need the filter.
    mChannelTable->viewport()->installEventFilter(this);
    mChannelTable->installEventFilter(this);
    // The selection model comes into being with setModel, so this connection must follow it;
    // giving the table another model later would leave the connection on the old selection model.
    connect(mChannelTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PreferencesDialog::userSelectionChanged);
    layout->addWidget(mChannelTable, 1);

    layout->addWidget(new QLabel(tr("Topics"), tab));
    mTopicModel = new PrefsTopicTableModel(this);
    mTopicTable = new QTableView(tab);
    mTopicTable->setObjectName("topicTable");
    mTopicTable->setModel(mTopicModel);
    mTopicTable->setSelectionMode(QAbstractItemView::NoSelection);
    mTopicTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    mTopicTable->setItemDelegateForColumn(PrefsTopicTableModel::kFrequencyColumn,
                                          new PrefsFrequencyDelegate(mTopicTable));
    mTopicTable->verticalHeader()->hide();
    mTopicTable->horizontalHeader()->setSectionResizeMode(PrefsTopicTableModel::kTitleColumn,
                                                          QHeaderView::Stretch);
    layout->addWidget(mTopicTable, 1);

    // A box changed in one table: the other one's boxes read their state again.
    connect(mChannelModel, &PrefsChannelTableModel::subscriptionsChanged, mTopicModel,
            &PrefsTopicTableModel::refresh);
    connect(mTopicModel, &PrefsTopicTableModel::subscriptionsChanged, mChannelModel,
            &PrefsChannelTableModel::refresh);
    // Every fill brings its own pop-ups; the reset took the old ones away.
    connect(mTopicModel, &QAbstractItemModel::modelReset, this,
            &PreferencesDialog::openFrequencyPopups);

    mSoundOption = new QCheckBox(tr("Play a sound when new messages arrive"), tab);
    connect(mSoundOption, &QCheckBox::toggled, this,
            [this](bool on) { mOwner.setSoundOnNewMessage(on); });
    layout->addWidget(mSoundOption);
}

PrefsController::ViewFactory PreferencesDialog::factory(QWidget* parent) {
    return [parent](PrefsController& owner) -> std::unique_ptr<PreferencesView> {
        return std::make_unique<PreferencesDialog>(owner, parent);
    };
}

bool PreferencesDialog::showModally(PrefsDocument& doc, const std::optional<std::string>& mfgr,
                                    bool subscribeToChannel, QWidget* parent) {
    // The controller lives only for this call, and runPrefs returns after the panel has closed;
    // the pre-selection must therefore be set before it.
    PrefsController controller(doc, factory(parent));
    controller.setInitialMfgr(mfgr, subscribeToChannel);
    controller.runPrefs();
    return true;
}

void PreferencesDialog::prepareContent() {
    mChannelArrayController.setContent(mOwner.document().prefsChannels());
    {
        // Without the blocker, a change of the box here would run the toggled handler and write
        // the stored setting back through the controller.
        const QSignalBlocker block(mSoundOption);
        mSoundOption->setChecked(mOwner.soundOnNewMessage());
    }
    reloadChannels();
    // The list selects its first row by itself, as an array controller that avoids an empty
    // selection does; the controller decides whether that counts.
    if (!channelRows().empty()) {
        mOwner.setValue(PrefsController::indexSetValue({0}), PrefsController::kChannelSelectionKey);
    }
}

const std::vector<store::Channel*>& PreferencesDialog::channelRows() const {
    return mChannelModel->rows();
}

const std::vector<store::Topic*>& PreferencesDialog::topicRows() const {
    return mTopicModel->rows();
}

void PreferencesDialog::reloadChannels() {
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    // Clearing the table's selection can fire userSelectionChanged; with mUpdating set it returns
    // at once, so the controller's selection survives the refill.
    mChannelTable->clearSelection();
    mChannelModel->setRows(mChannelArrayController.arrangedObjects());
    mUpdating = wasUpdating;
    // The selection is held as row numbers, so after a search index 0 is applied to the first
    // channel left in the list.
    if (const auto& selection = mOwner.channelSelectionIndices()) {
        channelSelectionChanged(*selection);
    } else {
        reloadTopics();
    }
}

store::Channel* PreferencesDialog::selectedChannel() const {
    const auto& selection = mOwner.channelSelectionIndices();
    if (!selection || selection->empty()) {
        return nullptr;
    }
    return mChannelModel->rowAt(*selection->begin());
}

// With no channel selected the topic list is emptied. setRows resets the model, and the reset
// signal then runs openFrequencyPopups for the new rows.
void PreferencesDialog::reloadTopics() {
    std::vector<store::Topic*> topics;
    if (store::Channel* channel = selectedChannel()) {
        // While searching, only the topics that match the search are listed.
        topics = mChannelArrayController.visibleTopicsOf(*channel);
    }
    mTopicModel->setRows(std::move(topics));
}

// A persistent editor shows the frequency pop-up in its row without a click. It belongs to one row
// of the present filling, so this runs after each reset.
void PreferencesDialog::openFrequencyPopups() {
    for (int row = 0; row < mTopicModel->rowCount(); ++row) {
        mTopicTable->openPersistentEditor(
            mTopicModel->index(row, PrefsTopicTableModel::kFrequencyColumn));
    }
}

void PreferencesDialog::searchChanged(const QString& text) {
    mChannelArrayController.setFilterPredicate(
        ChannelArrayController::searchFieldPredicate(text.toStdString()));
    reloadChannels();
}

void PreferencesDialog::userSelectionChanged() {
    if (mUpdating) {
        return;
    }
    // An empty selection is passed on too, as an empty set. The topics are not refilled here but
    // in channelSelectionChanged.
    IndexSet rows;
    for (const QModelIndex& index : mChannelTable->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    mOwner.setValue(PrefsController::indexSetValue(rows), PrefsController::kChannelSelectionKey);
}

void PreferencesDialog::channelSelectionChanged(const IndexSet& rows) {
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    mChannelTable->clearSelection();
    // The table takes a single row, so the first index that exists is used and the rest are
    // ignored: with 3 channels, {5} selects nothing and {1} selects the second row.
    for (const int row : rows) {
        if (row >= 0 && row < mChannelModel->rowCount()) {
            mChannelTable->selectRow(row);
            break;
        }
    }
    mUpdating = wasUpdating;
    // Choosing the pre-selected row may have subscribed its channel: every box reads its
    // state again.
    mChannelModel->refresh();
    reloadTopics();
}

bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
    // A row the user is about to select (by mouse or keyboard) ends the pre-selection.
    if (watched == mChannelTable->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // rowAt counts from the top of the viewport, as the event's position does, and gives -1
        // below the last row; a click there leaves the pre-selection alone.
        const int row = mChannelTable->rowAt(mouse->position().toPoint().y());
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
            // The filter runs before the table handles the key, so this is the row the user is
            // leaving, or -1 when there is no current one.
            mOwner.shouldSelectRow(mChannelTable->currentIndex().row());
            break;
        default:
            break;
        }
    }
    // The filter only watches: the event goes on and the table still makes the selection itself.
    return QDialog::eventFilter(watched, event);
}

void PreferencesDialog::runModal() {
    mClosing = false;
    exec();
}

void PreferencesDialog::releaseControllers() {
    mChannelArrayController.setContent({});
    mChannelArrayController.setFilterPredicate(std::nullopt);
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    // Afterwards the models list no channels or topics of the store. Emptying the topic model also
    // runs openFrequencyPopups, which finds no rows and does nothing.
    mChannelModel->setRows({});
    mTopicModel->setRows({});
    mUpdating = wasUpdating;
    mAboutPage->clear();
}

void PreferencesDialog::closePanel() {
    // Set before done(), so that a reject() arriving from here on does not call the controller a
    // second time.
    mClosing = true;
    done(QDialog::Accepted);
}

void PreferencesDialog::reject() {
    // Escape and the window's close button close through the controller, as the button does.
    if (!mClosing) {
        // The base class's reject() is not called, so this method does not close the dialog
        // itself; that is left to closePanel.
        mOwner.closePrefs();
    }
}

} // namespace client
