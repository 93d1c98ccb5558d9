/*
 * Runs whole documents against an in-memory server, a recording window and an event loop whose
 * clock moves only when a test advances it. The fixture serves channels and builds a document;
 * licensingPreFlight then either stops at the welcome panel or goes on to fetch, open a first
 * message and start timers. Tests click rows, answer panels or advance the clock, then compare the
 * document, the window record and the call log. The application delegate and the first-load flag
 * belong to the process, not to a document, so the fixture sets them up before each test.
 */
#include "client/document/MyDocument.h"

#include "client/app/AppController.h"
#include "client/document/DocumentApplication.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "tests/client/document/FakeChannelCaller.h"
#include "tests/client/document/FakeMessageWindowView.h"
#include "tests/support/FixedClientFacts.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace client;

using channelservice::ChannelServerEndpoints;

using namespace filter;

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using channelservice::testing::FixedFacts;
using channelservice::testing::FixedHeaders;

// Keeps the badge counts in the order they were sent, so tests can read the latest with back(),
// and counts the requests to schedule.
class RecordingApplication : public DocumentApplication {
public:
    void selfSchedule() override { ++scheduled; }
    void setIconCount(std::int32_t count) override { counts.push_back(count); }
    int scheduled = 0;
    std::vector<std::int32_t> counts;
};

// One opening of the preferences, with the loop's time in seconds at that moment, which lets a
// test check the delay exactly.
struct PrefsRun {
    double at;
    std::optional<std::string> mfgr;
    bool subscribe;
};

// The fixed keys are written after extra and so win over the same keys in it. An autosub of 1 gets
// the topic subscribed without the user doing anything; with 0 it stays unselected, which the
// tests of the automatic preferences rely on.
Value topic(const std::string& name, const std::string& title, int autosub, Dictionary extra = {}) {
    extra.insert_or_assign("topic", Value(name));
    extra.insert_or_assign("topic_title", Value(title));
    extra.insert_or_assign("frequency", Value(86400));
    extra.insert_or_assign("topic_autosub", Value(autosub));
    return Value(std::move(extra));
}

Value channel(const std::string& mfgr, const std::string& title, Array topics,
              Dictionary extra = {}) {
    extra.insert_or_assign("mfgr", Value(mfgr));
    extra.insert_or_assign("channel_title", Value(title));
    extra.insert_or_assign("topics", Value(std::move(topics)));
    return Value(std::move(extra));
}

// Id, offer and URL are all derived from the title, so titles have to be unique within a test.
// "A1" gives the id "id-A1" and a URL ending in "/A1", by which a test can tell which message was
// loaded.
Value offer(const std::string& topicName, const std::string& title) {
    return Value(Dictionary{{"id", Value("id-" + title)},
                            {"name", Value(topicName)},
                            {"title", Value(title)},
                            {"offer", Value(title)},
                            {"url", Value("http://127.0.0.1/" + title)}});
}

// Null becomes an empty string, so a missing message shows up as a failed comparison and not as a
// crash.
std::string offerOf(const store::Message* message) {
    return message != nullptr ? message->valueForKey("offer").stringValue() : std::string();
}

