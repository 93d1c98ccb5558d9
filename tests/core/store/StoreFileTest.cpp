/*
 * Exercises saving an object graph as XML and loading it again, along with the handling of files
 * that are damaged, missing or of an odd kind. Most round-trip tests build a graph in the
 * fixture's context, write it, read it into a second context that already holds objects, and
 * compare the two. Failure tests expect a named error and an emptied context. The save tests start
 * from an existing file and check that a failed save leaves it and its folder as they were. The
 * last tests cover moving unreadable files aside and the edited state of a document.
 */
#include "core/store/StoreFile.h"

#include "core/store/PersistentDocument.h"
#include "tests/support/StoreTestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>

namespace storetest {
namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;
using store::StoreFile;

// What a context holds, one line per attribute and relationship of every object, with value
// types, so that a difference shows as a readable diff.
std::string typedText(const Value& value) {
    // Indexed by the number of the value's type, so the order must follow the type enumeration,
    // and a type added there needs its name here.
    static const char* names[] = {"null", "bool", "int",   "real", "string",
                                  "date", "data", "array", "dict"};
    // The type name goes first so that values with equal text but different types, such as an
    // integer and its string form, give different lines.
    std::string out = names[static_cast<int>(value.type())];
    out += ':';
    // Containers recurse and end each item with a comma, the last one too: an array holding the
    // string two becomes array:[string:'two',]. The text is only compared, never parsed.
    if (const auto* array = value.asArray()) {
        out += '[';
        for (const auto& item : *array) {
            out += typedText(item) + ',';
        }
        return out + ']';
    }
    if (const auto* dict = value.asDictionary()) {
        out += '{';
        for (const auto& [key, item] : *dict) {
            out += key + '=' + typedText(item) + ',';
        }
        return out + '}';
    }
    if (const auto* date = value.asDate()) {
        char buf[64];
        // Seventeen significant digits tell any two finite doubles apart, so even a change in the
        // last bit of a time shows up. The same format serves reals below.
        std::snprintf(buf, sizeof buf, "%.17g", date->secondsSince1970);
        return out + buf;
    }
    if (const auto* real = value.asReal()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", *real);
        return out + buf;
    }
    return out + "'" + value.description() + "'";
}

std::string dumpGraph(const store::ManagedObjectContext& context) {
    // Ordered by object id, so the dump does not depend on the order in which a context lists its
    // entities or objects. Order within a relationship does remain visible.
    std::map<std::uint64_t, std::string> byID;
    for (const auto& entity : context.model().entities()) {
        for (const store::ManagedObject* object : context.objectsOfEntity(entity.index())) {
            std::string& out = byID[object->objectID()];
            const std::string head = std::to_string(object->objectID()) + " " + entity.name() + ".";
            // The position in the entity's attribute list is also the index primitiveValue takes,
            // so name and value stay paired.
            for (std::size_t i = 0; i < entity.attributes().size(); ++i) {
                out += head + entity.attributes()[i].name + " = " +
                       typedText(object->primitiveValue(i)) + "\n";
            }
            for (const auto& relationship : entity.relationships()) {
                out += head + relationship.name + " ->";
                // To-one relationships are printed through toMany as well. Members appear as ids
                // in their held order, so a reordered relationship makes two dumps differ.
                for (const auto* member : object->toMany(relationship.name)) {
                    out += " " + std::to_string(member->objectID());
                }
                out += "\n";
            }
        }
    }
    std::string all;
    for (const auto& [id, text] : byID) {
        all += text;
    }
    return all;
}

// Strings that XML treats specially or that whitespace handling could lose.
const std::vector<std::string>& awkwardStrings() {
    // Positions matter: the graph uses entries 0 and 2 by index, and a test expects text_5 to be
    // the single space, so new strings belong at the end. XML parsers turn a bare carriage return
    // into a line feed, and XML 1.0 does not allow the bell and escape characters even as
    // references, so these strings survive only if the writer encodes them specially.
    static const std::vector<std::string> strings = {
        "<Demo & \"Co\" 'x'>",
        "]]> &amp; &#65; <![CDATA[x]]>",
        "line1\nline2\r\nline3\rend",
        "\ttabbed\tvalue\t",
        "   leading and trailing   ",
        " ",
        "\n",
        "",
        "Z\xC3\xBCrich \xE2\x98\x83 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xA8",
        "bell\x07 and escape\x1B",
    };
    return strings;
}

// Tests that want a populated context call buildFullGraph themselves; the empty-store test relies
// on the context being left untouched.
class StoreFileTest : public StoreFixture {
protected:
    // A graph that uses every attribute type and every relationship of the schema.
    void buildFullGraph() {
        auto* channel =
            makeChannel("DEMO", awkwardStrings()[0], "(eq (field \"FNAM\")\n\t\"Bob\")");
        channel->setValueForKey(Value("1"), "channel_was_filtered");
        int n = 0;
        // Gives the keys text_0 to text_9, one for each string.
        for (const auto& text : awkwardStrings()) {
            channel->setValueForKey(Value(text), "text_" + std::to_string(n++));
        }
        // The real 2.0 must not come back as an integer, which the type names in the dump would
        // reveal. One key holds markup characters, so keys need escaping as much as values do, and
        // the inner empty dictionary must stay distinct from a missing value.
        channel->setValueForKey(
            Value(Dictionary{{"w", Value(32)},
                             {"scale", Value(1.5)},
                             {"whole real", Value(2.0)},
                             {"a<b&\"c\"", Value("special key")},
                             {"nested", Value(Dictionary{{"flag", Value(true)},
                                                         {"off", Value(false)},
                                                         {"empty", Value(Dictionary{})}})}}),
            "channel_icon_info");
        // The last item is the smallest 64-bit integer. It is written as a subtraction because
        // 9223372036854775808 does not fit a long long literal, so negating it directly would not
        // work. The null in the middle must keep its place in the array.
        channel->setValueForKey(Value(Array{Value(1), Value("two"), Value(), Value(Date{12.5}),
                                            Value(Data{0, 1, 0xfe, 0xff}), Value(Array{}),
                                            Value(-9223372036854775807LL - 1)}),
                                "channel_list");
        // Bytes on both sides of the sign bit, and one needing a leading zero, show errors in
        // turning bytes to hex digits and back.
        channel->setValueForKey(Value(Data{0x00, 0x7f, 0x80, 0xff}), "channel_small_icon");
        // Empty data has to return as data of length zero, not as null or an empty string.
        channel->setValueForKey(Value(Data{}), "channel_empty_data");
        // 0.1 has no exact binary form, so it returns unchanged only if enough digits are written.
        channel->setValueForKey(Value(0.1), "channel_real");
        channel->setValueForKey(Value(1e300), "channel_huge");
        // A time before 1970 with a fraction: both the sign and the quarter second must survive.
        channel->setValueForKey(Value(Date{-86400.25}), "channel_date");
        channel->setValueForKey(Value(true), "channel_bool");

        // The three topics cover subscribed as true, false and unset, and give frequency an
        // integer, a fraction and the largest 64-bit integer, which a double cannot hold exactly.
        auto* daily = makeTopic(channel, "daily", "\"1\"", true);
        daily->setValueForKey(Value(86400), "frequency");
        daily->setValueForKey(Value(Date{1234567890.123}), "last_time_checked");
        daily->setValueForKey(Value("FNAM\tLNAM"), "fields");
        daily->setValueForKey(Value(awkwardStrings()[2]), "topic_description");
        auto* weekly = makeTopic(channel, "weekly", std::nullopt, false);
        weekly->setValueForKey(Value(0.25), "frequency");
        auto* never = makeTopic(channel, "never");
        never->setValueForKey(Value(9223372036854775807LL), "frequency");

        // Messages of two topics, inserted alternately.
        for (int i = 0; i < 6; ++i) {
            // Even numbers go to daily and odd ones to weekly, so m0, m2 and m4 belong to daily.
            // As m4 is marked deleted below, daily later lists two messages.
            store::Topic* owner = i % 2 == 0 ? daily : weekly;
            auto* message = context.insertNew<store::Message>("Message");
            message->setValueForKey(Value("m" + std::to_string(i)), "msg_id");
            message->setValueForKey(Value(awkwardStrings()[i % awkwardStrings().size()]),
                                    "msg_title");
            message->setValueForKey(Value("http://example.test/?a=1&b=<2>"), "msg_url");
            message->setValueForKey(Value(Date{1600000000.0 + i}), "retrieved_date");
            // Messages 0 and 3 count as viewed. The wasUnread value below uses the same remainder
            // and must stay in step with it, or the dump taken after loading would differ from
            // this graph.
            if (i % 3 == 0) {
                message->setValueForKey(Value(Date{1700000000.5}), "msg_viewed_date");
            }
            message->setValueForKey(Value(i == 4), "msg_deleted");
            // As loading recomputes it.
            message->setValueForKey(Value(i % 3 != 0), "wasUnread");
            message->setToOne("toTopic", owner);
        }
        // Mixes a two-byte UTF-8 letter with an apostrophe, an ampersand and angle brackets inside
        // a record's field values.
        makeRecord("MFGR:DEMO\tFNAM:Zo\xC3\xAB\tLNAM:<O'Neil & Sons>");
        store::ManagedObject* pref = context.insertNewObject("Prefs");
        pref->setValueForKey(Value("usid"), "prefKey");
        pref->setValueForKey(Value("0F3C2B9E-3D0A-4C55-9E7B-2A4A3D6C1E90"), "prefValue");
        store::ManagedObject* file = context.insertNewObject("FileInfo");
        file->setValueForKey(Value("demo record.vantlerec"), "id");
    }

