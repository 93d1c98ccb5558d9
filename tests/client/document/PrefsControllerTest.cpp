/*
 * These tests drive PrefsController between a fake document and a fake panel that append to one
 * shared call log, so the order of calls across both sides can be compared. runPrefs() asks the
 * factory for a panel, lets it fill, then enters its modal run. There the fake plays a script as
 * the user and closes the panel if the script has not. Selection, subscription and frequency tests
 * read results back from the controller or the store. Tests that replace process-wide state, such
 * as the user defaults, log sink or main bundle, put it back at the end.
 */
#include "client/document/PrefsController.h"

#include "client/document/PreferencesView.h"
#include "client/document/PrefsDocument.h"
#include "core/store/DocPrefs.h"
#include "platform/Bundle.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace client;

namespace {

using platform::Value;
using storetest::StoreFixture;
using IndexSet = PrefsController::IndexSet;

// The document side: the store, the offered channels, the preferences, and a log of calls.
class FakePrefsDocument : public PrefsDocument {
public:
    FakePrefsDocument(store::ManagedObjectContext& context, std::vector<std::string>& calls)
        : context_(context), prefs_(context), calls_(calls) {}

    store::ManagedObjectContext& managedObjectContext() override { return context_; }
    std::vector<store::Channel*> prefsChannels() override { return channels; }
    store::DocPrefs& prefs() override { return prefs_; }
    void prefsAreClosing() override { calls_.push_back("doc.prefsAreClosing"); }

    // Kept in the order offered, not in row order, so a test sees whether the controller does the
    // sorting and filtering itself.
    std::vector<store::Channel*> channels;

private:
    store::ManagedObjectContext& context_;
    store::DocPrefs prefs_;
    std::vector<std::string>& calls_;
};

// The panel: behaves as the list does (it pushes its own row 0 when it fills) and runs a
// script as the user's actions inside the modal run.
class FakePreferencesView : public PreferencesView {
public:
    FakePreferencesView(PrefsController& owner, std::vector<std::string>& calls,
                        std::function<void(PrefsController&)> user)
        : owner_(owner), calls_(calls), user_(std::move(user)) {}

    void prepareContent() override {
        calls_.push_back("view.prepareContent");
        // Goes through setValue() with the key, as a binding would, and before runModal(). A
        // pending row must therefore be applied after this push, or row 0 would win.
        owner_.setValue(PrefsController::indexSetValue({0}), "channelSelectionIndices");
    }
    void channelSelectionChanged(const IndexSet& rows) override { shown = rows; }
    void runModal() override {
        calls_.push_back("view.runModal");
        // Taken before the script runs, so a test can tell the selection the user first sees from
        // the one left at the end.
        selectionAtStart = owner_.channelSelectionIndices();
        // Tests pass an empty function when the user does nothing but close; calling it unchecked
        // would throw std::bad_function_call.
        if (user_) {
            user_(owner_);
        }
        // closePrefs() calls back into closePanel(), which sets closed_. A script that closes the
        // panel itself is thus not followed by a second close, which would log the closing calls
        // twice.
        if (!closed_) {
            owner_.closePrefs();
        }
        // Still reads a member after closePrefs(), so the controller has to keep this view alive
        // until runModal() has returned.
        calls_.push_back("view.runModal returns");
    }
    void releaseControllers() override { calls_.push_back("view.releaseControllers"); }
    void closePanel() override {
        calls_.push_back("view.closePanel");
        closed_ = true;
    }

    // Static because the controller owns the view and no longer has a panel after the run, while
    // tests check these values afterwards. The fixture constructor resets both, so nothing leaks
    // from one test to the next.
    inline static IndexSet shown;
    inline static std::optional<IndexSet> selectionAtStart;

private:
    PrefsController& owner_;
    std::vector<std::string>& calls_;
    std::function<void(PrefsController&)> user_;
    bool closed_ = false;
};

class PrefsControllerTest : public StoreFixture {
protected:
    PrefsControllerTest() : doc(context, calls) {
        FakePreferencesView::shown.clear();
        FakePreferencesView::selectionAtStart.reset();
    }

