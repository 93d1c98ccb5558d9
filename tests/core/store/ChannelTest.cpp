/*
 * Checks what a channel derives from its topics and registration records: the three-way
 * subscription summary, the hidden flag, topic lookup by name and the list of required field
 * codes. Tests build records, channels and topics through the fixture's helpers, then read results
 * by direct calls and by key. Records belong to a channel when their MFGR field matches its maker
 * code, and a filter is run against those records to decide whether something is hidden. Filter
 * results are kept after the first read, so records and filter text have to be in place before
 * that read, or the cache must be cleared.
 */
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace filter;

namespace storetest {
namespace {

using platform::Value;

class ChannelTest : public StoreFixture {
protected:
    // Held as a member so that it is in place for the whole of each test. While it is, the filter
    // (eq (header "plat") "Mac") is expected to pass; it is expected to hide once the application
    // delegate is set to null.
    ScopedHeaderProvider headers;
};

// --- Subscription summary ------------------------------------------------------------------

TEST_F(ChannelTest, SubscriptionSummaryCountsVisibleTopicsOnly) {
    struct TopicSpec {
        bool visible;
        // Absent leaves the attribute unset, and the two results treat that differently:
        // subscribedTopics() counts such a topic, while the summary does not take it as
        // subscribed.
        std::optional<bool> subscribed;
    };
    struct Case {
        const char* name;
        std::vector<TopicSpec> topics;
        // 1 when all visible topics are set to subscribed, -1 when some are and some are not, 0
        // when none is. Having no visible topic at all also gives 0, not 1.
        int summary;
        // Hidden topics count here, unlike in the summary: one hidden, subscribed topic gives a
        // summary of 0 but a count of 1.
        std::size_t subscribedTopics;
    };
    const Case cases[] = {
        {"no topics", {}, 0, 0},
        {"only topic subscribed", {{true, true}}, 1, 1},
        {"one of two visible subscribed", {{true, true}, {true, false}}, -1, 1},
        {"visible subscribed, hidden not", {{true, true}, {false, false}}, 1, 1},
        {"subscribed ones all hidden", {{false, true}, {true, false}}, 0, 1},
        {"only hidden, subscribed", {{false, true}}, 0, 1},
        {"never set", {{true, std::nullopt}}, 0, 1},
        {"set and never set", {{true, true}, {true, std::nullopt}}, -1, 2},
        {"none subscribed", {{true, false}, {true, false}}, 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new maker code for each case keeps records and channels of earlier cases from matching
        // this one.
        const std::string mfgr = "C" + std::to_string(n++);
        makeRecord("MFGR:" + mfgr);
        auto* channel = makeChannel(mfgr);
        int t = 0;
        for (const auto& spec : c.topics) {
            // No filter makes the topic visible whatever the records hold; the failing filter
            // hides it.
            makeTopic(channel, "t" + std::to_string(t++),
                      spec.visible ? std::nullopt : std::optional<std::string>(kFailingFilter),
                      spec.subscribed);
        }
        EXPECT_EQ(channel->subscribed(), c.summary);
        EXPECT_EQ(channel->subscribedTopics().size(), c.subscribedTopics);
    }
}

// Setting the channel's subscription writes to its visible topics and leaves hidden ones exactly
// as they were, including one whose attribute was never set.
TEST_F(ChannelTest, SetSubscribedLeavesFilteredTopicsAlone) {
    // With a record present the failing filter has something to run against. Without one, any real
    // filter would hide the topic, whatever its result.
    makeRecord("MFGR:DEMO");
    auto* channel = makeChannel("DEMO");
    auto* neverSet = makeTopic(channel, "a");
    auto* off = makeTopic(channel, "b", std::nullopt, false);
    auto* hiddenOff = makeTopic(channel, "c", kFailingFilter, false);
    auto* hiddenNeverSet = makeTopic(channel, "d", kFailingFilter);

    channel->setSubscribed(true);
    EXPECT_EQ(neverSet->valueForKey("subscribed"), Value(true));
    EXPECT_EQ(off->valueForKey("subscribed"), Value(true));
    EXPECT_EQ(hiddenOff->valueForKey("subscribed"), Value(false));
    // Null rather than false shows that the hidden topic was not written at all, not even with a
    // default.
    EXPECT_TRUE(hiddenNeverSet->valueForKey("subscribed").isNull());
    // The two hidden topics are left out of the summary, so the two visible ones alone make it 1.
    EXPECT_EQ(channel->subscribed(), 1);

    channel->setSubscribed(false);
    EXPECT_EQ(off->valueForKey("subscribed"), Value(false));
    EXPECT_TRUE(hiddenNeverSet->valueForKey("subscribed").isNull());
    EXPECT_EQ(channel->subscribed(), 0);
}

// A change made on a topic has to reach observers of the channel's derived "subscribed" key, once
// registerForTopicNotifications has been called.
TEST_F(ChannelTest, TopicSubscriptionChangesAreAnnouncedAsTheChannels) {
    auto* channel = makeChannel("DEMO");
    auto* first = makeTopic(channel, "a", std::nullopt, false);
    makeTopic(channel, "b", std::nullopt, false);
    channel->registerForTopicNotifications();
    channel->registerForTopicNotifications(); // a second call adds nothing

    std::vector<std::string> notices;
    // The trailing true asks for a notice before the change as well. Those notices have prior set
    // and are recorded without a value, since the new summary belongs to the notice that follows.
    channel->addObserver(
        "subscribed",
        [&](const store::KeyChange& change) {
            notices.push_back(change.prior ? "prior" : "after " + change.newValue.description());
        },
        true);
    // One of two visible topics is now on, so the summary moves from 0 to -1. Exactly one pair of
    // notices also shows that registering twice did not double them.
    first->setValueForKey(Value(true), "subscribed");
    EXPECT_EQ(notices, (std::vector<std::string>{"prior", "after -1"}));
}

// --- Topic lists and lookups ---------------------------------------------------------------

TEST_F(ChannelTest, TopicListsAndLookup) {
    auto* channel = makeChannel("DEMO");
    auto* zed = makeTopic(channel, "Zed", std::nullopt, true);
    // Field codes are stored as one text, separated by tabs.
    zed->setValueForKey(Value("FNAM\tLNAM"), "fields");
    auto* alpha = makeTopic(channel, "alpha", std::nullopt, true);
    alpha->setValueForKey(Value("LNAM\tUSID"), "fields");
    makeTopic(channel, "mid", std::nullopt, false);

    const auto topics = channel->topics();
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics.front(), zed); // "Zed" < "alpha" < "mid" byte-wise
    EXPECT_EQ(channel->topicByName("ZED"), zed);
    EXPECT_EQ(channel->topicByName("ALPHA"), alpha);
    EXPECT_EQ(channel->topicByName("nothing"), nullptr);

    const auto fields = channel->requiredFields();
    // Compared as a set because the order of the codes is not part of what is checked.
    EXPECT_EQ(std::set<std::string>(fields.begin(), fields.end()),
              (std::set<std::string>{"FNAM", "LNAM", "USID"}));
    // The set above would swallow duplicates, so the size is checked too: LNAM is listed by both
    // subscribed topics, and four pieces must give three codes.
    EXPECT_EQ(fields.size(), 3u);
    // A topic whose "fields" was never set gives no list at all, which differs from the empty list
    // that empty text gives below.
    EXPECT_FALSE(channel->topicByName("mid")->requiredFields());

    // An empty field list (stored as empty text) and empty pieces give no codes.
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        {"", {}},
        {"\t", {}},
        {"FNAM\t\tLNAM\t", {"FNAM", "LNAM"}},
        {"USID", {"USID"}},
    };
    // This topic sits alone in a channel of its own, so the channel's list checked after the loop
    // depends on nothing else.
    auto* other = makeTopic(makeChannel("HALV"), "other", std::nullopt, true);
    for (const auto& [text, codes] : lists) {
        other->setValueForKey(Value(text), "fields");
        EXPECT_EQ(other->requiredFields(), codes) << '"' << text << '"';
    }
    other->setValueForKey(Value(""), "fields");
    EXPECT_TRUE(other->channel()->requiredFields().empty());

