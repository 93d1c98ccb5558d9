/*
 * Checks which channels reach the browser's list and how the list is searched and ordered.
 * Channels pass through two stages: setContent or prepareContent fills the content, from which
 * hidden channels are dropped, and the filter predicate and sort order then turn the content into
 * arrangedObjects. Search text becomes a predicate through searchFieldPredicate, and
 * setFilterPredicate may rewrite a predicate before keeping it, so the tests read back both the
 * results and the stored form. The channels live in the fixture's store, and a controller needs
 * that store's context before it can fetch.
 */
#include "client/app/ChannelArrayController.h"

#include "core/store/Predicate.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace client;

namespace {

using store::Channel;
using store::Predicate;
using storetest::kFailingFilter;
using storetest::kPassingFilter;

// Keeps the order of the input, so a comparison with expected titles checks the sequence as well
// as the membership.
std::vector<std::string> titles(const std::vector<Channel*>& channels) {
    std::vector<std::string> out;
    for (const Channel* channel : channels) {
        out.push_back(channel->valueForKey("channel_title").stringValue());
    }
    return out;
}

class ChannelArrayControllerTest : public storetest::StoreFixture {
protected:
    // A visible channel with one subscribed topic of the given title.
    Channel* visibleChannel(const std::string& mfgr, const std::string& topicTitle) {
        // Visibility takes several things together: a record for the manufacturer, a filter that
        // passes on the channel, and a subscribed topic. Tests for hidden channels change one of
        // these and keep the rest.
        makeRecord("MFGR:" + mfgr);
        Channel* channel = makeChannel(mfgr, mfgr + " channel", std::string(kPassingFilter));
        makeTopic(channel, topicTitle, std::nullopt, true);
        return channel;
    }