    // Channels offered by the server, each with one visible topic; "Aardvark" sorts first but
    // its filter hides it.
    void offerChannels() {
        // The channels below are offered in an order that differs from their titles' order, so
        // correct rows can't come from insertion order.
        makeRecord("MFGR:HIDN");
        zeta = offer("ZETA", "Zeta");
        hidden = offer("HIDN", "Aardvark", storetest::kFailingFilter);
        demo = offer("DEMO", "Demo Channel");
        alpha = offer("ALFA", "Alpha");
    }

    store::Channel* offer(const std::string& mfgr, const std::string& title,
                          std::optional<std::string> filter = std::nullopt) {
        store::Channel* channel = makeChannel(mfgr, title, filter);
        makeTopic(channel, mfgr + "-news", std::nullopt, false);
        doc.channels.push_back(channel);
        return channel;
    }

    // The factory copies the script into every view it makes, so a second runPrefs() gets the full
    // script again. It also captures the fixture, which must outlive the controller.
    std::unique_ptr<PrefsController>
    controllerWithUser(std::function<void(PrefsController&)> user) {
        return std::make_unique<PrefsController>(doc, [this, user](PrefsController& owner) {
            calls.push_back("load Preferences");
            return std::make_unique<FakePreferencesView>(owner, calls, user);
        });
    }