    // Only subscribed topics that have (unviewed) messages.
    auto* message = zed->addMessage({{"msg_id", Value("m1")}, {"topic", Value("Zed")}});
    ASSERT_NE(message, nullptr);
    // "alpha" is subscribed as well but has no messages, so it is left out.
    EXPECT_EQ(channel->subscribedTopicsWithMessages(false), std::vector<store::Topic*>{zed});
    message->markAsViewed();
    message->setUnreadAtStartOfSession(false);
    EXPECT_TRUE(channel->subscribedTopicsWithMessages(false).empty());
    // True lets viewed messages count too, so the topic is back although its one message has been
    // viewed.
    EXPECT_EQ(channel->subscribedTopicsWithMessages(true), std::vector<store::Topic*>{zed});
}

// --- Filters -------------------------------------------------------------------------------

TEST_F(ChannelTest, OnlyTheExactResultOnePasses) {
    struct Case {
        const char* result;
        bool hidden;
    };
    // The result is compared as text, with no trimming and no reading as a number: "01" and " 1"
    // both equal one numerically and still hide.
    const Case cases[] = {{"1", false}, {"yes", true}, {"true", true}, {"01", true},
                          {" 1", true}, {"1 ", true},  {"", true},     {"0", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("result '") + c.result + "'");
        const std::string mfgr = "R" + std::to_string(n++);
        auto* record = makeRecord("MFGR:" + mfgr);
        // The filter simply returns this field's text, so the value under test becomes the
        // filter's result unchanged.
        auto* code = context.insertNewObject("RegField");
        code->setValueForKey(Value("RESU"), "fkey");
        code->setValueForKey(Value(c.result), "fval");
        code->setToOne("toRegRec", record);
        auto* channel = makeChannel(mfgr, "", "(field \"RESU\")");
        // The topic shares the channel's filter because a channel needs a visible topic as well as
        // a passing filter of its own; with "1" both hold, and with the others both fail.
        auto* topic = makeTopic(channel, "t", "(field \"RESU\")");
        EXPECT_EQ(topic->filtered(), c.hidden);
        EXPECT_EQ(channel->filtered(), c.hidden);
    }
}

TEST_F(ChannelTest, ShortFilterIsNoFilter) {
    // No records at all: any real filter would hide.
    const char* filters[] = {"", "1", "0", "ab", "(x", "\xC3\xA9\xC3\xA9"};
    int n = 0;
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        auto* channel = makeChannel("S" + std::to_string(n++), "", filter);
        auto* topic = makeTopic(channel, "t", filter);
        EXPECT_FALSE(topic->filtered());
        EXPECT_FALSE(channel->filtered());
    }
}