// Documents made one after another share the store path, the server and the clock, so a test can
// play several runs of the program. makeDocument replaces doc_, which ends the life of references,
// messages and views taken from the document before.
class MyDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationDelegate(&headers_);
        // The flag is static and outlives the document of the test before; left as it was, the
        // result would depend on the order of the tests.
        MyDocument::resetFirstAutoLoad();
        serveStandard(1);
    }
    void TearDown() override {
        // The document goes first, while the delegate it may use is still set. The delegate is
        // then cleared because it points at a member of this fixture, which is about to be
        // destroyed.
        doc_.reset();
        setApplicationDelegate(nullptr);
    }

    // Column 0: ACME (promo: C1), DEMO (news: A1, A2; tips: B1); channels sort by title.
    void serveStandard(int autosub) {
        caller_->channels =
            Array{channel("DEMO", "Channel DEMO",
                          Array{topic("news", "News", autosub), topic("tips", "Tips", autosub)}),
                  channel("ACME", "Channel ACME", Array{topic("promo", "Promotions", autosub)})};
        // News is served as A2 before A1, and DEMO before ACME above, so the rows that tests
        // expect can only come from sorting.
        caller_->offers = {{{"DEMO", "news"}, Array{offer("news", "A2"), offer("news", "A1")}},
                           {{"DEMO", "tips"}, Array{offer("tips", "B1")}},
                           {{"ACME", "promo"}, Array{offer("promo", "C1")}}};
    }

    MyDocument& makeDocument(std::vector<std::string> arguments = {"vantle"}) {
        doc_ = newDocument(std::move(arguments));
        doc_->setApplication(&app_);
        doc_->setFileURL(storePath());
        return *doc_;
    }

    std::unique_ptr<MyDocument> newDocument(std::vector<std::string> arguments) {
        DocumentServices services{
            platform::ProcessInfo(std::move(arguments)), caller_, std::make_shared<FixedFacts>(),
            ChannelServerEndpoints{"http://127.0.0.1:9/live", "http://127.0.0.1:9/test"}};
        services.eventLoop = loop_;
        services.downloadSource = downloadSource_;
        // The blank and the "#" in the name are deliberate: they show that the page's URL is
        // escaped.
        services.welcomePage = dir_ / "Welcome page #1.html";
        // The document asks for its window through this function and owns what it gets. A null
        // answer plays a program without a window.
        services.makeWindow = [this](MyDocument& document) -> std::unique_ptr<MessageWindowView> {
            if (!withWindow_) {
                return nullptr;
            }
            auto view = std::make_unique<FakeMessageWindowView>(document);
            // Reads the user id at the moment the panel appears, because a check made after the
            // pre-flight could not tell which of the two came first.
            view->onWelcomeShown = [this, &document] {
                usidAtWelcome_ = document.prefs().valueForKey("usid");
            };
            // Borrowed from the document, and dangling once that document is gone.
            view_ = view.get();
            return view;
        };
        services.runPrefs = [this](MyDocument&, const std::optional<std::string>& mfgr,
                                   bool subscribe) {
            prefsRuns_.push_back({loop_->now(), mfgr, subscribe});
            if (duringPrefs_) {
                // Lets a test act while the preferences are still open, before the document gets
                // the answer below.
                duringPrefs_();
            }
            // True says that the preferences have already closed on return; false says they stay
            // open until prefsAreClosing is called.
            return prefsModal_;
        };
        services.processRegRecs = [this](MyDocument&) { ++regRecRuns_; };
        // Cleared before the constructor runs, so that view_ cannot still point at the window of
        // the document before. It stays null until makeWindow is called, and for good when
        // withWindow_ is false.
        view_ = nullptr;
        return std::make_unique<MyDocument>(std::move(services));
    }

    // A document of a user who accepted the terms in an earlier run, past its pre-flight.
    MyDocument& startAccepted(std::vector<std::string> arguments = {"vantle"}) {
        makeDocument(std::move(arguments));
        // Has to be stored before the pre-flight, which reads it to decide between the welcome
        // panel and a normal start.
        doc_->prefs().setValueForKey(Value("1"), "have_accepted_license");
        doc_->licensingPreFlight();
        return *doc_;
    }

    // A run that synchronises with what is served now and saves the store, then the next run
    // (the channel list is fetched once per run) over that store with another list.
    void nextRunServes(Array channels) {
        // The first document fetches its channels but needs no window, since it serves just to
        // leave a store behind.
        makeDocument().channelMgr().setupChannels();
        // Saving and reading answer with an error, so false means success here. A failure leaves
        // this helper but not the test that called it.
        ASSERT_FALSE(doc_->saveToURL(storePath()));
        // Swapped after the save, so the stored list and the served one differ by exactly what the
        // test wants to be new.
        caller_->channels = std::move(channels);
        makeDocument();
        // Reading has to come before the channels are set up: without the stored list to compare
        // with, everything served would count as new.
        ASSERT_FALSE(doc_->readFromURL(storePath()));
        doc_->channelMgr().setupChannels();
        doc_->makeWindowControllers();
        // Clears the changes made by starting up, so that a later edited mark comes from the step
        // under test.
        doc_->clearChangeCount();
    }

    // Selects the rows and then sends the action, as a user's click does; selectPath alone opens
    // nothing.
    void click(const std::vector<int>& path) {
        view_->selectPath(path);
        view_->sendBrowserAction();
    }
    std::string current() const { return offerOf(doc_->currentMessage()); }
    std::filesystem::path storePath() const { return dir_ / "vantle.xml"; }

    // Declared first and so destroyed last: the folder outlives the members below that may still
    // use files in it.
    platform::testing::TempDir dir_;
    FixedHeaders headers_;
    std::shared_ptr<platform::ManualEventLoop> loop_ =
        std::make_shared<platform::ManualEventLoop>();
    std::shared_ptr<FakeChannelCaller> caller_ = std::make_shared<FakeChannelCaller>();
    // The manufacturer this copy of the program was downloaded from, or empty if there is none. It
    // is passed on by newDocument, so a change counts from the next document.
    std::optional<std::string> downloadSource_ = "DEMO";
    RecordingApplication app_;
    std::unique_ptr<MyDocument> doc_;
    FakeMessageWindowView* view_ = nullptr;
    Value usidAtWelcome_;
    std::vector<PrefsRun> prefsRuns_;
    bool prefsModal_ = true;
    std::function<void()> duringPrefs_;
    int regRecRuns_ = 0;
    bool withWindow_ = true;
};

// --- terms of use ---

TEST_F(MyDocumentTest, FirstRunMakesTheUserIdThenShowsOnlyTheWelcomePanel) {
    makeDocument().licensingPreFlight();

    ASSERT_NE(view_, nullptr);
    EXPECT_TRUE(view_->welcomeShowing);
    // Checks the type before the next line reads through the pointer, which is null if the value
    // is no string.
    ASSERT_TRUE(usidAtWelcome_.asString());
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters.
    EXPECT_EQ(usidAtWelcome_.asString()->size(), 36u) << "the id exists before the panel shows";
    EXPECT_EQ(view_->welcomePage, "file://" + dir_.path().string() + "/Welcome%20page%20%231.html");
    EXPECT_TRUE(doc_->initialRun());
    EXPECT_FALSE(view_->visible) << "the message window waits for the answer";
    EXPECT_TRUE(caller_->calls.empty()) << "nothing is sent before the terms are accepted";
    EXPECT_EQ(regRecRuns_, 0);

    EXPECT_EQ(doc_->windowValue(WindowValue::LicenseIsVisible), Value(false));
    view_->welcome.showTerms();
    EXPECT_EQ(doc_->windowValue(WindowValue::LicenseIsVisible), Value(true));
    view_->welcome.hideTerms();
    EXPECT_EQ(doc_->windowValue(WindowValue::LicenseIsVisible), Value(false));
}

TEST_F(MyDocumentTest, RefusalEndsTheProgramWithNoRegistrationAndNoSave) {
    makeDocument().licensingPreFlight();
    view_->welcome.refuse();

    const Value stored = doc_->prefs().valueForKey("have_accepted_license");
    // A refusal is stored as 0 and not left out. The null check keeps a missing value from passing
    // for a stored zero.
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.integerValue(), 0);
    EXPECT_EQ(view_->terminateCount, 1);
    EXPECT_FALSE(view_->welcomeShowing);
    EXPECT_TRUE(caller_->calls.empty());
    EXPECT_TRUE(doc_->prefs().valueForKey("orig_mfgr").isNull());

    // A stray second answer changes nothing.
    view_->welcome.accept();
    EXPECT_EQ(doc_->prefs().valueForKey("have_accepted_license").integerValue(), 0);
    EXPECT_TRUE(caller_->callsOf("registerNewClient").empty());

    // Ten seconds go past both start-up delays, 3 seconds for the preferences and 4 for the
    // notice, so a timer started by mistake would have fired.
    loop_->advance(10.0);
    EXPECT_TRUE(prefsRuns_.empty());
    EXPECT_TRUE(view_->alerts.empty());

    EXPECT_TRUE(doc_->canCloseDocument());
    // The refusal is kept in memory only. No file is written, so the next start is a first run
    // again.
    EXPECT_FALSE(std::filesystem::exists(storePath()));
    EXPECT_EQ(app_.scheduled, 0);
    EXPECT_FALSE(doc_->isDocumentEdited());
}

