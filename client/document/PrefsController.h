#pragma once

#include "client/document/PreferencesView.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {
class Channel;
class ManagedObjectContext;
class Topic;
} // namespace store

namespace client {

class FreqTransformer;
class PrefsDocument;

// Runs the preferences panel modally for the message document: which channels and topics are
// watched and how often each topic is checked. It can pre-select a manufacturer's channel
// (and subscribe it on the way), keeps the list's own default selection of row 0 from
// overriding that row, and gives the panel the values its controls show. The choices live in
// the store objects the panel edits and are saved with the store.
class PrefsController {
public:
    using IndexSet = PreferencesView::IndexSet;
    // Makes the panel ("Preferences") with the controller as its owner.
    using ViewFactory = std::function<std::unique_ptr<PreferencesView>(PrefsController&)>;

    // The name the frequency pop-ups find the transformer under.
    static constexpr const char* kFreqTransformerName = "FreqTransformer";
    static constexpr const char* kChannelSelectionKey = "channelSelectionIndices";

    // A controller for one showing: no initial manufacturer, no selection. The first
    // controller of the process runs initialize().
    PrefsController(PrefsDocument& doc, ViewFactory makePanel);
    ~PrefsController();
    PrefsController(const PrefsController&) = delete;
    PrefsController& operator=(const PrefsController&) = delete;

    // Registers the user defaults "PlaySoundOnMsg" = "NO" and "CheckFrequency" = "86400" in
    // the shared user defaults, builds the frequency table once and registers its transformer
    // under "FreqTransformer". Must run before the panel is made.
    static void initialize();

    // Bindings: the key "channelSelectionIndices" (any case) takes an array of row numbers and
    // follows the selection rules; every other key is kept for valueForUndefinedKey.
    void setValue(const platform::Value& value, const std::string& key);
    platform::Value valueForUndefinedKey(const std::string& key) const;
    // Absent until the first selection is taken.
    const std::optional<IndexSet>& channelSelectionIndices() const {
        return mChannelSelectionIndices;
    }
    // An empty set never replaces a non-empty selection.
    void setChannelSelectionIndices(const IndexSet& indices);
    // Rows as the value the "channelSelectionIndices" key takes.
    static platform::Value indexSetValue(const IndexSet& rows);

    // Makes the panel when needed, lets the channel list fetch its content, selects
    // initialMfgrTableRow and runs the panel modally; returns when it is closed.
    void runPrefs();
    // The panel's close button: saves the user defaults, lets go of the panel's controllers,
    // tells the document, closes the panel and ends the modal run.
    void closePrefs();
    void savePrefs();

    PrefsDocument& document() { return mMyDoc; }
    // Null while the panel is not loaded.
    PreferencesView* panel() { return mPanel.get(); }
    // The channel list's data source.
    store::ManagedObjectContext& theContext();

    // The frequency table: words and seconds, index for index.
    static const std::vector<std::string>& scheduleArray();
    static const std::vector<std::int64_t>& secondsArray();
    // Word to seconds, built from the table.
    const std::map<std::string, std::int64_t, std::less<>>& secsWordsMappings() const {
        return mSecsWordsMappings;
    }

    // "file://" and the percent-escaped path of the bundle resource "about.html"; absent (and
    // a line in the system log) when the resource is missing.
    static std::optional<std::string> aboutURL();

    // The channel list's rows: of the given channels, those not hidden by their filters,
    // sorted by "channel_title" ascending (stable). Panel and initialMfgrTableRow share it.
    static std::vector<store::Channel*> arrangedChannels(const std::vector<store::Channel*>& all);
    static bool channelTitleSortDescriptor(const store::Channel& a, const store::Channel& b);

    // Pre-selects the manufacturer's channel (compared ignoring case) at the next runPrefs,
    // subscribing it when it is found if asked to.
    void setInitialMfgr(std::optional<std::string> mfgr, bool subscribeToChannel);
    const std::optional<std::string>& initialMfgr() const { return mInitialMfgr; }
    bool autoSubscribeToMfgr() const { return mAutoSubscribeToMFGR; }
    // The user is selecting a row of the channel list: the pending manufacturer is dropped.
    bool shouldSelectRow(int row);
    // The row of the pending manufacturer's channel among arrangedChannels (subscribing it
    // once when asked to); 0 when none is pending or none matches.
    std::int32_t initialMfgrTableRow();

    // What the panel's controls show and set.
    // Channel check box: 0 off, 1 on, -1 mixed (some visible topics subscribed).
    static int channelSubscriptionState(const store::Channel& channel);
    // A click on the channel check box: on turns every visible topic off; off or mixed turns
    // every visible topic on.
    static void channelSubscriptionClicked(store::Channel& channel);
    // A click on a topic's check box: subscribes or unsubscribes that topic.
    static void setTopicSubscribed(store::Topic& topic, bool subscribed);
    // The topic's check frequency as a word of the table; absent when it has none.
    static std::optional<std::string> frequencyWord(const store::Topic& topic);
    // Sets the topic's check frequency from a word of the table; false (nothing changed) for
    // a word that is not in it.
    static bool setFrequencyWord(store::Topic& topic, const std::string& word);
    // The document preference "soundOnNewMessage".
    bool soundOnNewMessage() const;
    void setSoundOnNewMessage(bool on);

private:
    void notifySelection();

    PrefsDocument& mMyDoc;
    ViewFactory mMakePanel;
    std::unique_ptr<PreferencesView> mPanel;
    std::optional<IndexSet> mChannelSelectionIndices;
    std::optional<std::string> mInitialMfgr;
    platform::Dictionary mUserChannelPrefs;
    std::map<std::string, std::int64_t, std::less<>> mSecsWordsMappings;
    bool mAutoSubscribeToMFGR = false;
};

} // namespace client