TEST_F(ChannelTest, TopicFilterWalksRecordsUntilOnePasses) {
    makeRecord("MFGR:DEMO\tFNAM:Ann");
    makeRecord("MFGR:DEMO\tFNAM:Bob");
    makeRecord("MFGR:HALV\tFNAM:Cy"); // another maker's record is never asked
    auto* channel = makeChannel("DEMO");
    // Ann's record fails and Bob's passes, and one passing record is enough. The match also shows
    // that eq ignores letter case.
    EXPECT_FALSE(makeTopic(channel, "bob", "(eq (field \"FNAM\") \"bob\")")->filtered());
    EXPECT_TRUE(makeTopic(channel, "cy", "(eq (field \"FNAM\") \"Cy\")")->filtered());
    EXPECT_FALSE(makeTopic(channel, "mac", "(eq (header \"plat\") \"Mac\")")->filtered());
    EXPECT_EQ(channel->regRecords().size(), 2u);
}

// With no record to run against, even a passing filter has no result of "1", so the topic is
// hidden.
TEST_F(ChannelTest, FilterWithoutRecordsHides) {
    auto* channel = makeChannel("DEMO");
    EXPECT_TRUE(makeTopic(channel, "t", kPassingFilter)->filtered());
    // Without a channel there is no maker code and so no records to ask.
    EXPECT_TRUE(makeTopic(nullptr, "orphan", kPassingFilter)->filtered());
}

