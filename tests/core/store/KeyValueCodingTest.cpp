/*
 * Pins down what reading and writing by key does for channels, topics, messages and registration
 * records, which treat keys they do not declare differently. A channel stores such a key as a
 * ChannelInfo item, a topic or message drops it without an error, and a record answers a missing
 * field with empty text. A refused write is reported through the returned error, so tests check
 * that value and then read the key again. The last test writes the context out, reads it into a
 * second one and checks that references to attribute values there follow later changes.
 */
#include "core/store/StoreFile.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace storetest {
namespace {

using platform::Value;

class KeyedAccessTest : public StoreFixture {};

TEST_F(KeyedAccessTest, AttributesTakeOnlyValuesOfTheirType) {
    auto* topic = makeTopic(nullptr, "news");
    struct Case {
        const char* key;
        Value given;
        std::optional<Value> stored; // absent: refused, old value kept
    };
    // Numbers and booleans convert into each other: 2.5 stored in the boolean attribute becomes
    // true, and true stored in the numeric one becomes 1. Text is not converted, even if it looks
    // like a number, and a plain number is not taken as a date. Null is accepted and clears the
    // attribute.
    const Case cases[] = {
        {"topic_title", Value("Offers"), Value("Offers")},
        {"topic_title", Value(5), std::nullopt},
        {"subscribed", Value(true), Value(true)},
        {"subscribed", Value(0), Value(false)},
        {"subscribed", Value(2.5), Value(true)},
        {"subscribed", Value("1"), std::nullopt},
        {"frequency", Value(86400), Value(86400)},
        {"frequency", Value(0.5), Value(0.5)},
        {"frequency", Value(true), Value(1)},
        {"frequency", Value("86400"), std::nullopt},
        {"last_time_checked", Value(platform::Date{10}), Value(platform::Date{10})},
        {"last_time_checked", Value(10), std::nullopt},
        {"topic_title", Value(), Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.given.description());
        // All cases share one topic, so the old value is whatever earlier cases left: when "1" is
        // refused for "subscribed", the true stored from 2.5 has to survive.
        const Value before = topic->valueForKey(c.key);
        const auto error = topic->setValueForKey(c.given, c.key);
        if (c.stored) {
            EXPECT_FALSE(error);
            EXPECT_EQ(topic->valueForKey(c.key), *c.stored);
        } else {
            // Asserted rather than expected, because the error is dereferenced on the next line.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->name, "NSInvalidArgumentException");
            EXPECT_EQ(topic->valueForKey(c.key), before);
        }
    }
}

TEST_F(KeyedAccessTest, ChannelKeepsOtherKeysAsExactCaseChannelInfoItems) {
    auto* channel = makeChannel("DEMO");
    std::vector<Value> told;
    // Observing works for a key the channel does not declare, just as for its own attributes.
    channel->addObserver("channel_small_icon",
                         [&](const store::KeyChange& change) { told.push_back(change.newValue); });

    EXPECT_FALSE(channel->setValueForKey(Value("icon.png"), "channel_small_icon"));
    EXPECT_EQ(channel->valueForKey("channel_small_icon"), Value("icon.png"));
    EXPECT_TRUE(channel->valueForKey("Channel_Small_Icon").isNull());
    EXPECT_TRUE(channel->valueForKey("never_set").isNull());

    // Setting again updates the one item; another letter case is another key.
    channel->setValueForKey(Value("icon2.png"), "channel_small_icon");
    channel->setValueForKey(Value("OTHER"), "Channel_Small_Icon");
    EXPECT_EQ(channel->valueForKey("channel_small_icon"), Value("icon2.png"));
    EXPECT_EQ(channel->valueForKey("Channel_Small_Icon"), Value("OTHER"));
    // Two items after three writes: the second write to the lower-case key reused its item, and
    // the other spelling got one of its own.
    EXPECT_EQ(all("ChannelInfo").size(), 2u);
    EXPECT_EQ(channel->toMany("toChannelInfo").size(), 2u);
    // The write to the other spelling is not among these, so observers match the key's exact case
    // too.
    EXPECT_EQ(told, (std::vector<Value>{Value("icon.png"), Value("icon2.png")}));

    // Values other than text are kept as they are.
    const platform::Dictionary nested{{"w", Value(32)}, {"list", platform::Array{Value("a")}}};
    channel->setValueForKey(Value(nested), "channel_icon_info");
    EXPECT_EQ(channel->valueForKey("channel_icon_info"), Value(nested));

    // Setting null keeps the item; own attributes never become items.
    channel->setValueForKey(Value(), "channel_small_icon");
    EXPECT_TRUE(channel->valueForKey("channel_small_icon").isNull());
    channel->setValueForKey(Value("Demo Corp"), "channel_title");
    // The third item is channel_icon_info. Neither the null nor the channel's own title added or
    // removed one.
    EXPECT_EQ(all("ChannelInfo").size(), 3u);
    EXPECT_EQ(channel->valueForKey("channel_title"), Value("Demo Corp"));
}

TEST_F(KeyedAccessTest, TopicIgnoresUnknownKeysWithATraceLine) {
    TraceCapture trace;
    auto* topic = makeTopic(nullptr, "news");
    // Counted before the accesses to show that, unlike a channel, a topic creates no item for a
    // key it does not know.
    const std::size_t objects = context.objectCount();

    EXPECT_TRUE(topic->valueForKey("colour").isNull());
    EXPECT_EQ(
        trace.linesStartingWith("\n\nThe topic  news, is looking for value for key:colour").size(),
        1u);

    trace.clear();
    // An empty error means the write is accepted and dropped; a caller cannot tell from the return
    // value that nothing was stored.
    EXPECT_FALSE(topic->setValueForKey(Value("red"), "colour"));
    EXPECT_TRUE(topic->valueForKey("colour").isNull());
    EXPECT_EQ(context.objectCount(), objects);
    EXPECT_FALSE(trace.lines().empty());
}

TEST_F(KeyedAccessTest, MessageIgnoresUnknownKeys) {
    auto* message = context.insertNew<store::Message>("Message");
    message->setValueForKey(Value("m1"), "msg_id");
    // The description is compared before and after, to catch a write that landed in some other
    // attribute.
    const std::string before = message->description();
    const std::size_t objects = context.objectCount();

    EXPECT_FALSE(message->setValueForKey(Value("x"), "colour"));
    EXPECT_EQ(message->description(), before);
    EXPECT_EQ(context.objectCount(), objects);
    EXPECT_TRUE(message->valueForKey("colour").isNull());
}

TEST_F(KeyedAccessTest, RecordReadsFieldsIgnoringCaseAndEmptyTextForMissing) {
    auto* record = makeRecord("MFGR:DEMO\tFNAM:Ada\tLNAM:Lovelace");
    struct Case {
        const char* key;
        Value expected;
    };
    // A missing field, and an empty key too, gives empty text rather than null, so a caller cannot
    // tell a missing field from an empty one.
    const Case cases[] = {
        {"FNAM", Value("Ada")},      {"fnam", Value("Ada")}, {"FnAm", Value("Ada")},
        {"lnam", Value("Lovelace")}, {"ZZZZ", Value("")},    {"mfgr", Value("DEMO")},
        {"MFGR", Value("DEMO")},     {"", Value("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(record->valueForKey(c.key), c.expected);
        // Dereferencing the text is fine because each expected value in the table is text.
        EXPECT_EQ(record->valueForFieldKey(c.key), *c.expected.asString());
    }
}

TEST_F(KeyedAccessTest, DerivedKeysAnswerThroughKeyedAccess) {
    // The record is needed for the passing filter: without one, topic "a" would be hidden and the
    // summary below would be 0.
    makeRecord("MFGR:DEMO");
    auto* channel = makeChannel("DEMO");
    auto* visible = makeTopic(channel, "a", kPassingFilter, true);
    auto* hidden = makeTopic(channel, "b", kFailingFilter, false);
    auto* open = makeTopic(channel, "c", std::nullopt, false);

    // Of the visible topics "a" is on and "c" is off, which gives -1; the hidden "b" does not
    // count.
    EXPECT_EQ(channel->valueForKey("subscribed"), Value(-1));
    EXPECT_EQ(channel->valueForKey("filtered"), Value(false));
    EXPECT_EQ(channel->valueForKey("channel_was_filtered"), Value("0"));
    EXPECT_EQ(visible->valueForKey("filtered"), Value(false));
    EXPECT_EQ(hidden->valueForKey("filtered"), Value(true));

    // Setting the channel's derived key subscribes its visible topics.
    EXPECT_FALSE(channel->setValueForKey(Value(true), "subscribed"));
    EXPECT_EQ(channel->valueForKey("subscribed"), Value(1));
    EXPECT_EQ(open->valueForKey("subscribed"), Value(true));
    // The hidden topic keeps its false, as it does when setSubscribed is called directly.
    EXPECT_EQ(hidden->valueForKey("subscribed"), Value(false));

    auto* message = context.insertNew<store::Message>("Message");
    // Two keys reach one flag: a write through either name is read back through the other and
    // through the accessor.
    message->setValueForKey(Value(true), "wasUnread");
    EXPECT_EQ(message->valueForKey("unreadAtStartOfSession"), Value(true));
    EXPECT_FALSE(message->setValueForKey(Value(false), "unreadAtStartOfSession"));
    EXPECT_EQ(message->valueForKey("wasUnread"), Value(false));
    EXPECT_FALSE(message->unreadAtStartOfSession());

    // "topics" reaches the topics in title order.
    const auto topics = channel->objectsForKey("topics");
    // The hidden topic is included, so this relationship is not narrowed by filters.
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0]->valueForKey("topic"), Value("a"));
    EXPECT_EQ(topics[2]->valueForKey("topic"), Value("c"));
}

// A reference from primitiveValue stays valid and shows later changes, whatever the attribute
// held when it was taken: text read from a file, text or a scalar set since, or nothing.
TEST_F(KeyedAccessTest, PrimitiveValueReferencesFollowTheAttribute) {
    makeTopic(makeChannel("DEMO"), "news");
    auto* message = context.insertNew<store::Message>("Message");
    message->setValueForKey(Value("m1"), "msg_id");
    message->setValueForKey(Value(platform::Date{100}), "retrieved_date");
    message->setToOne("toTopic", all("Topic").front());

    store::ManagedObjectContext loaded(store::vantleModel());
    // Both steps happen inside the assertion: the context is serialized, and parsing that text
    // into the second context returns an error on failure, so an empty result means success.
    ASSERT_FALSE(store::StoreFile::parse(store::StoreFile::serialize(context), loaded));
    store::ManagedObject* read = loaded.executeFetchRequest({"Message", {}, {}})->front();

    struct Case {
        const char* key;
        Value later;
    };
    // The order matters for "msg_id": the first case replaces text read from the file, and the
    // second replaces that longer text with null. "msg_title" and "msg_deleted" were not set
    // before saving, so their references are taken while there is no value.
    const Case cases[] = {
        {"msg_id", Value("a longer identifier than fits inline in a string")},
        {"msg_id", Value()},
        {"retrieved_date", Value(platform::Date{200})},
        {"msg_title", Value("set after the load")},
        {"msg_deleted", Value(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Must stay a reference. A copy would keep the old value, and the check after the write
        // would fail.
        const Value& held = read->primitiveValueForKey(c.key);
        EXPECT_EQ(held, read->valueForKey(c.key));
        // Asking again gives the same address, so reading does not move the value.
        EXPECT_EQ(&held, &read->primitiveValueForKey(c.key));
        ASSERT_FALSE(read->setValueForKey(c.later, c.key));
        EXPECT_EQ(held, c.later);
        EXPECT_EQ(read->attributeSlotForKey(c.key).value(), c.later);
    }
    // Attributes written after this one did not disturb it.
    EXPECT_EQ(read->valueForKey("retrieved_date"), Value(platform::Date{200}));
    // An unknown key still gives a reference that can be read, to a null value.
    EXPECT_TRUE(read->primitiveValueForKey("no such key").isNull());
}

} // namespace
} // namespace storetest