    // Puts something in the context so that an emptied context shows.
    static void fill(store::ManagedObjectContext& target) {
        target.insertNewObject("Channel");
        target.insertNewObject("Topic");
    }
};

TEST_F(StoreFileTest, EveryValueAndRelationshipSurvivesSaveAndLoad) {
    buildFullGraph();
    TempDir dir;
    const auto path = dir / "vantle.xml";
    // save, load and parse return an error that is empty on success, so ASSERT_FALSE is the check
    // for success here and in the tests below.
    ASSERT_FALSE(StoreFile::save(context, path));

    store::ManagedObjectContext loaded(store::vantleModel());
    fill(loaded);
    ASSERT_FALSE(StoreFile::load(path, loaded));
    // One comparison covers ids, value types, values and the order of relationship members.
    EXPECT_EQ(dumpGraph(loaded), dumpGraph(context));
    // Filling a context from a file must not count as editing it, although it inserts objects.
    EXPECT_FALSE(loaded.hasChanges());
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(StoreFile::serialize(loaded), readBytes(path));

    // Spot checks through the entity classes.
    const auto channels = loaded.executeFetchRequest({"Channel", {}, {}});
    // Exactly one channel also shows that the one put in by fill is gone.
    ASSERT_TRUE(channels && channels->size() == 1);
    // The cast relies on objects of the entity Channel being created as store::Channel.
    auto* channel = static_cast<store::Channel*>(channels->front());
    EXPECT_EQ(channel->valueForKey("channel_small_icon"), Value(Data{0x00, 0x7f, 0x80, 0xff}));
    EXPECT_EQ(channel->valueForKey("text_5"), Value(" "));
    ASSERT_NE(channel->topicByName("daily"), nullptr);
    EXPECT_EQ(channel->topicByName("daily")->messages().size(), 2u); // one of three deleted
    const auto files = loaded.executeFetchRequest({"FileInfo", {}, {}});
    ASSERT_TRUE(files && files->size() == 1);
    EXPECT_EQ(files->front()->valueForKey("id"), Value("demo record.vantlerec"));
}

TEST_F(StoreFileTest, IdsAreStableAndNewObjectsGetFreshOnes) {
    buildFullGraph();
    store::ManagedObjectContext loaded(store::vantleModel());
    // Goes through the bytes in memory, since the file system plays no part in keeping ids.
    ASSERT_FALSE(StoreFile::parse(StoreFile::serialize(context), loaded));
    // Pairs each id with its entity, so an id that moved to an object of another kind would be
    // noticed too.
    std::map<std::uint64_t, std::string> before;
    for (const auto& entity : context.model().entities()) {
        for (const auto* object : context.objectsOfEntity(entity.index())) {
            before.emplace(object->objectID(), entity.name());
        }
    }
    std::map<std::uint64_t, std::string> after;
    for (const auto& entity : loaded.model().entities()) {
        for (const auto* object : loaded.objectsOfEntity(entity.index())) {
            after.emplace(object->objectID(), entity.name());
        }
    }
    EXPECT_EQ(after, before);
    const std::uint64_t fresh = loaded.insertNewObject("Message")->objectID();
    EXPECT_FALSE(before.contains(fresh));
    // The map is ordered by id, so its last key is the highest one loaded. New ids must start
    // above it to avoid meeting an id already in use.
    EXPECT_GT(fresh, before.rbegin()->first);
    EXPECT_TRUE(loaded.hasChanges());
}

TEST_F(StoreFileTest, EmptyStoreRoundTrips) {
    store::ManagedObjectContext loaded(store::vantleModel());
    fill(loaded);
    ASSERT_FALSE(StoreFile::parse(StoreFile::serialize(context), loaded));
    // The two objects from fill must go even though the file brings none to replace them.
    EXPECT_EQ(loaded.objectCount(), 0u);
}

// --- Files that cannot be read -------------------------------------------------------------

std::string storeWith(const std::string& body, const std::string& version = "1") {
    // Wraps a body in the root element without adding a schema. Bodies that load through it
    // therefore show that a file may leave the schema out; cases about the schema supply their
    // own.
    return "<?xml version=\"1.0\"?>\n<vantle-store version=\"" + version + "\">" + body +
           "</vantle-store>";
}

TEST_F(StoreFileTest, MalformedFilesGiveAnErrorAndAnEmptyContext) {
    buildFullGraph();
    const std::string valid = StoreFile::serialize(context);
    // Builds 100 nested arrays inside one value. The test fixes only that this depth is refused,
    // not where the limit lies.
    std::string deep = "<ChannelInfo object-id=\"1\"><value key=\"channelInfoValue\">";
    for (int i = 0; i < 100; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 100; ++i) {
        deep += "</array>";
    }
    deep += "</value></ChannelInfo>";

    struct Case {
        const char* name;
        std::string bytes;
    };
    // The truncated cases cut a real store at three depths: in the middle, five characters into
    // the closing root tag, and just after the opening objects tag, whose nine characters are
    // kept. The rest start from a small body with one thing wrong each, moving from the root and
    // version through the schema to ids, references and typed values. The hex text abc fails for
    // its odd length, zz for its digits.
    const Case cases[] = {
        {"empty file", ""},
        {"not XML", "this is not a store"},
        {"broken XML", "<vantle-store version=\"1\"><objects><Channel object-id=\"1\"></objects>"},
        {"truncated at half", valid.substr(0, valid.size() / 2)},
        {"truncated in the closing tag", valid.substr(0, valid.rfind("</vantle-store>") + 5)},
        {"truncated after the schema", valid.substr(0, valid.find("<objects>") + 9)},
        {"wrong root", "<other-store version=\"1\"><objects/></other-store>"},
        {"wrong version", storeWith("<objects/>", "2")},
        {"version zero", storeWith("<objects/>", "0")},
        {"version not a number", storeWith("<objects/>", "one")},
        {"no version", "<vantle-store><objects/></vantle-store>"},
        {"unknown entity in the schema",
         storeWith("<schema><entity name=\"Widget\"/></schema><objects/>")},
        {"mismatched schema type", storeWith("<schema><entity name=\"Channel\"><attribute "
                                             "name=\"mfgr\" type=\"date\"/></entity></schema>")},
        {"unknown attribute in the schema",
         storeWith("<schema><entity name=\"Channel\"><attribute name=\"colour\" "
                   "type=\"string\"/></entity></schema>")},
        {"unknown type name", storeWith("<schema><entity name=\"Channel\"><attribute "
                                        "name=\"mfgr\" type=\"text\"/></entity></schema>")},
        {"object of unknown entity", storeWith("<objects><Widget object-id=\"1\"/></objects>")},
        {"object without id", storeWith("<objects><Channel mfgr=\"DEMO\"/></objects>")},
        {"id zero", storeWith("<objects><Channel object-id=\"0\"/></objects>")},
        {"id not a number", storeWith("<objects><Channel object-id=\"x1\"/></objects>")},
        {"unknown key", storeWith("<objects><Channel object-id=\"1\" colour=\"red\"/></objects>")},
        {"dangling reference", storeWith("<objects><Channel object-id=\"1\"/><Topic "
                                         "object-id=\"2\" toChannel=\"99\"/></objects>")},
        {"reference to the wrong entity", storeWith("<objects><Message object-id=\"1\"/><Topic "
                                                    "object-id=\"2\" toChannel=\"1\"/></objects>")},
        {"reference not a number", storeWith("<objects><Channel object-id=\"1\"/><Topic "
                                             "object-id=\"2\" toChannel=\"one\"/></objects>")},
        {"two targets for a to-one",
         storeWith("<objects><Channel object-id=\"1\"/><Channel object-id=\"3\"/>"
                   "<Topic object-id=\"2\" toChannel=\"1 3\"/></objects>")},
        {"duplicate id",
         storeWith("<objects><Channel object-id=\"1\"/><Topic object-id=\"1\"/></objects>")},
        {"bad date text",
         storeWith("<objects><Topic object-id=\"1\" last_time_checked=\"yesterday\"/></objects>")},
        {"bad boolean",
         storeWith("<objects><Topic object-id=\"1\" subscribed=\"yes\"/></objects>")},
        {"bad number",
         storeWith("<objects><Topic object-id=\"1\" frequency=\"12abc\"/></objects>")},
        {"typed value for a plain attribute",
         storeWith(
             "<objects><Channel object-id=\"1\"><value key=\"mfgr\"><string>x</string></value>"
             "</Channel></objects>")},
        {"value element without a value",
         storeWith("<objects><ChannelInfo object-id=\"1\"><value key=\"channelInfoValue\"/>"
                   "</ChannelInfo></objects>")},
        {"odd hex data", storeWith("<objects><ChannelInfo object-id=\"1\"><value "
                                   "key=\"channelInfoValue\"><data>abc</data></value>"
                                   "</ChannelInfo></objects>")},
        {"bad hex data", storeWith("<objects><ChannelInfo object-id=\"1\"><value "
                                   "key=\"channelInfoValue\"><data>zz</data></value>"
                                   "</ChannelInfo></objects>")},
        {"unknown value kind", storeWith("<objects><ChannelInfo object-id=\"1\"><value "
                                         "key=\"channelInfoValue\"><blob/></value>"
                                         "</ChannelInfo></objects>")},
        {"dictionary entry without key",
         storeWith("<objects><ChannelInfo object-id=\"1\"><value key=\"channelInfoValue\"><dict>"
                   "<string>x</string></dict></value></ChannelInfo></objects>")},
        {"bad integer in a value", storeWith("<objects><ChannelInfo object-id=\"1\"><value "
                                             "key=\"channelInfoValue\"><integer>1x</integer>"
                                             "</value></ChannelInfo></objects>")},
        {"values nested too deep", storeWith("<objects>" + deep + "</objects>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, filled target for each case, so that the emptiness checked below comes from
        // this parse and not from an earlier one.
        store::ManagedObjectContext target(store::vantleModel());
        fill(target);
        const auto error = StoreFile::parse(c.bytes, target);
        // ASSERT rather than EXPECT because the error is dereferenced next. It leaves the whole
        // test, so later cases do not run after such a failure.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->name, "StoreFormatError");
        EXPECT_FALSE(error->reason.empty());
        EXPECT_EQ(target.objectCount(), 0u);
        // The emptied context must still answer a fetch, with an empty list rather than an error.
        EXPECT_TRUE(target.executeFetchRequest({"Channel", {}, {}})->empty());
    }

    // The hand-written form itself is readable, indentation and all.
    store::ManagedObjectContext target(store::vantleModel());
    // Shows that the cases above fail for their particular defect and not because of the
    // hand-written style they share.
    ASSERT_FALSE(StoreFile::parse(storeWith("<objects>\n <Channel object-id=\"1\"/>\n"
                                            " <Topic object-id=\"2\" toChannel=\"1\"/>\n"
                                            " <FileInfo object-id=\"3\" id=\"a.vantlerec\"/>\n"
                                            " <ChannelInfo object-id=\"4\">\n"
                                            "  <value key=\"channelInfoValue\">\n"
                                            "   <array>\n   </array>\n  </value>\n"
                                            " </ChannelInfo>\n</objects>"),
                                  target));
    EXPECT_EQ(target.objectCount(), 4u);
    const auto files = target.executeFetchRequest({"FileInfo", {}, {}});
    ASSERT_TRUE(files && files->size() == 1);
    // FileInfo has an attribute called id, which must not be mixed up with object-id: here they
    // are a.vantlerec and 3.
    EXPECT_EQ(files->front()->valueForKey("id"), Value("a.vantlerec"));
    const auto infos = target.executeFetchRequest({"ChannelInfo", {}, {}});
    ASSERT_TRUE(infos && infos->size() == 1);
    // The line break and spaces between the array tags must not turn into an item.
    EXPECT_EQ(infos->front()->valueForKey("channelInfoValue"), Value(Array{}));
}

// Ids of the objects a to-many holds, in its order.
std::vector<std::uint64_t> memberIDs(const store::ManagedObject& owner, const char* relationship) {
    std::vector<std::uint64_t> ids;
    for (const auto* member : owner.toMany(relationship)) {
        ids.push_back(member->objectID());
    }
    return ids;
}

const store::ManagedObject* objectWithID(const store::ManagedObjectContext& context,
                                         const std::string& entity, std::uint64_t id) {
    // Searches all objects of the entity one by one and returns null if none has the id. The
    // entity must exist in the model, since the fetch result is used unchecked. The object still
    // belongs to the context.
    const auto objects = context.executeFetchRequest({entity, {}, {}});
    for (const auto* object : *objects) {
        if (object->objectID() == id) {
            return object;
        }
    }
    return nullptr;
}

// Channels with the ids 1 to `last`.
std::string channelsUpTo(int last) {
    // For 2 this gives channel elements with the ids 1 and 2; for anything below 1 the text is
    // empty.
    std::string objects;
    for (int id = 1; id <= last; ++id) {
        objects += "<Channel object-id=\"" + std::to_string(id) + "\"/>";
    }
    return objects;
}

// Files written by hand or by other versions: objects before the ones they refer to, ids far
// apart and in any order, attributes in any order.
TEST_F(StoreFileTest, ReferencesResolveInFileOrderWhereverTheirTargetsAre) {
    // Topic 10 names channel 7 before that channel has been read, and message 3 names topic 11 the
    // same way. References can therefore be resolved only after all objects are known.
    store::ManagedObjectContext target(store::vantleModel());
    ASSERT_FALSE(StoreFile::parse(
        storeWith("<objects>"
                  "<Topic object-id=\"10\" toChannel=\"7\"/>"
                  "<Message object-id=\"2\" toTopic=\"10\" msg_id=\"a\"/>"
                  "<Message toTopic=\"11\" object-id=\"3\" msg_id=\"b\"/>"
                  "<Message msg_id=\"c\" object-id=\"4\" toTopic=\"10\"/>"
                  "<Channel object-id=\"7\" mfgr=\"DEMO\"/>"
                  "<Topic object-id=\"11\" toChannel=\"7\" topic=\"later\"/>"
                  "<Message object-id=\"5000000000\" toTopic=\"10\" msg_id=\"d\"/>"
                  "<Message object-id=\"1\" toTopic=\"11\" wasUnread=\"1\" msg_id=\"e\"/>"
                  "</objects>"),
        target));
    EXPECT_EQ(target.objectCount(), 8u);
    // Members follow the file and not their ids. This shows best in topic 11, where message 3
    // comes before message 1. The id 5000000000 lies beyond 32 bits and must not be cut short.
    EXPECT_EQ(memberIDs(*objectWithID(target, "Topic", 10), "toMessages"),
              (std::vector<std::uint64_t>{2, 4, 5000000000}));
    EXPECT_EQ(memberIDs(*objectWithID(target, "Topic", 11), "toMessages"),
              (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(memberIDs(*objectWithID(target, "Channel", 7), "toTopics"),
              (std::vector<std::uint64_t>{10, 11}));
    const auto* message = objectWithID(target, "Message", 3);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->valueForKey("msg_id"), Value("b"));
    EXPECT_EQ(message->toOne("toTopic"), objectWithID(target, "Topic", 11));
    // Even a very high id in the file pushes the next new id above it.
    EXPECT_GT(target.insertNewObject("Message")->objectID(), 5000000000u);

    // A far id read before the near ones grew up to it.
    store::ManagedObjectContext many(store::vantleModel());
    // Channel 3000 comes first, then 2100 channels with low ids, then a topic pointing back at
    // 3000. The lookup must still find the first channel after all the others were added.
    ASSERT_FALSE(
        StoreFile::parse(storeWith("<objects><Channel object-id=\"3000\"/>" + channelsUpTo(2100) +
                                   "<Topic object-id=\"2101\" toChannel=\"3000\"/>"
                                   "</objects>"),
                         many));
    EXPECT_EQ(memberIDs(*objectWithID(many, "Channel", 3000), "toTopics"),
              (std::vector<std::uint64_t>{2101}));
}

// A fault in an object is reported, not one in a reference read before it, and ids far apart
// are told apart as well as near ones.
TEST_F(StoreFileTest, FaultsOfObjectsAreReportedBeforeFaultsOfReferences) {
    // reasonHolds is only a part of the expected reason, so the wording around it may change.
    struct Case {
        const char* name;
        std::string objects;
        const char* reasonHolds;
    };
    // In the first two cases the bad reference stands earlier in the file, yet the later object's
    // error must win: references are judged after every object has been read. The third case
    // repeats the double target alone, to show that it is reported once nothing else is wrong. The
    // last two expect the repeated id to be named in full.
    const Case cases[] = {
        {"dangling reference, then a bad value",
         "<Topic object-id=\"2\" toChannel=\"99\"/><Topic object-id=\"3\" "
         "subscribed=\"yes\"/>",
         "bad value for Topic.subscribed"},
        {"second target, then an unknown key",
         "<Channel object-id=\"1\"/><Channel object-id=\"3\"/>"
         "<Topic object-id=\"2\" toChannel=\"1 3\"/><Topic object-id=\"4\" colour=\"red\"/>",
         "unknown key Topic.colour"},
        {"second target",
         "<Channel object-id=\"1\"/><Channel object-id=\"3\"/>"
         "<Topic object-id=\"2\" toChannel=\"1 3\"/>",
         "two targets"},
        {"duplicate of a far id",
         "<Channel object-id=\"9000000000\"/><Topic object-id=\"9000000000\"/>",
         "duplicate object id 9000000000"},
        {"duplicate of a far id once near ones reached it",
         "<Channel object-id=\"3000\"/>" + channelsUpTo(2100) + "<Channel object-id=\"3000\"/>",
         "duplicate object id 3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store::ManagedObjectContext target(store::vantleModel());
        fill(target);
        const auto error =
            StoreFile::parse(storeWith("<objects>" + c.objects + "</objects>"), target);
        ASSERT_TRUE(error);
        // On failure the actual reason is printed, which a bare position comparison would not
        // show.
        EXPECT_NE(error->reason.find(c.reasonHolds), std::string::npos) << error->reason;
        EXPECT_EQ(target.objectCount(), 0u);
    }
}

TEST_F(StoreFileTest, FilesThatCannotBeReadGiveAnErrorAndAnEmptyContext) {
    TempDir dir;
    writeBytes(dir / "empty.xml", "");
    std::filesystem::create_directory(dir / "folder.xml");
    struct Case {
        const char* name;
        std::filesystem::path path;
        const char* error;
    };
    // The error name separates two stages: a path that yields no bytes gives StoreReadError, while
    // an empty file can be read and fails only as a store, with StoreFormatError.
    const Case cases[] = {
        {"missing file", dir / "absent.xml", "StoreReadError"},
        {"a folder", dir / "folder.xml", "StoreReadError"},
        {"empty file", dir / "empty.xml", "StoreFormatError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store::ManagedObjectContext target(store::vantleModel());
        fill(target);
        const auto error = StoreFile::load(c.path, target);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->name, c.error);
        EXPECT_EQ(target.objectCount(), 0u);
    }
}

// --- Atomic save ---------------------------------------------------------------------------

// Runs the save in a child process (after `prepare` there) and answers whether the child saw
// it fail; the parent's state is left alone.
bool saveFailsInChild(const store::ManagedObjectContext& context, const std::filesystem::path& path,
                      void (*prepare)()) {
    // A separate process is needed because the changes made by prepare, such as giving up user
    // rights or lowering the file size limit, would otherwise stay in force for the following
    // tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (prepare != nullptr) {
            prepare();
        }
        // The exit code is 0 when save returned an error. _exit ends the child without running
        // destructors or flushing copied output buffers, so it neither cleans up the parent's
        // folders nor prints test output twice.
        _exit(StoreFile::save(context, path) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as false, so a crash during the save is not mistaken for a
    // reported failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void becomeNobody() {
    // Root is not bound by folder permissions, so the read-only folder would not stop it. The
    // group ids change first because the right to change them is lost along with the root user id.
    // Any other user is already bound and stays as is.
    if (::geteuid() == 0) {
        ::setresgid(65534, 65534, 65534);
        ::setresuid(65534, 65534, 65534);
    }
}

void limitFileSize() {
    ::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write beyond 512 bytes returns an error to the caller instead of
    // killing the process, so save gets the chance to report it.
    const rlimit limit{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Gives each test a folder holding one file with known text and the mode 0640, over a context with
// the full graph. The old text is deliberately no valid store, so new content cannot be confused
// with it.
class AtomicSaveTest : public StoreFileTest {
protected:
    void SetUp() override {
        buildFullGraph();
        old = "<old store, not to be touched>";
        writeBytes(dir / "vantle.xml", old);
        ::chmod((dir / "vantle.xml").c_str(), 0640);
    }
    void expectOldFileIntact() const {
        EXPECT_EQ(readBytes(dir / "vantle.xml"), old);
        // Comparing the whole folder listing catches a leftover under any name, so a test that
        // adds entries of its own must remove them first or make its own comparison.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"vantle.xml"}); // no temporary left
    }

    TempDir dir;
    std::string old;
};

TEST_F(AtomicSaveTest, SuccessfulSaveReplacesTheFileAndKeepsItsMode) {
    ASSERT_FALSE(StoreFile::save(context, dir / "vantle.xml"));
    // The expected bytes come from serialize, so this checks the writing and replacing of the
    // file, not the format itself.
    EXPECT_EQ(readBytes(dir / "vantle.xml"), StoreFile::serialize(context));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"vantle.xml"});
    struct stat info {};
    ASSERT_EQ(::stat((dir / "vantle.xml").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. A file made by mkstemp starts as
    // 0600, so 0640 appears only if the old mode is carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicSaveTest, SaveIntoAReadOnlyFolderFails) {
    // Without write permission on the folder no temporary file can be created in it, although
    // vantle.xml itself could still be reached. The mode is restored before the folder is
    // inspected.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_TRUE(saveFailsInChild(context, dir / "vantle.xml", becomeNobody));
    ::chmod(dir.path().c_str(), 0700);
    expectOldFileIntact();
}

TEST_F(AtomicSaveTest, SaveThatCannotBeWrittenInFullFails) {
    // The failure depends on the store being larger than the limit set in the child. If the graph
    // shrank to 512 bytes or less, the save would succeed.
    ASSERT_GT(StoreFile::serialize(context).size(), 512u);
    EXPECT_TRUE(saveFailsInChild(context, dir / "vantle.xml", limitFileSize));
    expectOldFileIntact();
}

TEST_F(AtomicSaveTest, SaveOverSomethingThatCannotBeReplacedFails) {
    // A file cannot be renamed over a directory, so the save gets as far as its last step and
    // fails there. The temporary must then be removed, and the folder's content must be untouched.
    std::filesystem::create_directory(dir / "store.xml");
    writeBytes(dir / "store.xml" / "inside", "x");
    const auto error = StoreFile::save(context, dir / "store.xml");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "StoreWriteError");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"store.xml", "vantle.xml"}));
    EXPECT_EQ(readBytes(dir / "store.xml" / "inside"), "x");
}

TEST_F(AtomicSaveTest, SaveIntoAVanishedFolderFails) {
    // Creating and removing the folder guarantees a parent path that does not exist.
    std::filesystem::create_directory(dir / "gone");
    std::filesystem::remove(dir / "gone");
    const auto error = StoreFile::save(context, dir / "gone" / "vantle.xml");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "StoreWriteError");
    // save must report the missing folder rather than create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    expectOldFileIntact();
}

// --- Odd store files: FIFOs, symbolic links, temporaries of cut-short saves ------------------

TEST_F(StoreFileTest, AFifoInTheStoresPlaceIsRefusedWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "vantle.xml").c_str(), 0600), 0);
    // Without a writer, a blocking open of the FIFO would never return.
    store::ManagedObjectContext target(store::vantleModel());
    // If the open did block, this test would hang instead of failing.
    const auto error = StoreFile::load(dir / "vantle.xml", target);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "StoreReadError");
    EXPECT_NE(error->reason.find("not a regular file"), std::string::npos) << error->reason;
    // It can be set aside like any unreadable store.
    const auto aside = store::setAsideUnreadableFile(dir / "vantle.xml");
    // The move must work without reading the FIFO, which would block just as the load would.
    ASSERT_TRUE(aside);
    EXPECT_FALSE(std::filesystem::exists(dir / "vantle.xml"));
}

