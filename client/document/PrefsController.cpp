/*
 * Keeps the row selection of a modal preferences panel and carries the panel's edits to the
 * channel and topic objects. runPrefs makes the panel, fills its list, pushes the starting row
 * through setValue and blocks until closePrefs, called during that run, ends it. setValue and
 * setChannelSelectionIndices decide which selections are taken, and notifySelection sends the kept
 * one back to the panel. The frequency table is built once per process and registered as a
 * transformer, which frequencyWord and setFrequencyWord look up by name.
 */
#include "client/document/PrefsController.h"

#include "client/document/FreqTransformer.h"
#include "client/document/PrefsDocument.h"
#include "core/store/Channel.h"
#include "core/store/DocPrefs.h"
#include "core/store/TextCompare.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"
#include "platform/Bundle.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/PercentEncoding.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace client {

namespace {

// The two lists belong together by index, so an entry must be added to both at the same place.
struct FrequencyTable {
    std::vector<std::string> words;
    std::vector<std::int64_t> seconds;
};

// Built once by initialize() and kept for the life of the process.
FrequencyTable*& frequencyTable() {
    static FrequencyTable* table = nullptr;
    return table;
}

std::mutex& tableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Both initialize and the static accessors come through here, so the table exists whichever runs
// first. The lock covers the test and the building, so two threads cannot both build it. The
// returned reference stays valid after the lock is released because the table is not deleted.
const FrequencyTable& ensureFrequencyTable() {
    const std::lock_guard lock(tableMutex());
    FrequencyTable*& table = frequencyTable();
    if (table == nullptr) {
        // A day is 86400 seconds, a week 7 x 86400 = 604800 and a month counts as 30 days, 30 x
        // 86400 = 2592000. "Never" is stored as 0.
        table = new FrequencyTable{{"Daily", "Weekly", "Monthly", "Never"},
                                   {86400, 604800, 2592000, 0}};
        store::ValueTransformer::setValueTransformer(
            std::make_shared<FreqTransformer>(table->seconds, table->words),
            PrefsController::kFreqTransformerName);
    }
    return *table;
}

std::shared_ptr<FreqTransformer> registeredFreqTransformer() {
    // The cast gives null when the name has no transformer or one of another type; both callers
    // test for that.
    return std::dynamic_pointer_cast<FreqTransformer>(
        store::ValueTransformer::valueTransformerForName(PrefsController::kFreqTransformerName));
}

// A path as the path part of a file URL: percent-escaped except for the unreserved characters
// and "/", so that "#", "?" and spaces stay in the path.
std::string percentEscapedPath(const std::string& path) {
    return platform::percentEncoded(path, "-._~/");
}

} // namespace

PrefsController::PrefsController(PrefsDocument& doc, ViewFactory makePanel)
    : mMyDoc(doc), mMakePanel(std::move(makePanel)) {
    static std::once_flag firstUse;
    // Later controllers skip this, and one made at the same moment on another thread waits until
    // the defaults are registered.
    std::call_once(firstUse, [] { initialize(); });
    const FrequencyTable& table = ensureFrequencyTable();
    for (std::size_t i = 0; i < table.words.size(); ++i) {
        mSecsWordsMappings.emplace(table.words[i], table.seconds[i]);
    }
}

PrefsController::~PrefsController() = default;

void PrefsController::initialize() {
    platform::UserDefaults::standard().registerDefaults(
        {{"PlaySoundOnMsg", platform::Value("NO")}, {"CheckFrequency", platform::Value("86400")}});
    ensureFrequencyTable();
    DebugLog("Pref controller has been initialized");
}

void PrefsController::setValue(const platform::Value& value, const std::string& key) {
    if (!store::equalsIgnoringCase(key, kChannelSelectionKey)) {
        mUserChannelPrefs[key] = value;
        return;
    }
    IndexSet rows;
    if (const platform::Array* items = value.asArray()) {
        for (const platform::Value& item : *items) {
            // Items that are not integers, are negative or exceed the range of int are dropped, so
            // the cast below cannot change a row number.
            if (item.isInteger() && item.integerValue() >= 0 &&
                item.integerValue() <= std::numeric_limits<int>::max()) {
                rows.insert(static_cast<int>(item.integerValue()));
            }
        }
    }
    // The list selects its row 0 by itself when it fills; that must not move the selection
    // off the pending manufacturer's row.
    if (mChannelSelectionIndices && mInitialMfgr && !rows.empty() && *rows.begin() == 0) {
        notifySelection();
        return;
    }
    setChannelSelectionIndices(rows);
}

platform::Value PrefsController::valueForUndefinedKey(const std::string& key) const {
    const auto it = mUserChannelPrefs.find(key);
    return it != mUserChannelPrefs.end() ? it->second : platform::Value();
}

void PrefsController::setChannelSelectionIndices(const IndexSet& indices) {
    // The panel has already cleared its list at this point, so the kept rows are sent back to it.
    // An empty set is still accepted while nothing is selected.
    if (indices.empty() && mChannelSelectionIndices && !mChannelSelectionIndices->empty()) {
        DebugLog("Ignored empty selection------");
        notifySelection();
        return;
    }
    // An absent selection differs from every set, even an empty one, so the first selection is
    // reported. The comparison has to come before the assignment.
    const bool changed = mChannelSelectionIndices != indices;
    mChannelSelectionIndices = indices;
    if (changed) {
        notifySelection();
    }
}

platform::Value PrefsController::indexSetValue(const IndexSet& rows) {
    platform::Array items;
    for (const int row : rows) {
        items.emplace_back(row);
    }
    return platform::Value(std::move(items));
}

void PrefsController::notifySelection() {
    if (mPanel && mChannelSelectionIndices) {
        mPanel->channelSelectionChanged(*mChannelSelectionIndices);
    }
}

