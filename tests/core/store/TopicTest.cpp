/*
 * Exercises how a topic takes in messages and finds them again. Service dictionaries go in through
 * setMessages and store-keyed ones through addMessage; the tests then read the result back through
 * messages(), unviewedMessages(), messageWithID() and the raw attributes. Deleting a message only
 * marks it, so the whole store and the topic's own list can differ, and several tests compare
 * both. gtest builds a new fixture for each test, so ids used in one test do not clash with those
 * in another.
 */
#include "core/store/StoreFile.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>

namespace storetest {
namespace {

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// Gives each test one channel, "DEMO", with one topic, "news". Messages sent with the name "news"
// therefore land in this topic.
class TopicMessagesTest : public StoreFixture {
protected:
    TopicMessagesTest() : channel(makeChannel("DEMO")), topic(makeTopic(channel, "news")) {}

    // Collects every Message object of the store, including deleted ones and those without a
    // topic, which topic->messages() leaves out. The static_cast relies on the entity name
    // "Message" yielding store::Message objects.
    std::vector<store::Message*> allMessages() const {
        std::vector<store::Message*> result;
        for (auto* object : all("Message")) {
            result.push_back(static_cast<store::Message*>(object));
        }
        return result;
    }

    // Must stay declared before topic: members are initialised in declaration order, and
    // makeTopic() needs the finished channel.
    store::Channel* channel;
    store::Topic* topic;
};

TEST_F(TopicMessagesTest, ServerMessageBecomesAnUnreadMessageOfItsTopic) {
    // Taken before the call, so that the retrieval date can be bracketed between this moment and a
    // second reading of the clock at the end.
    const double before = Date::now().secondsSince1970;
    // The service's keys id, title, url and description are stored with the prefix msg_, while
    // offer keeps its name. The name key selects the topic.
    topic->setMessages(Array{Value(Dictionary{{"id", Value("m1")},
                                              {"name", Value("news")},
                                              {"title", Value("Ink")},
                                              {"url", Value()},
                                              {"description", Value("Cheap ink")},
                                              {"offer", Value("Ink at half price")}})});
    // Asserted, not just expected, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(topic->messages().size(), 1u);
    store::Message* message = topic->messages().front();
    EXPECT_EQ(message->topic(), topic);
    EXPECT_EQ(message->valueForKey("msg_id"), Value("m1"));
    EXPECT_EQ(message->valueForKey("msg_title"), Value("Ink"));
    EXPECT_EQ(message->valueForKey("msg_description"), Value("Cheap ink"));
    EXPECT_EQ(message->valueForKey("offer"), Value("Ink at half price"));
    EXPECT_TRUE(message->valueForKey("msg_url").isNull()); // the service's nil is skipped
    EXPECT_TRUE(message->unreadAtStartOfSession());
    EXPECT_TRUE(message->isUnviewed());
    EXPECT_FALSE(message->isMessageDeleted());
    // asDate() gives a pointer, so the value is kept in a named local and not in a temporary that
    // would be gone by the next statement.
    const Value retrievedValue = message->valueForKey("retrieved_date");
    const Date* retrieved = retrievedValue.asDate();
    ASSERT_NE(retrieved, nullptr);
    EXPECT_GE(retrieved->secondsSince1970, before);
    EXPECT_LE(retrieved->secondsSince1970, Date::now().secondsSince1970);
}

TEST_F(TopicMessagesTest, StoredMessagesAreNeverStoredAgainButDeletedOnesAre) {
    topic->setMessages(Array{Value(
        Dictionary{{"id", Value("Offer-7")}, {"name", Value("news")}, {"title", Value("first")}})});
    store::Message* first = topic->messages().front();
    first->markAsViewed();

    // Another letter case of the same id, twice in one array: skipped, nothing updated.
    const Value again(
        Dictionary{{"id", Value("OFFER-7")}, {"name", Value("news")}, {"title", Value("second")}});
    topic->setMessages(Array{again, again});
    // Counted over the whole store, so a duplicate would show even if the topic's list did not
    // contain it.
    EXPECT_EQ(allMessages().size(), 1u);
    EXPECT_EQ(first->valueForKey("msg_title"), Value("first"));

    // Once deleted, the same id comes back as a new, unread message.
    first->markDeleted();
    topic->setMessages(Array{again});
    // The deleted message still occupies its place in the store, which makes two objects, while
    // the topic lists only the new one.
    EXPECT_EQ(allMessages().size(), 2u);
    ASSERT_EQ(topic->messages().size(), 1u);
    store::Message* revived = topic->messages().front();
    EXPECT_NE(revived, first);
    EXPECT_EQ(revived->valueForKey("msg_title"), Value("second"));
    EXPECT_TRUE(revived->isUnviewed());
    EXPECT_TRUE(revived->unreadAtStartOfSession());
    // A third spelling of the id, matching neither stored form exactly, must find the new message
    // and not the deleted one.
    EXPECT_EQ(topic->messageWithID(Value("offer-7")), revived);
}

TEST_F(TopicMessagesTest, MessageWithoutNameBelongsToNoTopic) {
    // No name at all, and the service's nil as the name.
    topic->setMessages(Array{Value(Dictionary{{"id", Value("m1")}, {"title", Value("lost")}}),
                             Value(Dictionary{{"id", Value("m2")}, {"name", Value()}})});
    // Both messages are stored although setMessages was called on a real topic: the topic comes
    // from the message's name, not from the object that receives the call.
    ASSERT_EQ(allMessages().size(), 2u);
    for (const auto* message : allMessages()) {
        EXPECT_EQ(message->topic(), nullptr);
    }
    EXPECT_TRUE(topic->messages().empty());
}

TEST_F(TopicMessagesTest, KeyThatDoesNotFitIsLoggedAndTheOthersKept) {
    // Has to exist before setMessages runs, since the lines checked below are written during that
    // call.
    TraceCapture trace;
    // The title is a number while msg_title holds a string, so this one key is refused. The keys
    // around it must still arrive.
    topic->setMessages(Array{Value(Dictionary{{"id", Value("m1")},
                                              {"name", Value("news")},
                                              {"title", Value(42)},
                                              {"offer", Value("kept")},
                                              {"url", Value("http://example.test/")}})});
    ASSERT_EQ(topic->messages().size(), 1u);
    store::Message* message = topic->messages().front();
    EXPECT_TRUE(message->valueForKey("msg_title").isNull());
    EXPECT_EQ(message->valueForKey("msg_id"), Value("m1"));
    EXPECT_EQ(message->valueForKey("offer"), Value("kept"));
    EXPECT_EQ(message->valueForKey("msg_url"), Value("http://example.test/"));

    const auto failures = trace.linesStartingWith("Failed to insert for key ");
    ASSERT_EQ(failures.size(), 1u);
    // Only the start of the line is compared, which leaves the wording after the exception's name
    // free.
    EXPECT_TRUE(failures[0].starts_with("Failed to insert for key msg_title Caught "
                                        "NSInvalidArgumentException:"))
        << failures[0];
    // The closing trace line appears once, which shows that the refused key did not end the call
    // early.
    EXPECT_EQ(trace.linesStartingWith("Our Final Message in Topic:setMessages ").size(), 1u);
}

// A schema like the client's with date attributes whose names hold "time" in several cases.
const store::ManagedObjectModel& modelWithTimeKeys() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for any context made from it.
    static const store::ManagedObjectModel model = [] {
        using A = store::AttributeType;
        std::vector<store::EntityDescription> entities;
        // Each relationship names its inverse on the other entity, here toTopics and toChannel.
        // Both sides have to be changed together when one is renamed.
        entities.emplace_back(
            "Channel", std::vector<store::AttributeDescription>{{"mfgr", A::String}},
            std::vector<store::RelationshipDescription>{{"toTopics", "Topic", true, "toChannel"}},
            store::ObjectFactory::of<store::Channel>());
        entities.emplace_back(
            "Topic", std::vector<store::AttributeDescription>{{"topic", A::String}},
            std::vector<store::RelationshipDescription>{{"toChannel", "Channel", false, "toTopics"},
                                                        {"toMessages", "Message", true, "toTopic"}},
            store::ObjectFactory::of<store::Topic>());
        // Holds no msg_title, msg_url or msg_description, so the messages sent in the test below
        // carry only an id, a name and a time key.
        entities.emplace_back(
            "Message",
            std::vector<store::AttributeDescription>{{"msg_id", A::String},
                                                     {"retrieved_date", A::Date},
                                                     {"msg_viewed_date", A::Date},
                                                     {"msg_deleted", A::Boolean},
                                                     {"wasUnread", A::Boolean},
                                                     {"post_time", A::Date},
                                                     {"EXPIRY_TIME", A::Date},
                                                     {"Timestamp", A::Date}},
            std::vector<store::RelationshipDescription>{{"toTopic", "Topic", false, "toMessages"}},
            store::ObjectFactory::of<store::Message>());
        return store::ManagedObjectModel(std::move(entities));
    }();
    return model;
}

// Uses its own context instead of the fixture because the time keys exist only in the model above.
TEST(TopicTimeKeysTest, KeysHoldingTimeInAnyCaseBecomeDatesFrom32BitSeconds) {
    store::ManagedObjectContext context(modelWithTimeKeys());
    auto* topic = context.insertNew<store::Topic>("Topic");
    // The name has to be set before any message arrives, as the messages find their topic through
    // "news".
    topic->setValueForKey(Value("news"), "topic");
    struct Case {
        const char* key;
        Value seconds;
        double expected;
    };
    // Text is read up to the first character that is no part of the number, so "42 seconds" gives
    // 42, and leading blanks are skipped. Numbers lose their fraction, 1.9 becoming 1. The two
    // overflow cases differ: 4294967301 is 2^32 + 5 and wraps to 5, while the text 99999999999
    // stops at the largest 32-bit value.
    const Case cases[] = {
        {"post_time", Value(1000000000), 1000000000},
        {"EXPIRY_TIME", Value("1234567890"), 1234567890},
        {"Timestamp", Value("42 seconds"), 42},
        {"post_time", Value("  -5"), -5},
        {"post_time", Value(4294967296LL + 5), 5},       // wraps as a 32-bit integer
        {"post_time", Value("99999999999"), 2147483647}, // text saturates
        {"post_time", Value(1.9), 1},
    };
    // The service's nil under a time key is skipped like any other.
    topic->setMessages(Array{
        Value(Dictionary{{"id", Value("nil")}, {"name", Value("news")}, {"post_time", Value()}})});
    ASSERT_NE(topic->messageWithID(Value("nil")), nullptr);
    EXPECT_TRUE(topic->messageWithID(Value("nil"))->valueForKey("post_time").isNull());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.seconds.description());
        // Every case needs an id of its own, m0 to m6, because a message whose id is already
        // stored would be skipped and the old value read back.
        const std::string id = "m" + std::to_string(n++);
        topic->setMessages(Array{
            Value(Dictionary{{"id", Value(id)}, {"name", Value("news")}, {c.key, c.seconds}})});
        store::Message* message = topic->messageWithID(Value(id));
        ASSERT_NE(message, nullptr);
        // Read back under the key as it was sent: time keys get no msg_ prefix and keep their
        // letter case.
        EXPECT_EQ(message->valueForKey(c.key), Value(Date{c.expected}));
    }
}