TEST_F(AtomicSaveTest, SaveThroughASymbolicLinkReplacesItsTarget) {
    std::filesystem::create_directory(dir / "real");
    writeBytes(dir / "real" / "store.xml", old);
    std::filesystem::remove(dir / "vantle.xml");
    // The link text is relative and is resolved from the folder holding the link, not from the
    // working directory of the process.
    std::filesystem::create_symlink("real/store.xml", dir / "vantle.xml");

    ASSERT_FALSE(StoreFile::save(context, dir / "vantle.xml"));
    // Renaming a new file onto the link itself would have replaced it with a plain file and left
    // the real store outdated.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "vantle.xml"));
    EXPECT_EQ(readBytes(dir / "real" / "store.xml"), StoreFile::serialize(context));
    // The temporary file was made beside the target and is gone.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"real", "vantle.xml"}));
    EXPECT_EQ(TempDir::entriesOf(dir / "real"), std::vector<std::string>{"store.xml"});

    store::ManagedObjectContext reread(store::vantleModel());
    // Loading has to follow the link too; the object count shows that the new store was read.
    EXPECT_FALSE(StoreFile::load(dir / "vantle.xml", reread));
    EXPECT_EQ(reread.objectCount(), context.objectCount());
}

TEST_F(AtomicSaveTest, ADanglingLinkIsReportedAndLeftInPlace) {
    std::filesystem::remove(dir / "vantle.xml");
    std::filesystem::create_symlink("gone/store.xml", dir / "vantle.xml");
    const auto error = StoreFile::save(context, dir / "vantle.xml");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "StoreWriteError");
    // The reason must mention the missing target, since the link itself is there.
    EXPECT_NE(error->reason.find("does not exist"), std::string::npos) << error->reason;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "vantle.xml"));
    // The link still holds the same text, so it works again as soon as its target returns.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "vantle.xml"), "gone/store.xml");
}