void PrefsController::runPrefs() {
    if (!mPanel) {
        // The assignment inside the test stores the new panel; an empty factory or a null panel
        // ends the run before anything is shown.
        if (!mMakePanel || !(mPanel = mMakePanel(*this))) {
            DebugLog("PrefsController could not load its panel");
            return;
        }
    }
    // The content comes first so that the row chosen next exists in the list. If the list pushes
    // row 0 while filling, the next line replaces it, for example with row 3 for a pending
    // manufacturer.
    mPanel->prepareContent();
    setValue(indexSetValue({initialMfgrTableRow()}), kChannelSelectionKey);
    mPanel->runModal();
    // The panel lives for one run. closePrefs still needs it during runModal, so it is destroyed
    // only after that call returns, and the next runPrefs makes a new one.
    mPanel.reset();
}

void PrefsController::closePrefs() {
    savePrefs();
    if (mPanel) {
        mPanel->releaseControllers();
    }
    // The document hears of the closing before closePanel, because closePanel stops the modal run
    // and lets runPrefs go on to destroy the panel.
    mMyDoc.prefsAreClosing();
    if (mPanel) {
        mPanel->closePanel();
    }
}

void PrefsController::savePrefs() {
    // The shared user defaults write every change through at once; nothing is left pending.
}

store::ManagedObjectContext& PrefsController::theContext() {
    return mMyDoc.managedObjectContext();
}

const std::vector<std::string>& PrefsController::scheduleArray() {
    return ensureFrequencyTable().words;
}

const std::vector<std::int64_t>& PrefsController::secondsArray() {
    return ensureFrequencyTable().seconds;
}

std::optional<std::string> PrefsController::aboutURL() {
    const auto path = platform::Bundle::main().pathForResource("about", "html");
    if (!path) {
        platform::Log::write("**** Error - Missing about.rtf in PrefsController");
        return std::nullopt;
    }
    return "file://" + percentEscapedPath(path->string());
}

// Compares the titles as plain strings, so upper and lower case differ: "Zoo" sorts before
// "apple".
bool PrefsController::channelTitleSortDescriptor(const store::Channel& a, const store::Channel& b) {
    return a.valueForKey(store::ChannelKeys::kChannelTitle).stringValue() <
           b.valueForKey(store::ChannelKeys::kChannelTitle).stringValue();
}

std::vector<store::Channel*>
PrefsController::arrangedChannels(const std::vector<store::Channel*>& all) {
    std::vector<store::Channel*> visible;
    for (store::Channel* channel : all) {
        // Null entries are left out here, which lets the sort below dereference each pointer.
        if (channel != nullptr && !channel->filtered()) {
            visible.push_back(channel);
        }
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const store::Channel* a, const store::Channel* b) {
                         return channelTitleSortDescriptor(*a, *b);
                     });
    return visible;
}

void PrefsController::setInitialMfgr(std::optional<std::string> mfgr, bool subscribeToChannel) {
    mInitialMfgr = std::move(mfgr);
    mAutoSubscribeToMFGR = subscribeToChannel;
}

bool PrefsController::shouldSelectRow(int /*row*/) {
    // With no manufacturer pending, setValue stops turning row 0 away, so the user can select the
    // first channel.
    mInitialMfgr.reset();
    return true;
}

std::int32_t PrefsController::initialMfgrTableRow() {
    if (!mInitialMfgr) {
        return 0;
    }
    const std::vector<store::Channel*> rows = arrangedChannels(mMyDoc.prefsChannels());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        store::Channel* channel = rows[row];
        if (!store::equalsIgnoringCase(
                channel->valueForKey(store::ChannelKeys::kMfgr).stringValue(), *mInitialMfgr)) {
            continue;
        }
        // The flag is cleared after one use, so asking for the row again does not subscribe the
        // channel a second time. It stays set when no channel matches.
        if (mAutoSubscribeToMFGR) {
            channel->setValueForKey(platform::Value(1), store::ChannelKeys::kSubscribed);
            mAutoSubscribeToMFGR = false;
        }
        return static_cast<std::int32_t>(row);
    }
    return 0;
}

int PrefsController::channelSubscriptionState(const store::Channel& channel) {
    return channel.subscribed();
}

void PrefsController::channelSubscriptionClicked(store::Channel& channel) {
    // Both 0 and -1 differ from 1 and so turn the topics on; only a fully subscribed channel is
    // turned off.
    channel.setSubscribed(channel.subscribed() != 1);
}

void PrefsController::setTopicSubscribed(store::Topic& topic, bool subscribed) {
    topic.setValueForKey(platform::Value(subscribed), store::TopicKeys::kSubscribed);
}

std::optional<std::string> PrefsController::frequencyWord(const store::Topic& topic) {
    const auto transformer = registeredFreqTransformer();
    if (!transformer) {
        return std::nullopt;
    }
    return transformer->transformedValue(topic.valueForKey(store::TopicKeys::kFrequency));
}

bool PrefsController::setFrequencyWord(store::Topic& topic, const std::string& word) {
    const auto transformer = registeredFreqTransformer();
    if (!transformer) {
        return false;
    }
    const auto seconds = transformer->reverseTransformedValue(platform::Value(word));
    if (!seconds) {
        return false;
    }
    // setValueForKey answers an error when it refuses the value, so an absent result means
    // success.
    return !topic.setValueForKey(*seconds, store::TopicKeys::kFrequency).has_value();
}

bool PrefsController::soundOnNewMessage() const {
    return mMyDoc.prefs().valueForKey("soundOnNewMessage").boolValue();
}

void PrefsController::setSoundOnNewMessage(bool on) {
    mMyDoc.prefs().setValueForKey(platform::Value(on), "soundOnNewMessage");
}

} // namespace client