    storetest::ScopedHeaderProvider headers;
    // Declared before doc, which is constructed with a reference to it and must be destroyed
    // first.
    std::vector<std::string> calls;
    FakePrefsDocument doc;
    // These four stay null until offerChannels() has run.
    store::Channel* zeta = nullptr;
    store::Channel* hidden = nullptr;
    store::Channel* demo = nullptr;
    store::Channel* alpha = nullptr;
};

// --- Initial manufacturer ------------------------------------------------------------------

TEST_F(PrefsControllerTest, PendingManufacturerRowIsAmongUnfilteredChannelsSortedByTitle) {
    offerChannels();
    // If the hidden "Aardvark" were counted, every visible channel would move down one and DEMO
    // would be row 2. As it is, DEMO is found whatever its case, while a hidden, unknown or absent
    // manufacturer falls back to row 0.
    struct Case {
        std::optional<std::string> mfgr;
        std::int32_t row;
    };
    // Rows: 0 Alpha, 1 Demo Channel, 2 Zeta; the hidden channel is not a row.
    const Case cases[] = {{"DEMO", 1}, {"demo", 1}, {"ZETA", 2},      {"ALFA", 0},
                          {"HIDN", 0}, {"NONE", 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mfgr.value_or("(none)"));
        // A new controller for each case keeps one pending manufacturer from affecting the next.
        // The empty factory is enough because no panel is run.
        PrefsController controller(doc, {});
        controller.setInitialMfgr(c.mfgr, false);
        EXPECT_EQ(controller.initialMfgrTableRow(), c.row);
    }
    const auto rows = PrefsController::arrangedChannels(doc.channels);
    EXPECT_EQ(rows, (std::vector<store::Channel*>{alpha, demo, zeta}));
}

TEST_F(PrefsControllerTest, PendingManufacturerIsSubscribedOnceAndOthersNever) {
    offerChannels();
    PrefsController controller(doc, {});
    controller.setInitialMfgr("DEMO", true);
    // Asking for the row is also what subscribes the pending channel. The request is then used up,
    // as the cleared flag below shows.
    EXPECT_EQ(controller.initialMfgrTableRow(), 1);
    EXPECT_EQ(demo->subscribed(), 1);
    EXPECT_FALSE(controller.autoSubscribeToMfgr());

    // The user unsubscribes; asking for the row again does not subscribe it a second time.
    demo->setSubscribed(false);
    EXPECT_EQ(controller.initialMfgrTableRow(), 1);
    EXPECT_EQ(demo->subscribed(), 0);
    // Checks the topics themselves, so the hidden channel is covered as well.
    for (store::Channel* other : {alpha, zeta, hidden}) {
        EXPECT_EQ(other->topics().front()->valueForKey("subscribed"), Value(false));
    }

    // Row 0 is only a fallback here. Alpha sits in that row but was not asked for, so it must not
    // be subscribed, and the request stays set because nothing matched.
    PrefsController unmatched(doc, {});
    unmatched.setInitialMfgr("NONE", true);
    EXPECT_EQ(unmatched.initialMfgrTableRow(), 0);
    EXPECT_EQ(alpha->subscribed(), 0);
    EXPECT_TRUE(unmatched.autoSubscribeToMfgr());
}

// --- Selection rules -----------------------------------------------------------------------

TEST_F(PrefsControllerTest, ListsRowZeroDoesNotOverrideThePendingRowUntilTheUserClicks) {
    offerChannels();
    // The script runs inside runModal(), after the pending row for DEMO, row 1, has been applied.
    auto controller = controllerWithUser([](PrefsController& owner) {
        // The list refills and pushes its row 0 again: the pending row stays.
        owner.setValue(PrefsController::indexSetValue({0}), "channelSelectionIndices");
        EXPECT_EQ(owner.channelSelectionIndices(), IndexSet{1});
        EXPECT_EQ(FakePreferencesView::shown, IndexSet{1});
        // Another row pushed by the list is taken.
        owner.setValue(PrefsController::indexSetValue({2}), "channelSelectionIndices");
        EXPECT_EQ(owner.channelSelectionIndices(), IndexSet{2});
        // The user clicks row 0: from now on row 0 is a selection like any other.
        EXPECT_TRUE(owner.shouldSelectRow(0));
        EXPECT_EQ(owner.initialMfgr(), std::nullopt);
        owner.setValue(PrefsController::indexSetValue({0}), "channelSelectionIndices");
        EXPECT_EQ(owner.channelSelectionIndices(), IndexSet{0});
    });
    controller->setInitialMfgr("DEMO", true);
    controller->runPrefs();

    // The list's own row 0 came first, then the pending row replaced it.
    EXPECT_EQ(FakePreferencesView::selectionAtStart, IndexSet{1});
    EXPECT_EQ(FakePreferencesView::shown, IndexSet{0});
    EXPECT_EQ(demo->subscribed(), 1);
}

TEST_F(PrefsControllerTest, WithoutPendingManufacturerRowZeroIsSelected) {
    offerChannels();
    auto controller = controllerWithUser({});
    controller->runPrefs();
    EXPECT_EQ(FakePreferencesView::selectionAtStart, IndexSet{0});
    // Selecting a row does not subscribe its channel; that takes a pending manufacturer with the
    // subscribe flag set.
    EXPECT_EQ(alpha->subscribed(), 0);
}

TEST_F(PrefsControllerTest, EmptySelectionNeverClearsAnExistingOne) {
    storetest::TraceCapture trace;
    PrefsController controller(doc, {});
    // The first selection may be empty (the list has no rows yet).
    controller.setValue(PrefsController::indexSetValue({}), "channelSelectionIndices");
    // An empty set is a selection that has been made, unlike std::nullopt, which means none was
    // ever set.
    EXPECT_EQ(controller.channelSelectionIndices(), IndexSet{});
    controller.setChannelSelectionIndices({2, 3});
    // The selection key matches without regard to case, so this reaches the same rule as the
    // direct setter on the next line.
    controller.setValue(PrefsController::indexSetValue({}), "CHANNELSELECTIONINDICES");
    controller.setChannelSelectionIndices({});
    EXPECT_EQ(controller.channelSelectionIndices(), (IndexSet{2, 3}));
    // One line for each of the two refused attempts. The first empty selection was accepted and
    // logged nothing.
    EXPECT_EQ(trace.linesStartingWith("Ignored empty selection------").size(), 2U);
    // Rows that are not row numbers are dropped; what is left is the selection.
    controller.setValue(Value(platform::Array{Value(-1), Value("4"), Value(5)}),
                        "channelSelectionIndices");
    // -1 is dropped as negative and "4" because it is a string, which leaves 5. Had nothing been
    // left, the empty-selection rule would apply.
    EXPECT_EQ(controller.channelSelectionIndices(), IndexSet{5});
}

TEST_F(PrefsControllerTest, OtherKeysAreKeptForTheBindings) {
    PrefsController controller(doc, {});
    controller.setValue(Value("Weekly"), "CheckFrequency");
    EXPECT_EQ(controller.valueForUndefinedKey("CheckFrequency"), Value("Weekly"));
    // Unlike the selection key, stored keys are compared with case, so a different spelling finds
    // nothing and yields null.
    EXPECT_TRUE(controller.valueForUndefinedKey("checkfrequency").isNull());
    EXPECT_EQ(controller.channelSelectionIndices(), std::nullopt);
}

// --- Running and closing -------------------------------------------------------------------

TEST_F(PrefsControllerTest, RunLoadsThePanelAndClosingTellsTheDocumentBeforeTheRunEnds) {
    offerChannels();
    auto controller = controllerWithUser({});
    controller->runPrefs();
    // The last four entries are nested: closePrefs() runs inside the modal run, releases the
    // controllers, tells the document, and only then closes the panel.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"load Preferences", "view.prepareContent", "view.runModal",
                                        "view.releaseControllers", "doc.prefsAreClosing",
                                        "view.closePanel", "view.runModal returns"}));
    EXPECT_EQ(controller->panel(), nullptr);

    // A second showing loads a new panel.
    calls.clear();
    // The log was cleared first, so its front entry can only come from this second run.
    controller->runPrefs();
    EXPECT_EQ(calls.front(), "load Preferences");
}