// Temporary files of saves that were killed are removed when the store is opened or saved;
// a fresh one (a save that may still run), one of another name and one that is no plain file
// stay.
TEST_F(AtomicSaveTest, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    // Writes first and then sets both file times an hour back, because writing afterwards would
    // make the file fresh again. An ASSERT in here leaves only the lambda, not the test around it.
    const auto makeOld = [&](const std::string& name) {
        writeBytes(dir / name, "partial");
        const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), past, AT_SYMLINK_NOFOLLOW), 0);
    };
    makeOld(".vantle.xml.a1B2c3");
    makeOld(".vantle.xml.Zz9999");
    makeOld(".vantle.xml.short"); // not mkstemp's six characters
    makeOld(".other.xml.a1B2c3"); // another file's
    writeBytes(dir / ".vantle.xml.fresh1", "in progress");
    std::filesystem::create_directory(dir / ".vantle.xml.dir123");

    store::ManagedObjectContext reread(store::vantleModel());
    // The clean-up happens even though this load ends in an error.
    EXPECT_TRUE(StoreFile::load(dir / "vantle.xml", reread)); // the old text is no store
    // Of the four old files only a1B2c3 and Zz9999 of this store are gone. fresh1 and dir123 have
    // the right length of ending, so other properties than the name keep them.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{".other.xml.a1B2c3", ".vantle.xml.dir123",
                                        ".vantle.xml.fresh1", ".vantle.xml.short", "vantle.xml"}));

    // Made after the load, so only the save that follows can have removed it.
    makeOld(".vantle.xml.QQQQQQ");
    ASSERT_FALSE(StoreFile::save(context, dir / "vantle.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".vantle.xml.QQQQQQ"));
}

// --- Setting unreadable files aside --------------------------------------------------------

std::string stampAt(std::time_t when) {
    // Gives local time as eight digits for the day, a hyphen and six for the time. It has to match
    // the stamp in the names that setAsideUnreadableFile builds, or the names taken in advance
    // would never collide with them.
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return stamp;
}

TEST(SetAsideTest, NeverReplacesAnExistingAsideFile) {
    TempDir dir;
    const auto path = dir / "vantle.xml";
    writeBytes(path, "unreadable");
    // The first candidate names for this second and the next ones are taken already.
    const std::time_t now = std::time(nullptr);
    // Takes the names for the current second and the two after it, so that a collision still
    // occurs if the clock moves on before the call.
    std::vector<std::filesystem::path> taken;
    for (int s = 0; s < 3; ++s) {
        taken.push_back(dir / ("vantle.xml.unreadable-" + stampAt(now + s)));
        writeBytes(taken.back(), "earlier " + std::to_string(s));
    }

    // The result is the new path of the file, or empty if nothing was moved.
    const auto aside = store::setAsideUnreadableFile(path);
    ASSERT_TRUE(aside);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(aside->parent_path(), dir.path());
    EXPECT_TRUE(aside->filename().string().starts_with("vantle.xml.unreadable-"));
    EXPECT_EQ(readBytes(*aside), "unreadable");
    for (int s = 0; s < 3; ++s) {
        EXPECT_NE(*aside, taken[s]);
        // Each earlier file keeps its own text, which shows that none was overwritten by the
        // rename.
        EXPECT_EQ(readBytes(taken[s]), "earlier " + std::to_string(s));
    }
    // Three earlier files and the newly moved one.
    EXPECT_EQ(dir.entries().size(), 4u);

    // A second unreadable file of the same name goes to yet another name.
    writeBytes(path, "again");
    // This call will often fall in the same second as the first, so the stamp alone cannot keep
    // the names apart.
    const auto second = store::setAsideUnreadableFile(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *aside);
    EXPECT_EQ(readBytes(*second), "again");
    EXPECT_EQ(readBytes(*aside), "unreadable");
}

TEST(SetAsideTest, MissingFileCannotBeSetAside) {
    TempDir dir;
    // The result is empty, and no file may appear under an aside name either.
    EXPECT_FALSE(store::setAsideUnreadableFile(dir / "vantle.xml"));
    EXPECT_TRUE(dir.entries().empty());
}

// --- PersistentDocument --------------------------------------------------------------------

TEST(PersistentDocumentTest, ReadSaveAndChangeCount) {
    TempDir dir;
    const auto path = dir / "vantle.xml";
    // The steps below build on each other: the saved file is read by a second document and later
    // overwritten with garbage, so their order matters.
    store::PersistentDocument document(store::vantleModel());
    EXPECT_FALSE(document.isDocumentEdited());
    auto* channel = document.managedObjectContext().insertNew<store::Channel>("Channel");
    channel->setValueForKey(Value("DEMO"), "mfgr");
    EXPECT_TRUE(document.isDocumentEdited());

    ASSERT_FALSE(document.saveToURL(path));
    EXPECT_FALSE(document.isDocumentEdited());
    // This title is set after the save and never written. The reader below must therefore find it
    // null.
    channel->setValueForKey(Value("Demo"), "channel_title");
    EXPECT_TRUE(document.isDocumentEdited());
    // Drops the edited mark without saving anything; the new title stays in memory only.
    document.clearChangeCount();
    EXPECT_FALSE(document.isDocumentEdited());

    store::PersistentDocument reader(store::vantleModel());
    // An object present before reading, which must not survive next to the loaded channel.
    reader.managedObjectContext().insertNewObject("Topic");
    ASSERT_FALSE(reader.readFromURL(path));
    EXPECT_FALSE(reader.isDocumentEdited());
    const auto channels = reader.managedObjectContext().executeFetchRequest({"Channel", {}, {}});
    ASSERT_TRUE(channels && channels->size() == 1);
    EXPECT_EQ(channels->front()->valueForKey("mfgr"), Value("DEMO"));
    EXPECT_TRUE(channels->front()->valueForKey("channel_title").isNull()); // saved before
    EXPECT_EQ(reader.managedObjectContext().objectCount(), 1u);

    // A failed save keeps the changes counted.
    reader.managedObjectContext().insertNewObject("Prefs");
    // The parent folder does not exist, so the save returns an error. The edited mark must stay,
    // or the unsaved object could be lost unnoticed.
    EXPECT_TRUE(reader.saveToURL(dir / "missing" / "vantle.xml"));
    EXPECT_TRUE(reader.isDocumentEdited());

    // A file that cannot be read leaves an empty, unedited document.
    writeBytes(path, "garbage");
    // The failed read also discards the channel and the unsaved preference object, and the
    // document then counts as unedited.
    EXPECT_TRUE(reader.readFromURL(path));
    EXPECT_EQ(reader.managedObjectContext().objectCount(), 0u);
    EXPECT_FALSE(reader.isDocumentEdited());

    // Path and type are plain properties here: they return what was set, even though the file at
    // that path holds garbage by now.
    document.setFileURL(path);
    document.setFileType("VantleStore");
    EXPECT_EQ(document.fileURL(), path);
    EXPECT_EQ(document.fileType(), "VantleStore");
}

} // namespace
} // namespace storetest