TEST_F(MyDocumentTest, AcceptanceRegistersAndOpensPreferencesOnTheSourceThreeSecondsLater) {
    // With autosub at 0 no topic ends up selected, which is the condition for the preferences to
    // open by themselves.
    serveStandard(0);
    makeDocument().licensingPreFlight();
    // Read before the answer, to show that the registration sends the id made earlier and not a
    // fresh one.
    const std::string usid = doc_->userUuid();
    view_->welcome.accept();

    const auto registrations = caller_->callsOf("registerNewClient");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].parameters, (Array{Value(usid), Value("DEMO")}));
    EXPECT_EQ(doc_->prefs().valueForKey("have_accepted_license").integerValue(), 1);
    EXPECT_EQ(doc_->prefs().valueForKey("orig_mfgr"), Value("DEMO"));
    EXPECT_FALSE(doc_->originalDownloadMfgr()) << "set by the next run's pre-flight";
    EXPECT_TRUE(view_->visible);
    EXPECT_FALSE(view_->welcomeShowing);
    EXPECT_EQ(regRecRuns_, 1);

    loop_->advance(2.9);
    // At 2.9 seconds nothing may have happened yet; the next 0.1 brings the clock to the exact
    // moment.
    EXPECT_TRUE(prefsRuns_.empty());
    loop_->advance(0.1);
    ASSERT_EQ(prefsRuns_.size(), 1u);
    EXPECT_DOUBLE_EQ(prefsRuns_[0].at, 3.0);
    EXPECT_EQ(prefsRuns_[0].mfgr, "DEMO");
    EXPECT_TRUE(prefsRuns_[0].subscribe);
    EXPECT_EQ(view_->beepCount, 1) << "the preferences closed with still no topic selected";

    // The run in which the terms were accepted shows no new-channel notice and keeps the list.
    loop_->advance(1.0);
    // The clock now stands at 4 seconds, when a run with terms accepted earlier would show its
    // notice. Here the list is kept, so the new channels are not lost.
    EXPECT_TRUE(view_->alerts.empty());
    EXPECT_FALSE(doc_->channelMgr().newChannelsAndTopics().empty());
}

TEST_F(MyDocumentTest, AutomaticPreferencesOnlyWhenNoTopicIsSelected) {
    // The third row has no download source: the preferences still open, but without a manufacturer
    // and without asking to subscribe.
    struct Case {
        int autosub;
        std::optional<std::string> source;
        std::size_t runs;
    } cases[] = {{1, "DEMO", 0}, {0, "DEMO", 1}, {0, std::nullopt, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autosub);
        // The fixture is shared by the rows of the table, so the log has to be emptied. The
        // document is new in each round and starts with an empty store, which brings the welcome
        // panel back.
        prefsRuns_.clear();
        serveStandard(c.autosub);
        downloadSource_ = c.source;
        makeDocument().licensingPreFlight();
        view_->welcome.accept();
        loop_->advance(5.0);
        ASSERT_EQ(prefsRuns_.size(), c.runs);
        if (c.runs == 1) {
            EXPECT_EQ(prefsRuns_[0].mfgr, c.source);
            EXPECT_EQ(prefsRuns_[0].subscribe, c.source.has_value());
        }
    }
}