TEST_F(ChannelTest, FiltersThatCannotBeEvaluatedHide) {
    makeRecord("MFGR:DEMO\tCITY:Z\xC3\xBCrich\tTOWN:Metro");
    auto* channel = makeChannel("DEMO");
    struct Case {
        const char* filter;
        bool hidden;
    };
    // Unknown functions, wrong argument counts and unbalanced parentheses hide the topic. The two
    // "not" cases differ in the field's text alone: both would be true by logic, but the non-ASCII
    // value makes the evaluation fail, and a failure counts as hidden, not as false to be negated.
    const Case cases[] = {
        {"(nosuch 1)", true},
        {"(eq 1)", true},
        {"((eq 1 1)", true},
        {"(eq 1 1)))", true},
        {"(eq \"Z\xC3\xBCrich\" \"Z\xC3\xBCrich\")", true}, // non-ASCII filter text
        {"(not (eq (field \"CITY\") \"x\"))", true},        // non-ASCII field value
        {"(not (eq (field \"TOWN\") \"x\"))", false},       // the same on ASCII passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        auto* topic = makeTopic(channel, "t", c.filter);
        bool hidden = false;
        // A filter that cannot be evaluated must show up as a hidden topic and not as an exception
        // in the caller.
        EXPECT_NO_THROW(hidden = topic->filtered());
        EXPECT_EQ(hidden, c.hidden);
    }
}

// A failed evaluation counts against that one record only; the Metro record is still asked and
// lets the topic through.
TEST_F(ChannelTest, RecordWhoseFilterFailsDoesNotStopTheWalk) {
    makeRecord("MFGR:DEMO\tCITY:Z\xC3\xBCrich");
    makeRecord("MFGR:DEMO\tCITY:Metro");
    auto* channel = makeChannel("DEMO");
    EXPECT_FALSE(makeTopic(channel, "t", "(eq (field \"CITY\") \"Metro\")")->filtered());
}

TEST_F(ChannelTest, HeaderFunctionNeedsTheApplicationDelegate) {
    makeRecord("MFGR:DEMO");
    auto* channel = makeChannel("DEMO");
    // Has to come before the first filtered() call, because the result of that call is kept.
    setApplicationDelegate(nullptr);
    EXPECT_TRUE(makeTopic(channel, "t", "(eq (header \"plat\") \"Mac\")")->filtered());
}

TEST_F(ChannelTest, ChannelHiddenByItsOwnFilterOrForWantOfVisibleTopics) {
    makeRecord("MFGR:DEMO");
    struct Case {
        const char* name;
        std::optional<std::string> channelFilter;
        std::vector<std::optional<std::string>> topicFilters;
        bool hidden;
    };
    // A channel is hidden if its own filter fails or if no topic of it is visible. One visible
    // topic is enough: the case with one failing and one absent topic filter is shown.
    const Case cases[] = {
        {"no topics", std::nullopt, {}, true},
        {"only hidden topics", std::nullopt, {kFailingFilter, kFailingFilter}, true},
        {"failing own filter, passing topics", kFailingFilter, {std::nullopt}, true},
        {"passing own filter, one visible topic",
         kPassingFilter,
         {kFailingFilter, std::nullopt},
         false},
        {"no own filter, visible topic", std::nullopt, {kPassingFilter}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* channel = makeChannel("DEMO", c.name, c.channelFilter);
        int t = 0;
        for (const auto& filter : c.topicFilters) {
            makeTopic(channel, "t" + std::to_string(t++), filter);
        }
        EXPECT_EQ(channel->filtered(), c.hidden);
        // Computing filtered() also stores the outcome as text under this key, so the call above
        // must come first.
        EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value(c.hidden ? "1" : "0"));
    }
    // A channel with a filter of its own and no records of its maker.
    auto* stranger = makeChannel("NONE", "", kPassingFilter);
    // This topic has no filter and is visible, which leaves the channel's own filter, with no
    // records to run against, as the reason for hiding.
    makeTopic(stranger, "t");
    EXPECT_TRUE(stranger->filtered());
}

