#pragma once

#include "client/app/ChannelArrayController.h"
#include "client/document/PreferencesView.h"
#include "client/document/PrefsController.h"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class PrefsDocument;
class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTextBrowser;
namespace store {
class Channel;
class Topic;
} // namespace store

// The preferences panel: the channel list (unfiltered channels sorted by title, searched by
// topic title) with a tri-state subscription box per channel, the selected channel's topics
// with a subscription box and a check frequency each, the sound option, a help text and the
// about page. It runs modally for its PrefsController, which owns the selection rules.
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
    QTableWidget* channelTable() const { return mChannelTable; }
    QTableWidget* topicTable() const { return mTopicTable; }
    QLineEdit* searchField() const { return mSearchField; }
    QCheckBox* soundOption() const { return mSoundOption; }
    QTabWidget* prefTabs() const { return mPrefTabs; }
    QTextBrowser* aboutPage() const { return mAboutPage; }
    const std::vector<store::Channel*>& channelRows() const { return mChannelRows; }
    const std::vector<store::Topic*>& topicRows() const { return mTopicRows; }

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
    void refreshChannelStates();
    void searchChanged(const QString& text);
    void channelItemChanged(QTableWidgetItem* item);
    void topicItemChanged(QTableWidgetItem* item);
    void userSelectionChanged();
    store::Channel* selectedChannel() const;

    PrefsController& mOwner;
    ChannelArrayController mChannelArrayController;
    std::vector<store::Channel*> mChannelRows;
    std::vector<store::Topic*> mTopicRows;
    QTabWidget* mPrefTabs = nullptr;
    QLineEdit* mSearchField = nullptr;
    QTableWidget* mChannelTable = nullptr;
    QTableWidget* mTopicTable = nullptr;
    QCheckBox* mSoundOption = nullptr;
    QTextBrowser* mHelpText = nullptr;
    QTextBrowser* mAboutPage = nullptr;
    bool mUpdating = false;
    bool mClosing = false;
};