TEST_F(MyDocumentTest, AcceptedBeforeStartsWithTheFirstMessageAndTheNotice) {
    // Without a stored "orig_mfgr" the document falls back to "HALV"; a stored code is taken as it
    // is. The downloadSource_ of the fixture, DEMO, plays no part in either result.
    struct Case {
        std::optional<std::string> origMfgr;
        std::string expected;
    } cases[] = {{std::nullopt, "HALV"}, {"ACME", "ACME"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        makeDocument();
        regRecRuns_ = 0;
        doc_->prefs().setValueForKey(Value("1"), "have_accepted_license");
        if (c.origMfgr) {
            doc_->prefs().setValueForKey(Value(*c.origMfgr), "orig_mfgr");
        }
        doc_->licensingPreFlight();

        EXPECT_EQ(doc_->originalDownloadMfgr(), c.expected);
        EXPECT_FALSE(view_->welcomeShowing);
        EXPECT_TRUE(view_->visible);
        EXPECT_EQ(regRecRuns_, 1);
        // ACME sorts before DEMO and has one topic with one offer, so the first message is C1 at
        // rows {0, 0, 0}.
        EXPECT_EQ(current(), "C1");
        EXPECT_EQ(view_->selectedPath(), (std::vector<int>{0, 0, 0}));
        // Opening a message by itself marks it as read, which the unread count depends on.
        EXPECT_FALSE(doc_->currentMessage()->isUnviewed());
        EXPECT_EQ(view_->loadedURLs.back(), "http://127.0.0.1/C1");
        EXPECT_TRUE(caller_->callsOf("registerNewClient").empty());

        // Both channels are new to this store; the notice follows after 4 seconds.
        loop_->advance(3.9);
        EXPECT_TRUE(view_->alerts.empty());
        loop_->advance(0.1);
        ASSERT_EQ(view_->alerts.size(), 1u);
        EXPECT_NE(view_->alerts[0].message.find("The Channel ACME Channel\n"), std::string::npos);
        EXPECT_TRUE(doc_->channelMgr().newChannelsAndTopics().empty());
    }
}

// --- the new-channel notice ---

TEST_F(MyDocumentTest, NoticeListsANewChannelAndANewTopicLiterally) {
    // The store left behind knows DEMO with one topic; the next run adds the channel ACME and the
    // topic Bulletins.
    caller_->channels = Array{channel("DEMO", "Channel DEMO", Array{topic("news", "News", 1)})};
    // A title that looks like a format is shown as it stands.
    nextRunServes(
        Array{channel("ACME", "A %s%@%n", Array{topic("promo", "Promotions", 1)}),
              channel("DEMO", "Channel DEMO",
                      Array{topic("news", "News", 1), topic("bulletins", "Bulletins", 1)})});

    doc_->checkForNewChannelsOrTopics();

    ASSERT_EQ(view_->alerts.size(), 1u);
    EXPECT_EQ(view_->alerts[0].title, "New Channels and Topics");
    EXPECT_EQ(view_->alerts[0].button, "OK");
    // ACME's own topic gets no line. A channel that is new is announced once, and a new topic is
    // named, together with its channel, when the channel was known before.
    EXPECT_EQ(view_->alerts[0].message,
              "The following new Channels or Topics have become available, you may review them "
              "in your Prefs.\n\n"
              "The A %s%@%n Channel\n"
              "The Bulletins Topic in the Channel DEMO Channel\n");
    EXPECT_TRUE(doc_->channelMgr().newChannelsAndTopics().empty());
    // Emptying the list changes the store, so the document has to count as edited or the next run
    // would find the same items again.
    EXPECT_TRUE(doc_->isDocumentEdited());
}

TEST_F(MyDocumentTest, NoticeSkipsHiddenItemsAndClearsTheListAnyway) {
    caller_->channels = Array{channel("DEMO", "Channel DEMO", Array{topic("news", "News", 1)})};
    // No records: a filter of three or more characters hides its channel or topic.
    nextRunServes(Array{
        channel("HIDE", "Hidden", Array{topic("x", "X", 1)}, {{"channel_filter", Value("1=1")}}),
        channel("DEMO", "Channel DEMO",
                Array{topic("news", "News", 1),
                      topic("secret", "Secret", 1, {{"topic_filter", Value("1=1")}})})});
    // Hidden items do enter the list: the channel Hidden and the topic Secret make two. The topic
    // inside the hidden channel is not counted separately.
    ASSERT_EQ(doc_->channelMgr().newChannelsAndTopics().size(), 2u);

    doc_->checkForNewChannelsOrTopics();

    EXPECT_TRUE(view_->alerts.empty());
    EXPECT_TRUE(doc_->channelMgr().newChannelsAndTopics().empty());
    EXPECT_TRUE(doc_->isDocumentEdited());
}

// --- navigation ---

TEST_F(MyDocumentTest, NavigationAtTheEdges) {
    enum Move { Next, Previous };
    // Paths give the rows of channel, topic and message. Row 0 is ACME with C1; row 1 is DEMO,
    // where {1, 0, 0} is A1, {1, 0, 1} is A2 and {1, 1, 0} is B1.
    struct Case {
        const char* what;
        std::vector<int> from;
        Move move;
        std::string message;
        std::vector<int> path;
        bool loads;
    } cases[] = {
        {"next within a topic", {1, 0, 0}, Next, "A2", {1, 0, 1}, true},
        {"next at a topic's last message: the next topic", {1, 0, 1}, Next, "B1", {1, 1, 0}, true},
        {"next at a channel's last message: the next channel",
         {0, 0, 0},
         Next,
         "A1",
         {1, 0, 0},
         true},
        {"next at the very last message does nothing", {1, 1, 0}, Next, "B1", {1, 1, 0}, false},
        {"previous at the very first message does nothing",
         {0, 0, 0},
         Previous,
         "C1",
         {0, 0, 0},
         false},
        {"previous at a topic's first message: the topic before's last",
         {1, 1, 0},
         Previous,
         "A2",
         {1, 0, 1},
         true},
        {"previous at a channel's first message: the channel before's last",
         {1, 0, 0},
         Previous,
         "C1",
         {0, 0, 0},
         true},
    };
    // One document serves the whole table. Messages read in one round keep their rows in the next,
    // so the paths stay valid throughout.
    startAccepted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.from);
        // Taken after the click, which loads a page itself; what comes on top is the work of the
        // move.
        const std::size_t loadsBefore = view_->loadedURLs.size();
        if (c.move == Next) {
            doc_->nextMessage();
        } else {
            doc_->previousMessage();
        }
        EXPECT_EQ(current(), c.message);
        EXPECT_EQ(view_->selectedPath(), c.path);
        EXPECT_EQ(view_->loadedURLs.size() > loadsBefore, c.loads);
        // Holds for the moves that do nothing as well, because the click has already loaded the
        // message that stays current.
        EXPECT_EQ(view_->loadedURLs.back(), "http://127.0.0.1/" + c.message);
    }
}

TEST_F(MyDocumentTest, BackAndForwardStates) {
    // C1 is the first message of all and B1 the last, so each lacks one direction; A2 lies between
    // them and has both.
    struct Case {
        std::vector<int> path;
        bool back;
        bool forward;
    } cases[] = {
        {{0, 0, 0}, false, true},
        {{1, 0, 1}, true, true},
        {{1, 1, 0}, true, false},
        // Outside the message column neither is possible, rows to come or not.
        {{0}, false, false},
        {{1, 0}, false, false},
    };
    startAccepted();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        // Without the action no page is opened, so both answers have to come from the selected
        // rows.
        view_->selectPath(c.path);
        EXPECT_EQ(doc_->canGoBack(), c.back);
        EXPECT_EQ(doc_->canGoForward(), c.forward);
        doc_->updateButtons();
        EXPECT_EQ(doc_->windowValue(WindowValue::CanGoBack), Value(c.back));
        EXPECT_EQ(doc_->windowValue(WindowValue::CanGoForward), Value(c.forward));
        // Selecting rows opens and deletes nothing, so deleting stays possible even where just a
        // channel is selected.
        EXPECT_EQ(doc_->windowValue(WindowValue::CanDelete), Value(true));
    }
}

