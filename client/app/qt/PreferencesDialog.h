#pragma once

#include "client/app/ChannelArrayController.h"
#include "client/document/PreferencesView.h"
#include "client/document/PrefsController.h"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTextBrowser;
namespace store {
class Channel;
class Topic;
} // namespace store

namespace client {

class PrefsChannelTableModel;
class PrefsDocument;
class PrefsTopicTableModel;

// The preferences panel: the channel list (unfiltered channels sorted by title, searched by
// topic title) with a tri-state subscription box per channel, the selected channel's topics
// with a subscription box and a check frequency each, the sound option, a help text and the
// about page. It runs modally for its PrefsController, which owns the selection rules and
// through which every change reaches the store. Both tables are views over models that read
// the store whenever they are drawn; a refill resets the model, which takes the frequency
// pop-ups of the old rows with it.
class PreferencesDialog : public QDialog, public PreferencesView {
    Q_OBJECT

public:
    PreferencesDialog(PrefsController& owner, QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // Makes panels for PrefsController (parented to the given window, which may be null).
    static PrefsController::ViewFactory factory(QWidget* parent);
    // One showing for the document: a controller pre-selecting the manufacturer's channel
    // (subscribing it when asked), run modally. Answers true: the panel is closed on return.
    static bool showModally(PrefsDocument& doc, const std::optional<std::string>& mfgr,
                            bool subscribeToChannel, QWidget* parent);

    // PreferencesView
    void prepareContent() override;
    void channelSelectionChanged(const IndexSet& rows) override;
    void runModal() override;
    void releaseControllers() override;
    void closePanel() override;

    // For tests and the window: the widgets and the channels they show.
    QTableView* channelTable() const { return mChannelTable; }
    QTableView* topicTable() const { return mTopicTable; }
    PrefsChannelTableModel* channelModel() const { return mChannelModel; }
    PrefsTopicTableModel* topicModel() const { return mTopicModel; }
    QLineEdit* searchField() const { return mSearchField; }
    QCheckBox* soundOption() const { return mSoundOption; }
    QTabWidget* prefTabs() const { return mPrefTabs; }
    QTextBrowser* aboutPage() const { return mAboutPage; }
    const std::vector<store::Channel*>& channelRows() const;
    const std::vector<store::Topic*>& topicRows() const;

    // The column of the check frequency pop-up in the topic table.
    static constexpr int kFrequencyColumn = 2;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChannelTab(QWidget* tab);
    void reloadChannels();
    void reloadTopics();
    void openFrequencyPopups();
    void searchChanged(const QString& text);
    void userSelectionChanged();
    store::Channel* selectedChannel() const;

    PrefsController& mOwner;
    ChannelArrayController mChannelArrayController;
    PrefsChannelTableModel* mChannelModel = nullptr;
    PrefsTopicTableModel* mTopicModel = nullptr;
    QTabWidget* mPrefTabs = nullptr;
    QLineEdit* mSearchField = nullptr;
    QTableView* mChannelTable = nullptr;
    QTableView* mTopicTable = nullptr;
    QCheckBox* mSoundOption = nullptr;
    QTextBrowser* mHelpText = nullptr;
    QTextBrowser* mAboutPage = nullptr;
    bool mUpdating = false;
    bool mClosing = false;
};

} // namespace client