TEST_F(ChannelTest, FilterResultsAreKeptUntilTheCacheIsCleared) {
    TraceCapture trace;
    auto* channel = makeChannel("DEMO", "", kPassingFilter);
    auto* topic = makeTopic(channel, "t", kPassingFilter);
    EXPECT_TRUE(topic->filtered());
    EXPECT_TRUE(channel->filtered());
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("1"));

    // A record now would let both pass, but the results stay as they were computed.
    makeRecord("MFGR:DEMO");
    trace.clear();
    // A marker that no computation would write: if either read below computed the result again,
    // "1" or "0" would replace it.
    channel->setValueForKey(Value("kept"), "channel_was_filtered");
    EXPECT_TRUE(topic->filtered());
    EXPECT_TRUE(channel->filtered());
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("kept"));
    EXPECT_TRUE(trace.linesStartingWith("Evaluating").empty());

    // Clearing the channel's cache clears its topics' too.
    channel->clearFilterCache();
    EXPECT_FALSE(channel->filtered());
    EXPECT_FALSE(topic->filtered());
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("0"));
    // The channel's read already evaluated the topic's filter, and the topic's own read reuses
    // that result, hence one line and not two.
    const auto evaluations =
        trace.linesStartingWith("Evaluating Topic filter \"1\" for first time");
    EXPECT_EQ(evaluations.size(), 1u);

    // A topic's own clear leaves the channel's result alone.
    topic->setValueForKey(Value(kFailingFilter), "topic_filter");
    topic->clearFilterCache();
    EXPECT_TRUE(topic->filtered());
    EXPECT_FALSE(channel->filtered());
}

TEST_F(ChannelTest, WasFilteredIsStoredAsText) {
    auto* channel = makeChannel("DEMO");
    // An attribute that was never set reads as not filtered.
    EXPECT_FALSE(channel->wasFiltered());
    channel->setWasFiltered(true);
    EXPECT_TRUE(channel->wasFiltered());
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("1"));
    channel->setWasFiltered(false);
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("0"));
}

} // namespace
} // namespace storetest

namespace storetest {
namespace {

using platform::Value;

// The name index follows topics that join, leave, move and are renamed, and among topics of
// one name gives what topics() order gives: the smallest title, the first of equal ones.
TEST_F(ChannelTest, TopicLookupStaysInStepWithTheTopics) {
    auto* channel = makeChannel("DEMO");
    auto* other = makeChannel("HALV");
    auto* news = makeTopic(channel, "news");
    EXPECT_EQ(channel->topicByName("NEWS"), news); // the index is built here

    auto* late = makeTopic(nullptr, "late");
    late->setToOne("toChannel", channel); // joins, then is renamed
    // The rename happens after joining, so the new name must be found and the old one must be
    // gone.
    late->setValueForKey(Value("Later"), "topic");
    EXPECT_EQ(channel->topicByName("later"), late);
    EXPECT_EQ(channel->topicByName("late"), nullptr);

    late->setToOne("toChannel", other); // moves
    EXPECT_EQ(channel->topicByName("later"), nullptr);
    EXPECT_EQ(other->topicByName("later"), late);

    // Same name: the smallest title wins; of equal titles the earlier topic.
    auto* b = makeTopic(channel, "dup");
    b->setValueForKey(Value("B"), "topic_title");
    auto* a1 = makeTopic(channel, "DUP");
    a1->setValueForKey(Value("A"), "topic_title");
    auto* a2 = makeTopic(channel, "Dup");
    a2->setValueForKey(Value("A"), "topic_title");
    EXPECT_EQ(channel->topicByName("dup"), a1);
    // Renaming the winner hands the name to the next in order: a2 with title "A" comes before b
    // with title "B".
    a1->setValueForKey(Value("single"), "topic");
    EXPECT_EQ(channel->topicByName("dup"), a2);
    EXPECT_EQ(channel->topicByName("SINGLE"), a1);
    for (auto* topic : {b, a1, a2}) {
        topic->setToOne("toChannel", nullptr);
    }
    EXPECT_EQ(channel->topicByName("dup"), nullptr);
    EXPECT_EQ(channel->topicByName("news"), news);
}

} // namespace
} // namespace storetest