TEST_F(MyDocumentTest, ChoosingAChannelDescendsToItsFirstMessage) {
    startAccepted();
    // With no message row selected, the action takes the branch that calls firstPossibleMessage,
    // and the document finds its way down.
    view_->selectPath({1});
    const std::size_t loadsBefore = view_->loadedURLs.size();
    view_->sendBrowserAction();
    EXPECT_EQ(current(), "A1");
    EXPECT_EQ(view_->selectedPath(), (std::vector<int>{1, 0, 0}));
    // The walk down chooses the first message once: one page load.
    EXPECT_EQ(view_->loadedURLs.size(), loadsBefore + 1);
    EXPECT_EQ(doc_->windowValue(WindowValue::ChannelTitle), Value("Channel DEMO"));
    EXPECT_EQ(doc_->windowValue(WindowValue::TopicTitle), Value("News"));
    EXPECT_EQ(doc_->windowValue(WindowValue::OfferTitle), Value("A1"));
}

// --- page status and titles ---

TEST_F(MyDocumentTest, ResourceStatusCountsRequestedFinishedAndFailed) {
    // Failed resources are taken off the total: 10 requested with 2 failed leaves 8. The error
    // part is left out when nothing failed, and when the single request fails, the total drops to
    // 0.
    struct Case {
        int requested;
        int finished;
        int failed;
        const char* status;
    } cases[] = {{10, 5, 2, "Loaded 5 of 8, 2 resource errors"},
                 {10, 5, 0, "Loaded 5 of 10"},
                 {3, 3, 0, "Loaded 3 of 3"},
                 {1, 0, 1, "Loaded 0 of 0, 1 resource errors"}};
    makeDocument().makeWindowControllers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A new page starts its counts again.
        doc_->provisionalLoadStarted("http://127.0.0.1/page");
        // Identifiers count up from 0 on each page. If the start of a page did not reset them, the
        // second row would begin at 10.
        for (int i = 0; i < c.requested; ++i) {
            EXPECT_EQ(doc_->resourceIdentifierRequested(), i);
            doc_->resourceRequestWillBeSent();
        }
        for (int i = 0; i < c.finished; ++i) {
            doc_->resourceFinished();
        }
        for (int i = 0; i < c.failed; ++i) {
            doc_->resourceFailed();
        }
        EXPECT_EQ(doc_->resourceStatus(), c.status);
        EXPECT_EQ(view_->resourceStatus, c.status);
    }
}

TEST_F(MyDocumentTest, FrameStatusFollowsTheMainFrame) {
    makeDocument().makeWindowControllers();
    doc_->provisionalLoadStarted("http://127.0.0.1/page");
    EXPECT_EQ(view_->frameStatus, "Loading...");
    EXPECT_EQ(view_->urlText, "http://127.0.0.1/page");
    doc_->provisionalLoadFailed("Could not connect to the server.");
    EXPECT_EQ(view_->frameStatus, "Could not connect to the server.");

    // Set by hand because the fake view plays no history. When the load finishes, the document has
    // to ask the view and pass both answers on to the buttons.
    view_->historyBack = true;
    doc_->provisionalLoadStarted("http://127.0.0.1/other");
    doc_->loadFinished();
    EXPECT_EQ(view_->frameStatus, std::nullopt);
    EXPECT_EQ(view_->historyButtons, std::make_pair(true, false));
}

TEST_F(MyDocumentTest, WindowTitleIsTheChannelUntilTheFirstResourceThenItsMessages) {
    makeDocument().makeWindowControllers();
    doc_->updateWindow();
    EXPECT_EQ(view_->title, "Vantle");

    doc_->prefs().setValueForKey(Value("1"), "have_accepted_license");
    doc_->licensingPreFlight();
    EXPECT_EQ(view_->title, "Channel ACME");
    doc_->provisionalLoadStarted("http://127.0.0.1/C1");
    EXPECT_EQ(view_->title, "Channel ACME") << "the frame status leaves the title";
    doc_->resourceIdentifierRequested();
    doc_->resourceRequestWillBeSent();
    // The suffix comes with the first resource status; the frame status set above did not add it.
    EXPECT_EQ(view_->title, "Channel ACME Messages");
    doc_->loadFinished();
    EXPECT_EQ(view_->title, "Channel ACME Messages") << "the resource status is never cleared";

    // Opening a message in another channel does not renew the title by itself. ACME stays until
    // the next resource event, which then reads the new channel.
    click({1, 0, 0});
    EXPECT_EQ(view_->title, "Channel ACME Messages");
    doc_->resourceFinished();
    EXPECT_EQ(view_->title, "Channel DEMO Messages");
}

TEST_F(MyDocumentTest, ResourceTitleWithoutAChannelNamesTheProgram) {
    makeDocument().makeWindowControllers();
    doc_->resourceFinished();
    EXPECT_EQ(view_->title, "Vantle Messages");
}

// --- delete and read status ---

TEST_F(MyDocumentTest, DeletingTheOnlyMessageLeavesNothingToShow) {
    // Replaced before the document starts, since the list is fetched once per run.
    caller_->channels = Array{channel("ACME", "Channel ACME", Array{topic("promo", "P", 1)})};
    caller_->offers = {{{"ACME", "promo"}, Array{offer("promo", "C1")}}};
    startAccepted();
    store::Message* only = doc_->currentMessage();
    ASSERT_NE(only, nullptr);

    doc_->deleteMessage();

    EXPECT_EQ(doc_->currentMessage(), nullptr);
    // The pointer still works after the deletion because the message is only marked as deleted and
    // stays in the store.
    EXPECT_TRUE(only->isMessageDeleted());
    EXPECT_EQ(doc_->windowValue(WindowValue::CanDelete), Value(false));
    EXPECT_EQ(doc_->windowValue(WindowValue::CanGoForward), Value(false));
    EXPECT_TRUE(view_->selectedPath().empty());
    EXPECT_FALSE(doc_->anyMessagesAvailable());
    EXPECT_EQ(view_->loadedURLs.back(), "about:blank");
    EXPECT_TRUE(doc_->windowValue(WindowValue::ChannelTitle).isNull());
    // The badge has to be told about zero as well, or it would keep showing the last count.
    EXPECT_EQ(app_.counts.back(), 0);

    // Nothing left: a second delete does no harm.
    doc_->deleteMessage();
    EXPECT_EQ(doc_->currentMessage(), nullptr);
}