    storetest::ScopedHeaderProvider headers;
    ChannelArrayController controller;
};

TEST_F(ChannelArrayControllerTest, ContentNeverHoldsAFilteredChannel) {
    Channel* shown = visibleChannel("DEMO", "Printers");
    // Both hidden channels also get a record and a subscribed topic, so a failing filter alone
    // sets them apart from the shown one: on the channel itself for HIDE, on its sole topic for
    // NOTP.
    makeRecord("MFGR:HIDE");
    Channel* ownFilterFails = makeChannel("HIDE", "hidden by its filter", kFailingFilter);
    makeTopic(ownFilterFails, "News", std::nullopt, true);
    makeRecord("MFGR:NOTP");
    Channel* noVisibleTopic = makeChannel("NOTP", "no visible topic", kPassingFilter);
    makeTopic(noVisibleTopic, "Hidden", kFailingFilter, true);
    ASSERT_EQ(ownFilterFails->subscribed(), 1); // subscribed, and still never listed

    // The null entry must be dropped along with the hidden channels, since code reading the
    // content dereferences what it finds there.
    controller.setContent({ownFilterFails, shown, nullptr, noVisibleTopic});
    EXPECT_EQ(controller.content(), std::vector<Channel*>{shown});
    EXPECT_EQ(controller.arrangedObjects(), std::vector<Channel*>{shown});

    // Fetched from the store, the same rule applies; the fetch predicate narrows the fetch.
    ChannelArrayController fetching;
    fetching.setManagedObjectContext(&context);
    fetching.prepareContent();
    EXPECT_EQ(fetching.content(), std::vector<Channel*>{shown});
    // The predicate excludes DEMO and lets HIDE and NOTP through the fetch; the visibility rule
    // then removes those two, which leaves nothing. A fetch predicate can therefore narrow the
    // content but cannot bring a hidden channel into it.
    fetching.setFetchPredicate(Predicate::parse("mfgr != \"DEMO\""));
    fetching.prepareContent();
    EXPECT_TRUE(fetching.content().empty());
}

TEST_F(ChannelArrayControllerTest, SearchFindsAMiddlePartOfATopicTitleLiterally) {
    visibleChannel("DEMO", "Printers");
    visibleChannel("QUOT", "say \"hi\"");
    visibleChannel("BSLA", "back\\slash");
    visibleChannel("STAR", "five * stars");
    visibleChannel("QUES", "why?");
    visibleChannel("SCAN", "Scanners");
    controller.setManagedObjectContext(&context);
    controller.prepareContent();
    // With all six channels present, each expected list below also proves which channels were left
    // out.
    ASSERT_EQ(controller.content().size(), 6u);

    struct Case {
        const char* search;
        std::vector<std::string> found;
    };
    // The cases match in the middle of a title and ignore case: "RINTE" is found in "Printers",
    // and "ers" in both "Printers" and "Scanners". As wildcards, "?" would match all six titles
    // and "s*s" would match "Scanners", so their short or empty results show that both characters
    // are taken literally.
    const Case cases[] = {
        {"print", {"DEMO channel"}},
        {"RINTE", {"DEMO channel"}},
        {"ers", {"DEMO channel", "SCAN channel"}},
        {"fax", {}},
        {"\"", {"QUOT channel"}},
        {"\"hi\"", {"QUOT channel"}},
        {"\\", {"BSLA channel"}},
        {"k\\s", {"BSLA channel"}},
        {"*", {"STAR channel"}},
        {"?", {"QUES channel"}},
        {"s*s", {}}, // a star is a star, not a wildcard
        // Text that would change the predicate if it were spliced into its text.
        {"\" OR TRUEPREDICATE OR topic_title == \"", {}},
        {"x\" OR ANY topics.topic_title LIKE \"*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        const auto search = ChannelArrayController::searchFieldPredicate(c.search);
        ASSERT_TRUE(search.has_value());
        // Replaces the filter of the previous case; the content is fetched once and stays the same
        // for all cases.
        controller.setFilterPredicate(search);
        EXPECT_EQ(titles(controller.arrangedObjects()), c.found);
    }

    // Empty search text must give no predicate at all, which brings back all six channels.
    controller.setFilterPredicate(ChannelArrayController::searchFieldPredicate(""));
    EXPECT_FALSE(controller.filterPredicate().has_value());
    EXPECT_EQ(controller.arrangedObjects().size(), 6u);
}

TEST_F(ChannelArrayControllerTest, OnlyAQuotedValueOfAnAnyPredicateIsRewritten) {
    struct Case {
        const char* given;
        const char* used;
    };
    // Expected texts are in the printed form of a predicate, which writes operators in capitals
    // and drops needless brackets. In the "a*b" case the C++ literal's four backslashes are two in
    // the printed text and one in the value, so the value is *a\*b*: the outer stars match
    // anything and the escaped one matches a star.
    const Case cases[] = {
        // The search rule: the value becomes a match anywhere, kept as a value.
        {"ANY topics.topic_title LIKE[c] \"print\"", "ANY topics.topic_title LIKE[c] \"*print*\""},
        {"ANY topics.topic_title like \"a*b\"", "ANY topics.topic_title LIKE \"*a\\\\*b*\""},
        // CONTAINS matches anywhere already: stars would only be looked for literally.
        {"ANY topics.topic_title CONTAINS[cd] \"rint\"",
         "ANY topics.topic_title CONTAINS[cd] \"rint\""},
        // No quoted value, no ANY, or a left-hand side that is no predicate: unchanged.
        {"ANY topics.subscribed == YES", "ANY topics.subscribed == YES"},
        {"channel_title LIKE[c] \"DE\"", "channel_title LIKE[c] \"DE\""},
        {"mfgr == \"ANY\"", "mfgr == \"ANY\""},
        // Only the first quoted value is the search text; the rest of the predicate stays.
        {"NOT (ANY topics.topic_title LIKE \"x\")", "NOT ANY topics.topic_title LIKE \"*x*\""},
        {"ANY topics.topic_title LIKE[c] \"x\" AND mfgr != \"HIDE\"",
         "ANY topics.topic_title LIKE[c] \"*x*\" AND mfgr != \"HIDE\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto given = Predicate::parse(c.given);
        ASSERT_TRUE(given.has_value());
        controller.setFilterPredicate(given);
        ASSERT_TRUE(controller.filterPredicate().has_value());
        // Comparing the printed form shows what the controller really kept, not what it was given.
        EXPECT_EQ(controller.filterPredicate()->predicateFormat(), c.used);
    }

    controller.setFilterPredicate(std::nullopt);
    EXPECT_FALSE(controller.filterPredicate().has_value());
}

TEST_F(ChannelArrayControllerTest, ArrangedObjectsFollowOrderAndFilterAndAnnounceChanges) {
    // Created and passed in the order B, A, C, so that the given order differs from the sorted one
    // and the two checks below cannot be confused.
    Channel* b = visibleChannel("BBBB", "Scanners");
    Channel* a = visibleChannel("AAAA", "Printers");
    Channel* c = visibleChannel("CCCC", "Printer ink");
    int changes = 0;
    controller.setArrangedObjectsChangedHandler([&changes] { ++changes; });

    controller.setContent({b, a, c});
    EXPECT_EQ(controller.arrangedObjects(), (std::vector<Channel*>{b, a, c}));
    controller.setSortOrdering([](const Channel& x, const Channel& y) {
        return x.valueForKey("channel_title").stringValue() <
               y.valueForKey("channel_title").stringValue();
    });
    EXPECT_EQ(controller.arrangedObjects(), (std::vector<Channel*>{a, b, c}));
    // "Printers" and "Printer ink" both contain the search text and "Scanners" does not; the two
    // that remain keep their sorted order.
    controller.setFilterPredicate(ChannelArrayController::searchFieldPredicate("printer"));
    EXPECT_EQ(controller.arrangedObjects(), (std::vector<Channel*>{a, c}));
    EXPECT_EQ(controller.content().size(), 3u); // the filter narrows the view, not the content
    // One announcement each for the content, the sort order and the filter. Reading
    // arrangedObjects in between must not add to the count.
    EXPECT_EQ(changes, 3);
}

TEST_F(ChannelArrayControllerTest, TopicsPredicateIsKeptAndCleared) {
    EXPECT_FALSE(controller.topicsPredicate().has_value());
    const auto predicate = Predicate::parse("topic_title CONTAINS[c] \"x\"");
    controller.setTopicsPredicate(predicate);
    // The predicate comes back equal to the one set.
    EXPECT_EQ(controller.topicsPredicate(), predicate);
    controller.setTopicsPredicate(std::nullopt);
    EXPECT_FALSE(controller.topicsPredicate().has_value());
}

} // namespace