TEST_F(PrefsControllerTest, APanelThatCannotBeMadeRunsNothing) {
    PrefsController noFactory(doc, {});
    noFactory.runPrefs();
    // Covers a factory that exists but yields no panel, as opposed to the empty factory above.
    PrefsController nullPanel(doc, [](PrefsController&) { return nullptr; });
    nullPanel.runPrefs();
    nullPanel.closePrefs();
    // The single entry comes from closePrefs(), which tells the document even when there is no
    // panel. Neither runPrefs() call reached it.
    EXPECT_EQ(calls, std::vector<std::string>{"doc.prefsAreClosing"});
}

TEST_F(PrefsControllerTest, InitializeRegistersTheUserDefaults) {
    platform::testing::TempDir home;
    // Replaces the process-wide defaults with one built from a file path and an argument list: the
    // program name, then a key with a leading dash and its value.
    platform::UserDefaults::standard() =
        platform::UserDefaults(home / "prefs.plist", {"vantle", "-CheckFrequency", "604800"});
    PrefsController::initialize();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("PlaySoundOnMsg"), "NO");
    // A value given on the command line still wins over the registered one.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("CheckFrequency"), "604800");
    // No file and no arguments this time, so only the registered value can answer. initialize() is
    // called again because the defaults object is new.
    platform::UserDefaults::standard() = platform::UserDefaults(std::nullopt, {"vantle"});
    PrefsController::initialize();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("CheckFrequency"), "86400");
    // The checks above are non-fatal, so this reset is reached even when one fails and later tests
    // don't see these defaults.
    platform::UserDefaults::standard() = platform::UserDefaults();
}

// --- What the panel's controls edit --------------------------------------------------------