TEST_F(MyDocumentTest, DeletingMovesOnToARemainingMessage) {
    startAccepted();
    click({1, 0, 0});
    store::Message* deleted = doc_->currentMessage();
    doc_->deleteMessage();
    EXPECT_TRUE(deleted->isMessageDeleted());
    // The move goes to the next message of the same topic, not back to C1, the first of all.
    EXPECT_EQ(current(), "A2");
    EXPECT_EQ(doc_->windowValue(WindowValue::CanDelete), Value(true));
}

TEST_F(MyDocumentTest, ClearingReadStatusMakesEverythingUnreadAndDue) {
    // Its topic is not subscribed, so it gives a case that the reload leaves alone. The title
    // sorts last, which keeps the rows of the other channels where they were.
    caller_->channels.push_back(channel("OFFS", "Zz Off", Array{topic("idle", "Idle", 0)}));
    startAccepted();
    // Together with C1, opened at the start, these clicks leave messages read in both channels, so
    // there is something to clear.
    click({1, 0, 0});
    click({1, 1, 0});

    doc_->clearMessagesReadStatus();

    const platform::Date reference = platform::Date::fromSecondsSince1970(978307200.0);
    for (store::Channel* each : doc_->channelMgr().channelsWithInfo()) {
        for (store::Topic* t : each->topics()) {
            SCOPED_TRACE(t->valueForKey("topic").stringValue());
            ASSERT_TRUE(t->lastMessageCheck());
            if (!t->valueForKey("subscribed").boolValue()) {
                // Not fetched by the reload, so still at the reference date.
                EXPECT_EQ(*t->lastMessageCheck(), reference);
            }
            for (store::Message* m : t->messages()) {
                if (m == doc_->currentMessage()) {
                    continue; // chosen again by the move that follows
                }
                EXPECT_TRUE(m->isUnviewed());
                EXPECT_TRUE(m->unreadAtStartOfSession());
            }
        }
    }
}

TEST_F(MyDocumentTest, UnreadCountGoesToTheBadge) {
    startAccepted();
    // C1 was loaded (and so read) by the automatic load.
    EXPECT_EQ(doc_->numUnreadMessages(), 3);
    EXPECT_EQ(app_.counts.back(), 3);
    click({1, 0, 0});
    EXPECT_EQ(app_.counts.back(), 2);
}

// --- the sound ---

TEST_F(MyDocumentTest, GlassPlaysOnceOnTheFirstLoadThatFindsMessages) {
    startAccepted();
    EXPECT_TRUE(view_->sounds.empty()) << "soundOnNewMessage unset";
    // The first load that finds messages uses up the flag even when the sound is switched off, so
    // each round below has to reset it.
    EXPECT_FALSE(MyDocument::firstAutoLoad());

    struct Case {
        const char* what;
        bool messagesFirst;
        std::vector<std::string> first;
        std::vector<std::string> later;
    } cases[] = {{"messages at once", true, {"Glass"}, {}},
                 {"none at first: the flag waits", false, {}, {"Glass"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MyDocument::resetFirstAutoLoad();
        if (!c.messagesFirst) {
            caller_->offers.clear();
        }
        makeDocument();
        // Both settings have to be in place before the pre-flight, because the first automatic
        // load happens inside it.
        doc_->prefs().setValueForKey(Value("1"), "soundOnNewMessage");
        doc_->prefs().setValueForKey(Value("1"), "have_accepted_license");
        doc_->licensingPreFlight();
        EXPECT_EQ(view_->sounds, c.first);
        if (!c.messagesFirst) {
            // Added by hand because clearing the offers left the server with none. The topic and
            // manufacturer match a channel that was already fetched, so the next load can find the
            // message.
            doc_->addMessage(platform::Dictionary{{"msg_id", Value("late")},
                                                  {"topic", Value("news")},
                                                  {"offer", Value("Late")}},
                             "DEMO");
        }
        // In the second row the first of these loads plays and the second stays silent. In the
        // first row neither plays, because the pre-flight has already used up the flag.
        doc_->testAutoLoad();
        doc_->testAutoLoad();
        std::vector<std::string> all = c.first;
        all.insert(all.end(), c.later.begin(), c.later.end());
        EXPECT_EQ(view_->sounds, all);
        serveStandard(1);
    }

    // A second document of the same process stays silent.
    startAccepted();
    doc_->prefs().setValueForKey(Value("1"), "soundOnNewMessage");
    doc_->testAutoLoad();
    EXPECT_TRUE(view_->sounds.empty());
}

// --- flags, closing and saving ---

TEST_F(MyDocumentTest, QuitWhenNothingToShowOnlyWithTheFlag) {
    // With -s the program ends at once if there is no message, and runs on if there is one. With
    // -a it does not end here: the flag stays set without messages and is cleared by them.
    struct Case {
        std::vector<std::string> arguments;
        bool messages;
        int terminations;
        bool autoStop;
    } cases[] = {
        {{"vantle", "-s"}, false, 1, false}, {{"vantle", "-s"}, true, 0, false},
        {{"vantle"}, false, 0, false},       {{"vantle", "-a"}, false, 0, true},
        {{"vantle", "-a"}, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + (c.messages ? " messages" : ""));
        serveStandard(1);
        if (!c.messages) {
            // Must come before the start, as the offers are fetched and the flags are judged
            // during the pre-flight.
            caller_->offers.clear();
        }
        startAccepted(c.arguments);
        EXPECT_EQ(view_->terminateCount, c.terminations);
        EXPECT_EQ(doc_->autoStop(), c.autoStop) << "messages clear the -a flag";
        if (c.terminations > 0) {
            EXPECT_TRUE(doc_->isDocumentEdited()) << "the close that follows saves";
        }
    }
}

TEST_F(MyDocumentTest, ClosingAfterAcceptanceSchedulesAndSavesOnce) {
    startAccepted();
    // Not a plain question: the call commits pending edits, asks for the schedule, saves the store
    // and closes the window.
    EXPECT_TRUE(doc_->canCloseDocument());
    EXPECT_EQ(app_.scheduled, 1);
    EXPECT_EQ(view_->commitCount, 1);
    EXPECT_TRUE(view_->closed);
    EXPECT_FALSE(doc_->isDocumentEdited());

    MyDocument& saved = makeDocument();
    ASSERT_FALSE(saved.readFromURL(storePath()));
    EXPECT_EQ(saved.prefs().valueForKey("have_accepted_license").integerValue(), 1);
    // ACME and DEMO, the two channels served. The file is read without fetching anything, so both
    // must have come from the store.
    EXPECT_EQ(saved.countPersistentChannels(), 2u);

    // The program's end asks again after the window closed: nothing is done twice.
    startAccepted();
    // The recorder is shared with the first half of the test and has already counted one request,
    // so it starts again from zero.
    app_.scheduled = 0;
    doc_->canCloseDocument();
    doc_->canCloseDocument();
    EXPECT_EQ(app_.scheduled, 1);
}

TEST_F(MyDocumentTest, ThroughAppControllerAcceptanceBadgesAndTheCloseSchedulesAndSaves) {
    auto launcher = std::make_shared<platform::testing::RecordingProcessLauncher>();
    // The controller is given these folders as the user's own, so what it writes stays inside the
    // temporary folder.
    std::filesystem::create_directories(dir_ / "data");
    std::filesystem::create_directories(dir_ / "config");
    // The document comes from newDocument, so view_ follows its window, but doc_ stays empty and
    // no application is set: connecting the two is left to the controller.
    AppController app(AppController::Environment{
        platform::UserFolders(dir_.path(), dir_ / "data", dir_ / "config"),
        platform::SystemLayout(dir_.path()), platform::ProcessInfo({"vantle"}),
        [this] { return newDocument({"vantle"}); }, launcher, dir_ / "Vantle.app"});
    std::vector<std::int32_t> badge;
    // Set before the document is opened, so that no count is missed.
    app.setIconBadger([&badge](std::int32_t count) { badge.push_back(count); });
    ASSERT_TRUE(app.applicationOpenUntitledFile());
    MyDocument* document = app.doc();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->application(), &app);
    ASSERT_TRUE(view_->welcomeShowing);

    view_->welcome.accept();
    ASSERT_FALSE(badge.empty());
    EXPECT_EQ(badge.back(), 3);

    EXPECT_TRUE(document->canCloseDocument());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "config" / "LaunchAgents" / "vantle.plist"));
    EXPECT_EQ(launcher->calls().size(), 2u) << "remove, then load";
    MyDocument& saved = makeDocument();
    // The controller chooses its own place for the store, so this does not read storePath(), the
    // path makeDocument has just set.
    ASSERT_FALSE(saved.readFromURL(dir_ / "data" / "Vantle" / "vantle.xml"));
    EXPECT_EQ(saved.prefs().valueForKey("have_accepted_license").integerValue(), 1);
    EXPECT_EQ(saved.countPersistentChannels(), 2u);
}