TEST_F(TopicMessagesTest, AddMessageFindsOrStoresByID) {
    // addMessage takes the store's own attribute names, such as msg_id, where setMessages takes
    // the service's names.
    store::Message* added = topic->addMessage(
        {{"msg_id", Value("a1")}, {"topic", Value("news")}, {"offer", Value("x")}});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->topic(), topic);
    EXPECT_EQ(added->valueForKey("offer"), Value("x"));
    // The same id in another case gives the stored message back unchanged.
    EXPECT_EQ(topic->addMessage({{"msg_id", Value("A1")}, {"offer", Value("y")}}), added);
    EXPECT_EQ(added->valueForKey("offer"), Value("x"));
    EXPECT_EQ(allMessages().size(), 1u);
}

TEST_F(TopicMessagesTest, ChannelAddMessageFindsTheTopicByName) {
    // Stored as "Deals" and asked for below as "DEALS" and "deals", so the lookup must ignore
    // letter case.
    auto* other = makeTopic(channel, "Deals");
    struct Case {
        const char* name;
        Dictionary message;
        store::Topic* expected;
    };
    // The topic key is looked at first and name serves when it is absent. Without a matching topic
    // the result is null; the message is not stored loose, unlike with setMessages.
    const Case cases[] = {
        {"topic key", {{"msg_id", Value("1")}, {"topic", Value("news")}}, topic},
        {"topic key in other case", {{"msg_id", Value("2")}, {"topic", Value("DEALS")}}, other},
        {"name key", {{"msg_id", Value("3")}, {"name", Value("deals")}}, other},
        {"topic wins over name",
         {{"msg_id", Value("4")}, {"topic", Value("news")}, {"name", Value("deals")}},
         topic},
        {"neither", {{"msg_id", Value("5")}}, nullptr},
        {"unknown topic", {{"msg_id", Value("6")}, {"topic", Value("nope")}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store::Message* message = channel->addMessage(c.message);
        if (c.expected == nullptr) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->topic(), c.expected);
        EXPECT_EQ(message->valueForKey("msg_id"), c.message.at("msg_id"));
    }
    // Six cases less the two refused ones leave four messages, so a refusal leaves nothing behind
    // in the store.
    EXPECT_EQ(allMessages().size(), 4u);
}

// A topic is due when it was never checked, has no frequency or a frequency of 0, or when at least
// that many seconds have passed since the last check. A check dated in the future counts as not
// yet due: -3600 seconds elapsed is less than 60.
TEST_F(TopicMessagesTest, DueCheck) {
    const Date now = Date::now();
    struct Case {
        const char* name;
        std::optional<double> secondsAgo; // absent: never checked
        Value frequency;
        bool due;
    };
    // The margins absorb the time the test itself takes: 10 seconds against a day stays not due on
    // a slow machine, and 5 seconds beyond a day is due at once.
    const Case cases[] = {
        {"never checked", std::nullopt, Value(2592000), true},
        {"frequency 0", 0.0, Value(0), true},
        {"no frequency", 10.0, Value(), true},
        {"not yet due", 10.0, Value(86400), false},
        {"just due", 86400.0 + 5, Value(86400), true},
        {"real frequency", 100.0, Value(99.5), true},
        {"checked in the future", -3600.0, Value(60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        topic->setValueForKey(c.frequency, "frequency");
        // The sign is turned, so 10 seconds ago becomes now plus -10. An absent value clears the
        // date left by the previous case, as all cases share one topic.
        topic->setLastMessageCheck(
            c.secondsAgo ? std::optional<Date>(now.addingSeconds(-*c.secondsAgo)) : std::nullopt);
        EXPECT_EQ(topic->timeToCheckMessages(), c.due);
    }
    topic->setLastMessageCheck(now);
    EXPECT_EQ(topic->valueForKey("last_time_checked"), Value(now));
    EXPECT_EQ(topic->lastMessageCheck(), now);
}

// Local time for the scope, as a POSIX time-zone rule.
class ScopedTimeZone {
public:
    // Remembers the present TZ, overwrites it and calls tzset() so that the C library takes up the
    // new rule. The setting holds for the whole process, not just for this thread.
    explicit ScopedTimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ")) {
            // Copied into a string, since the pointer from getenv() may no longer be valid once
            // setenv() has run.
            old_ = old;
        }
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    // Puts the old rule back, or removes TZ if there was none; an empty TZ would not mean the same
    // as an unset one.
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly in the middle of another scope.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // Empty when TZ was not set at all.
    std::optional<std::string> old_;
};

TEST_F(TopicMessagesTest, NewestMessageDateHasALocalFloorOf2002) {
    // Set before the first call that works out the floor. In a POSIX rule a positive offset lies
    // west of UTC, so local midnight is 05:00 UTC.
    ScopedTimeZone zone("XST5");  // five hours behind UTC, no summer time
    const Date floor{1009861200}; // 2002-01-01 05:00 UTC
    EXPECT_EQ(topic->newestMessageDate(), floor);

    auto* old = topic->addMessage({{"msg_id", Value("old")}, {"topic", Value("news")}});
    // Replaces the date given on storing. It lies before the floor, so the floor still wins
    // although a message exists.
    old->setValueForKey(Value(Date{1000000000}), "retrieved_date"); // 2001
    EXPECT_EQ(topic->newestMessageDate(), floor);

    auto* newer = topic->addMessage({{"msg_id", Value("new")}, {"topic", Value("news")}});
    newer->setValueForKey(Value(Date{1200000000}), "retrieved_date");
    auto* middle = topic->addMessage({{"msg_id", Value("mid")}, {"topic", Value("news")}});
    // Added last but dated before the previous one, so the result must be the latest date and not
    // that of the last message added.
    middle->setValueForKey(Value(Date{1100000000}), "retrieved_date");
    EXPECT_EQ(topic->newestMessageDate(), Date{1200000000});

    // Deleted messages do not count.
    newer->markDeleted();
    middle->markDeleted();
    // Only the message from 2001 is left to count, which brings the floor back.
    EXPECT_EQ(topic->newestMessageDate(), floor);
}

// A message counts as unviewed if it has not been viewed or was unread when the session began. The
// second part is renewed when a store is loaded, so the list can shrink then.
TEST_F(TopicMessagesTest, MessagesViewedThisRunStayUnviewedUntilTheStoreIsLoadedAgain) {
    auto add = [&](const char* id) {
        return topic->addMessage({{"msg_id", Value(id)}, {"topic", Value("news")}});
    };
    add("fresh");
    add("seen-now")->markAsViewed();
    add("deleted")->markDeleted();
    auto* cleared = add("cleared");
    // Viewed, stripped of its session flag and then marked unviewed again: it has to be listed
    // both before and after loading.
    cleared->markAsViewed();
    cleared->setUnreadAtStartOfSession(false);
    cleared->markAsUnviewed();
    // Viewed and without the session flag, as a message read in an earlier run would be.
    auto* seenBefore = add("seen-before");
    seenBefore->markAsViewed();
    seenBefore->setUnreadAtStartOfSession(false);

    // Compares ids as a set, so the order in which the topic lists its messages does not matter.
    auto ids = [](const std::vector<store::Message*>& messages) {
        std::set<std::string> out;
        for (const auto* m : messages) {
            out.insert(m->valueForKey("msg_id").stringValue());
        }
        return out;
    };
    using Ids = std::set<std::string>;
    EXPECT_EQ(ids(topic->messages()), (Ids{"fresh", "seen-now", "cleared", "seen-before"}));
    EXPECT_EQ(ids(topic->unviewedMessages()), (Ids{"fresh", "seen-now", "cleared"}));

    // Writing the store out and parsing it into a second context plays the part of a new run.
    // parse() gives a result that tests false on success.
    store::ManagedObjectContext reloaded(store::vantleModel());
    ASSERT_FALSE(store::StoreFile::parse(store::StoreFile::serialize(context), reloaded));
    const auto topics = reloaded.executeFetchRequest({"Topic", {}, {}});
    ASSERT_TRUE(topics && topics->size() == 1);
    auto* loaded = static_cast<store::Topic*>(topics->front());
    EXPECT_EQ(ids(loaded->messages()), (Ids{"fresh", "seen-now", "cleared", "seen-before"}));
    // "seen-now" drops out: its viewed date was saved, and loading clears its session flag
    // accordingly.
    EXPECT_EQ(ids(loaded->unviewedMessages()), (Ids{"fresh", "cleared"}));
    EXPECT_TRUE(loaded->messageWithID(Value("cleared"))->unreadAtStartOfSession());
    EXPECT_FALSE(loaded->messageWithID(Value("seen-now"))->unreadAtStartOfSession());
    // Renewing the flags on load must not count as an edit, or a store just opened would look as
    // if it needed saving.
    EXPECT_FALSE(reloaded.hasChanges());
}

TEST_F(TopicMessagesTest, MessageWithIDComparesIgnoringCaseAndNullMatchesAny) {
    EXPECT_EQ(topic->messageWithID(Value()), nullptr);
    auto* message = topic->addMessage({{"msg_id", Value("Abc")}, {"topic", Value("news")}});
    EXPECT_EQ(topic->messageWithID(Value("aBC")), message);
    // Asked while the topic holds a single message, so which one a null id picks is not in
    // question.
    EXPECT_EQ(topic->messageWithID(Value()), message);
    // The whole id is compared; a leading part of it is no match.
    EXPECT_EQ(topic->messageWithID(Value("Ab")), nullptr);
    // Numbers compare by their decimal text.
    auto* numbered = topic->addMessage({{"msg_id", Value("17")}, {"topic", Value("news")}});
    EXPECT_EQ(topic->messageWithID(Value(17)), numbered);
}

// The id index follows messages that are renamed, deleted, stored again under a deleted id and
// moved to another topic.
TEST_F(TopicMessagesTest, MessageLookupStaysInStepWithTheMessages) {
    auto* first = topic->addMessage({{"msg_id", Value("m1")}, {"topic", Value("news")}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(topic->messageWithID(Value("M1")), first);
    // A result that tests false means the value was accepted. Writing the attribute directly must
    // move the message to its new id in the lookup, not only a change made through addMessage.
    ASSERT_FALSE(first->setValueForKey(Value("m2"), "msg_id"));
    EXPECT_EQ(topic->messageWithID(Value("m1")), nullptr);
    EXPECT_EQ(topic->messageWithID(Value("m2")), first);

    first->markDeleted();
    EXPECT_EQ(topic->messageWithID(Value("m2")), nullptr);
    // The id of a deleted message is free again, so this must store a second object instead of
    // handing back the first.
    auto* again = topic->addMessage({{"msg_id", Value("M2")}, {"topic", Value("news")}});
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(topic->messageWithID(Value("m2")), again);

    auto* elsewhere = context.insertNew<store::Topic>("Topic");
    // Changes only the relationship. The new topic has no name, so the lookup must follow toTopic
    // and not the topic text.
    again->setToOne("toTopic", elsewhere);
    EXPECT_EQ(topic->messageWithID(Value("m2")), nullptr);
    EXPECT_EQ(elsewhere->messageWithID(Value("m2")), again);
}

} // namespace
} // namespace storetest