TEST_F(PrefsControllerTest, ChannelCheckBoxIsTriStateAndAClickSetsEveryVisibleTopic) {
    makeRecord("MFGR:DEMO");
    store::Channel* channel = makeChannel("DEMO");
    store::Topic* a = makeTopic(channel, "a", std::nullopt, false);
    store::Topic* b = makeTopic(channel, "b", std::nullopt, false);
    // Stays unsubscribed throughout. It must neither keep the check box from reaching 1 nor be
    // changed by a click.
    store::Topic* hiddenTopic = makeTopic(channel, "c", storetest::kFailingFilter, false);

    EXPECT_EQ(PrefsController::channelSubscriptionState(*channel), 0);
    a->setValueForKey(Value(true), "subscribed");
    // With a on and b off the state is mixed, -1; 0 means no visible topic is subscribed and 1
    // means all are.
    EXPECT_EQ(PrefsController::channelSubscriptionState(*channel), -1);

    struct Step {
        const char* name;
        int before;
        int after;
    };
    // Each step starts from the state the previous one left, so the order matters. A mixed box
    // counts as not fully on, and the click turns everything on.
    const Step steps[] = {
        {"mixed turns on", -1, 1}, {"on turns off", 1, 0}, {"off turns on", 0, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Fatal on purpose: with a wrong starting state, the result of the click would say
        // nothing.
        ASSERT_EQ(PrefsController::channelSubscriptionState(*channel), step.before);
        PrefsController::channelSubscriptionClicked(*channel);
        EXPECT_EQ(PrefsController::channelSubscriptionState(*channel), step.after);
        EXPECT_EQ(a->valueForKey("subscribed"), b->valueForKey("subscribed"));
        EXPECT_EQ(hiddenTopic->valueForKey("subscribed"), Value(false));
    }
}

TEST_F(PrefsControllerTest, FrequencyPopUpShowsAndSetsTableWordsOnly) {
    PrefsController::initialize();
    store::Topic* topic = makeTopic(makeChannel("DEMO"), "news");
    EXPECT_EQ(PrefsController::frequencyWord(*topic), std::nullopt);
    topic->setValueForKey(Value(3600), "frequency");
    // 3600 is a valid number to store but has no word in the table, so the pop-up has nothing to
    // show.
    EXPECT_EQ(PrefsController::frequencyWord(*topic), std::nullopt);

    // The word is matched without regard to case and stored as its number, 2592000. Reading it
    // back gives the table's own spelling, "Monthly".
    EXPECT_TRUE(PrefsController::setFrequencyWord(*topic, "monthly"));
    EXPECT_EQ(topic->valueForKey("frequency").integerValue(), 2592000);
    EXPECT_EQ(PrefsController::frequencyWord(*topic), "Monthly");

    // An unknown word is refused and the stored frequency is left as it was.
    EXPECT_FALSE(PrefsController::setFrequencyWord(*topic, "Hourly"));
    EXPECT_EQ(topic->valueForKey("frequency").integerValue(), 2592000);
    EXPECT_TRUE(PrefsController::setFrequencyWord(*topic, "Never"));
    EXPECT_EQ(PrefsController::frequencyWord(*topic), "Never");
}

TEST_F(PrefsControllerTest, SoundOptionIsTheDocumentPreference) {
    PrefsController controller(doc, {});
    EXPECT_FALSE(controller.soundOnNewMessage());
    controller.setSoundOnNewMessage(true);
    // Read from the document's preferences rather than the controller, which shows that the setter
    // writes through.
    EXPECT_EQ(doc.prefs().valueForKey("soundOnNewMessage"), Value(true));
    EXPECT_TRUE(controller.soundOnNewMessage());
    controller.setSoundOnNewMessage(false);
    EXPECT_FALSE(controller.soundOnNewMessage());
}

// --- About page ----------------------------------------------------------------------------

TEST(PrefsControllerAbout, UrlEscapesThePathAndAMissingPageIsLogged) {
    platform::testing::TempDir root;
    // The names hold a space, '#', '?' and a non-ASCII letter. Left unescaped in a URL, '#' would
    // start a fragment and '?' a query, cutting the path short.
    const auto bundle = root / "My Apps#1" / "Vänt?le.app";
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    std::vector<std::string> lines;
    platform::Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
    // Saved because the main bundle is shared by the whole process and is restored at the end.
    const std::filesystem::path previousBundle = platform::Bundle::main().bundlePath();
    platform::Bundle::setMainBundlePath(bundle);

    EXPECT_EQ(PrefsController::aboutURL(), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{"**** Error - Missing about.rtf in PrefsController"});

    platform::testing::writeText(bundle / "Contents" / "Resources" / "about.html", "<p>about</p>");
    // The space becomes %20, '#' %23 and '?' %3F, while "ä" is two bytes in UTF-8 and gives
    // %C3%A4. Slashes stay as separators. The page is found now although the earlier call failed,
    // so a miss is not remembered.
    EXPECT_EQ(PrefsController::aboutURL(),
              "file://" + root.path().string() +
                  "/My%20Apps%231/V%C3%A4nt%3Fle.app/Contents/Resources/about.html");

    // The sink holds a reference to the local lines, so it has to be removed before this test
    // returns.
    platform::Log::setSink({});
    platform::Bundle::setMainBundlePath(previousBundle);
}

} // namespace