TEST_F(MyDocumentTest, ClosingWithoutTheClientApplicationNeverSaves) {
    startAccepted();
    // Without an application there is no schedule and no save. The edited mark is dropped all the
    // same, although nothing was written.
    doc_->setApplication(nullptr);
    EXPECT_TRUE(doc_->canCloseDocument());
    EXPECT_FALSE(std::filesystem::exists(storePath()));
    EXPECT_FALSE(doc_->isDocumentEdited());
}

TEST_F(MyDocumentTest, ClosingTheWindowEndsTheProgram) {
    startAccepted();
    EXPECT_TRUE(doc_->windowShouldClose());
    EXPECT_EQ(view_->terminateCount, 1);
}

TEST_F(MyDocumentTest, PendingTimersDieWithTheDocument) {
    makeDocument().licensingPreFlight();
    view_->welcome.accept();
    // Makes sure that timers are waiting; otherwise the checks below would pass without showing
    // anything.
    ASSERT_GT(loop_->pendingTimerCount(), 0u);
    // The timers have to be cancelled with the document, or advancing the clock would run
    // callbacks on a destroyed object. From here on view_ must not be used either.
    doc_.reset();
    EXPECT_EQ(loop_->pendingTimerCount(), 0u);
    loop_->advance(10.0);
    EXPECT_TRUE(prefsRuns_.empty());
}

// --- preferences ---

TEST_F(MyDocumentTest, PreferencesReloadOnceWhetherTheyReturnClosedOrCloseLater) {
    // Closing can be reported by the return value, by a call to prefsAreClosing, or by both. In
    // each case the document has to reload once and not twice.
    struct Case {
        const char* what;
        bool modal;
        bool closingNotice;
    } cases[] = {{"modal, told while closing", true, true},
                 {"modal, not told", true, false},
                 {"left open, told later", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAccepted();
        prefsRuns_.clear();
        prefsModal_ = c.modal;
        // The first row leaves its callback behind, and the second row would then be told while
        // closing after all.
        duringPrefs_ = nullptr;
        if (c.modal && c.closingNotice) {
            // Called from inside runPrefs, so the document hears of the closing before it gets the
            // answer true.
            duringPrefs_ = [this] { doc_->prefsAreClosing(); };
        }
        // Starting the document reloads the browser too, so the reloads are counted from here.
        const int reloads = view_->reloadCount;
        doc_->showPrefsForMfgr("ACME");
        ASSERT_EQ(prefsRuns_.size(), 1u);
        EXPECT_EQ(prefsRuns_[0].mfgr, "ACME");
        EXPECT_FALSE(prefsRuns_[0].subscribe);
        // The manufacturer is used up by this opening, so that a later plain showPrefs does not
        // start on ACME again.
        EXPECT_FALSE(doc_->mfgrToShowInPrefs());
        if (!c.modal) {
            EXPECT_EQ(view_->reloadCount, reloads) << "still open";
            doc_->showPrefs();
            EXPECT_EQ(prefsRuns_.size(), 1u) << "one showing at a time";
            doc_->prefsAreClosing();
        }
        // Lets the loop do what is waiting before the counts are compared.
        loop_->runPending();
        // The reload and the automatic load that follows it: two reloads in all.
        EXPECT_EQ(view_->reloadCount, reloads + 2);
        EXPECT_TRUE(doc_->prefsChanged());
        EXPECT_EQ(view_->beepCount, 0) << "topics are selected";
    }
}

// --- show previously read, drawer, indicator, developer menu ---

TEST_F(MyDocumentTest, ShowPreviouslyReadReloadsOnlyAfterAcceptance) {
    makeDocument().makeWindowControllers();
    doc_->prefs().setValueForKey(Value("1"), "show_previously_read");
    EXPECT_EQ(view_->reloadCount, 0) << "before acceptance the change is only logged";

    // Makes a new document with a new window, so the counters start again and the setting made
    // above is gone.
    startAccepted();
    const std::size_t loads = view_->loadedURLs.size();
    // Changing the setting is enough: the document watches its preferences and reloads without a
    // further call.
    doc_->prefs().setValueForKey(Value("1"), "show_previously_read");
    EXPECT_TRUE(doc_->includeViewed());
    EXPECT_GT(view_->loadedURLs.size(), loads);
    EXPECT_EQ(view_->loadedURLs.back(), "http://127.0.0.1/C1");
}

TEST_F(MyDocumentTest, DrawerToggles) {
    using S = MessageWindowView::DrawerState;
    // A drawer in motion counts as already being where it is heading, so the toggle turns it
    // round: Closing leads to Open, and Opening to Closed.
    struct Case {
        S from;
        S to;
    } cases[] = {
        {S::Closed, S::Open}, {S::Closing, S::Open}, {S::Open, S::Closed}, {S::Opening, S::Closed}};
    makeDocument().makeWindowControllers();
    for (const auto& c : cases) {
        view_->drawer = c.from;
        doc_->toggleBrowswerDrawer();
        EXPECT_EQ(view_->drawer, c.to);
    }
}

TEST_F(MyDocumentTest, CheckIndicatorRunsForHalfASecond) {
    startAccepted();
    doc_->checkForNewMessages();
    // Comparing the whole log also shows that starting the document did not touch the indicator.
    EXPECT_EQ(view_->indicator, std::vector<bool>{true});
    loop_->advance(0.49);
    EXPECT_EQ(view_->indicator, std::vector<bool>{true});
    loop_->advance(0.01);
    EXPECT_EQ(view_->indicator, (std::vector<bool>{true, false}));
}

TEST_F(MyDocumentTest, RecordAdderAndTestRecord) {
    makeDocument().makeWindowControllers();
    // The record goes into the store as well as being returned, which is why one record is counted
    // further down.
    store::RegRecord* test = doc_->makeTestRegRecord();
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->valueForKey("mfgr"), Value("DEMO"));
    EXPECT_EQ(test->valueForFieldKey("FNAM"), "TestRec3");
    EXPECT_EQ(test->valueForFieldKey("AUTH"), "plex");

    doc_->runRecordAdder();
    ASSERT_TRUE(view_->recordAdderShowing);
    // Fields are separated by tabs and written as key, colon and value; text that is saved is read
    // back in the same form.
    EXPECT_EQ(view_->recordAdderText, "MFGR:DEMO\tFNAM:John\tMNAM:Q.\tLNAM:Public\tAUTH:plex");
    // Closing drops the text, so the count below is still just the test record.
    view_->recordAdder.close();
    EXPECT_FALSE(view_->recordAdderShowing);
    EXPECT_EQ(doc_->regRecords().size(), 1u);

    doc_->runRecordAdder();
    view_->recordAdder.save("MFGR:ACME\tFNAM:Ann");
    EXPECT_FALSE(view_->recordAdderShowing);
    ASSERT_EQ(doc_->regRecords().size(), 2u);
    // The saved text was parsed into fields, and the new record comes after the test record.
    EXPECT_EQ(doc_->regRecords()[1]->valueForKey("mfgr"), Value("ACME"));
}

TEST_F(MyDocumentTest, FileURLsEscapeWhatAPathMayNotHold) {
    // Slashes stay, since they separate the folders. "%" has to become "%25", or it would read as
    // the start of an escape. Other characters are escaped byte by byte, so the two UTF-8 bytes of
    // the accented letter give two escapes.
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {{"/opt/Vantle.app/Contents/Resources/welcome.html",
                  "file:///opt/Vantle.app/Contents/Resources/welcome.html"},
                 {"/a b/#1?%.html", "file:///a%20b/%231%3F%25.html"},
                 {"/caf\xc3\xa9", "file:///caf%C3%A9"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MyDocument::fileURLForPath(c.path), c.url);
    }
}

TEST_F(MyDocumentTest, WithoutAWindowNothingBreaks) {
    // makeWindow then answers null and view_ stays null too, so the click helper cannot be used in
    // this test.
    withWindow_ = false;
    makeDocument();
    doc_->prefs().setValueForKey(Value("1"), "have_accepted_license");
    doc_->licensingPreFlight();
    doc_->loadMessage(nullptr);
    doc_->loadURL("http://127.0.0.1/x");
    doc_->nextMessage();
    doc_->previousMessage();
    doc_->deleteMessage();
    doc_->checkForNewMessages();
    // Goes past the delays of 3 and 4 seconds and of the indicator, so callbacks that fire in that
    // time also run without a window.
    loop_->advance(5.0);
    EXPECT_EQ(doc_->view(), nullptr);
    EXPECT_EQ(doc_->currentMessage(), nullptr) << "no browser, so nothing was chosen";
    EXPECT_TRUE(doc_->canCloseDocument());
    // Saving on close depends on the accepted terms and the application, not on a window.
    EXPECT_TRUE(std::filesystem::exists(storePath()));
}

} // namespace
