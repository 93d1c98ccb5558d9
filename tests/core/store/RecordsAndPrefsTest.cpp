/*
 * Checks how a store context keeps preferences, renamed dictionaries, registration records and one
 * stored fetch request. Each fixture-based test works on the context of StoreFixture: it writes
 * through the class under test, then reads back through key lookups or by listing the stored
 * objects, so both the returned value and the number of objects left behind are verified. The
 * dictionary tests need no context and compare plain values. Tables of cases run in loops, with a
 * trace naming the case that failed.
 */
#include "core/store/DocPrefs.h"
#include "core/store/HvDictionaryUtils.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace storetest {
namespace {

using platform::Dictionary;
using platform::Value;

// --- DocPrefs ------------------------------------------------------------------------------

class DocPrefsTest : public StoreFixture {
protected:
    // Built on the fixture's context, so what prefs writes can also be listed with all("Prefs").
    store::DocPrefs prefs{context};
};

TEST_F(DocPrefsTest, ValuesAreKeptAsTextAndReadBackTyped) {
    struct Case {
        Value given;
        Value stored; // prefValue
        Value read;   // valueForKey
    };
    // The texts "1" and "0" read back as booleans whatever was given, so the integer 1 returns as
    // true and the string "0" as false. Other numbers come back as text: 86400 is read as "86400".
    const Case cases[] = {
        {Value(true), Value("1"), Value(true)},
        {Value(false), Value("0"), Value(false)},
        {Value(86400), Value("86400"), Value("86400")},
        {Value(1), Value("1"), Value(true)},
        {Value(-3), Value("-3"), Value("-3")},
        {Value(0.5), Value("0.5"), Value("0.5")},
        {Value("hello"), Value("hello"), Value("hello")},
        {Value("0"), Value("0"), Value(false)},
        {Value(""), Value(""), Value("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.description());
        prefs.setValueForKey(c.given, "soundOnNewMessage");
        // The stored object is looked at directly, because valueForKey on prefs would already have
        // turned "1" into true.
        const auto* pref = prefs.prefForKey("soundOnNewMessage");
        ASSERT_NE(pref, nullptr);
        EXPECT_EQ(pref->valueForKey("prefValue"), c.stored);
        EXPECT_EQ(prefs.valueForKey("soundOnNewMessage"), c.read);
    }
    // Nine writes under one key must leave one object; a setter that inserted each time would
    // leave nine.
    EXPECT_EQ(all("Prefs").size(), 1u);
}

TEST_F(DocPrefsTest, KeysMatchWhateverTheirCase) {
    // An unset key has no object and reads as null. This must come before the first write below.
    EXPECT_EQ(prefs.prefForKey("usid"), nullptr);
    EXPECT_TRUE(prefs.valueForKey("usid").isNull());

    const std::string uuid = "0F3C2B9E-3D0A-4C55-9E7B-2A4A3D6C1E90";
    prefs.setValueForKey(Value(uuid), "usid");
    EXPECT_EQ(prefs.valueForKey("USID"), Value(uuid));
    EXPECT_EQ(prefs.valueForKey("UsId"), Value(uuid));

    // Setting under another case updates the one preference, which keeps its first key.
    prefs.setValueForUndefinedKey(Value("other"), "USID");
    ASSERT_EQ(all("Prefs").size(), 1u);
    // Read under the first spelling after writing under another, which shows that both lead to the
    // same object.
    EXPECT_EQ(prefs.valueForKey("usid"), Value("other"));
    EXPECT_EQ(all("Prefs").front()->valueForKey("prefKey"), Value("usid"));
}

TEST_F(DocPrefsTest, ObserversAreToldTheNewValue) {
    std::vector<std::string> notices;
    // The last argument asks for a notice before the change as well, so one set calls the observer
    // twice, first with prior set. The new value arrives in its stored form, hence "0" for false.
    // Setting other_key adds nothing to the list.
    prefs.addObserver(
        "show_previously_read",
        [&](const store::KeyChange& change) {
            notices.push_back(change.prior ? "prior" : change.newValue.description());
        },
        true);
    prefs.setValueForKey(Value(false), "show_previously_read");
    prefs.setValueForKey(Value("maybe"), "show_previously_read");
    prefs.setValueForKey(Value(true), "other_key");
    EXPECT_EQ(notices, (std::vector<std::string>{"prior", "0", "prior", "maybe"}));
}

// --- HvDictionaryUtils ---------------------------------------------------------------------

TEST(HvDictionaryUtilsTest, RekeysMappedKeysAndKeepsTheRest) {
    const Dictionary server{{"id", Value("m1")},     {"title", Value("T")},
                            {"url", Value("u")},     {"description", Value("d")},
                            {"name", Value("news")}, {"offer", Value("o")},
                            {"msg_extra", Value(3)}};
    const Dictionary expected{{"msg_id", Value("m1")},  {"msg_title", Value("T")},
                              {"msg_url", Value("u")},  {"msg_description", Value("d")},
                              {"topic", Value("news")}, {"offer", Value("o")},
                              {"msg_extra", Value(3)}};
    EXPECT_EQ(store::HvDictionaryUtils::rekeyDictionary(server, store::Message::keyMap()),
              expected);
    EXPECT_TRUE(store::HvDictionaryUtils::rekeyDictionary({}, store::Message::keyMap()).empty());
    // An empty key map leaves the dictionary as it was.
    EXPECT_EQ(store::HvDictionaryUtils::rekeyDictionary(server, {}), server);
    // Two keys mapping to one name leave one of the values.
    const auto merged =
        store::HvDictionaryUtils::rekeyDictionary({{"a", Value(1)}, {"b", Value(2)}}, {{"a", "b"}});
    // Either value may win, so the test fixes only the size and that the survivor is one of the
    // two.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(merged.at("b") == Value(1) || merged.at("b") == Value(2));
}

// --- RegRecord -----------------------------------------------------------------------------

class RegRecordTest : public StoreFixture {
protected:
    // Flattens a record's fields into code and text. emplace keeps the first of two fields with
    // the same code, so callers also compare fields().size() to notice duplicates.
    static std::map<std::string, std::string> fieldsOf(const store::RegRecord& record) {
        std::map<std::string, std::string> out;
        for (const auto* field : record.fields()) {
            out.emplace(field->valueForKey("fkey").stringValue(),
                        field->valueForKey("fval").stringValue());
        }
        return out;
    }
};

TEST_F(RegRecordTest, RecordStringForm) {
    using Fields = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> mfgr;
        Fields fields;
    };
    // A piece counts only if its colon follows a four-character code. In the second case
    // FNAMX:Bob, LN:x, ABCD, the empty piece and :ABCD are dropped, while CITY: stays with an
    // empty value, leaving two fields. Without MFGR the whole text gives no fields.
    const Case cases[] = {
        {"demonstration record",
         "MFGR:DEMO\tFNAM:TestRec3\tLNAM:Sample\tNEMA:1\tCITY:Metro\tAUTH:plex",
         "DEMO",
         {{"MFGR", "DEMO"},
          {"FNAM", "TestRec3"},
          {"LNAM", "Sample"},
          {"NEMA", "1"},
          {"CITY", "Metro"},
          {"AUTH", "plex"}}},
        {"pieces without a colon at the fifth place",
         "MFGR:DEMO\tFNAMX:Bob\tLN:x\tABCD\t\tCITY:\t:ABCD",
         "DEMO",
         {{"MFGR", "DEMO"}, {"CITY", ""}}},
        {"value holding colons and spaces",
         "MFGR:HALV\tURLS: http://a:b/ ",
         "HALV",
         {{"MFGR", "HALV"}, {"URLS", " http://a:b/ "}}},
        {"no MFGR", "FNAM:Bob\tLNAM:Doe", std::nullopt, {}},
        {"lower-case mfgr is another code", "mfgr:DEMO", std::nullopt, {}},
        {"empty text", "", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* record = makeRecord(c.text);
        EXPECT_EQ(record->valueForKey("mfgr"), c.mfgr ? Value(*c.mfgr) : Value());
        EXPECT_EQ(fieldsOf(*record), c.fields);
        EXPECT_EQ(record->fields().size(), c.fields.size());
    }
}

TEST_F(RegRecordTest, FieldsAreAddedNeverReplaced) {
    auto* record = makeRecord("MFGR:DEMO\tFNAM:Ann");
    const Value created = record->valueForKey("dtcr");
    ASSERT_TRUE(created.isDate());
    record->setRecordFromDictionary({{"MFGR", Value("DEMO")}, {"NEMA", Value(7)}});
    // Two fields from the text plus two from the dictionary: the second MFGR is added although its
    // value is the same.
    EXPECT_EQ(record->fields().size(), 4u);
    EXPECT_EQ(record->valueForKey("nema"), Value("7"));
    EXPECT_EQ(record->valueForKey("FNAM"), Value("Ann"));
    const Value updated = record->valueForKey("dtcr");
    ASSERT_TRUE(updated.isDate());
    // Equality is allowed because both calls may fall on the same clock reading.
    EXPECT_GE(*updated.asDate(), *created.asDate());

    // Without MFGR nothing changes.
    record->setRecordFromDictionary({{"FNAM", Value("Bob")}});
    EXPECT_EQ(record->fields().size(), 4u);
    EXPECT_EQ(record->valueForKey("FNAM"), Value("Ann"));
}

// --- Stored fetch request ------------------------------------------------------------------

TEST_F(RegRecordTest, WatchedChannelsKeepsChannelsWithASubscribedTopicByTitle) {
    // The template must be registered before it can be asked for by name. Beta is made before
    // Alpha, so the expected order can come only from sorting, not from insertion. Gamma drops out
    // through its unsubscribed topic and Delta for having no topic.
    store::registerVantleFetchRequests(context);
    makeTopic(makeChannel("BBBB", "Beta"), "t", std::nullopt, true);
    makeTopic(makeChannel("AAAA", "Alpha"), "t"); // never set counts as subscribed
    makeTopic(makeChannel("CCCC", "Gamma"), "t", std::nullopt, false);
    makeChannel("DDDD", "Delta");

    const auto request = context.fetchRequestFromTemplate("watchedChannels", {{"A", Value("A")}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->entityName, "Channel");
    const auto channels = context.executeFetchRequest(*request);
    ASSERT_TRUE(channels);
    std::vector<std::string> titles;
    for (const auto* channel : *channels) {
        titles.push_back(channel->valueForKey("channel_title").stringValue());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta"}));

    // An unknown template name gives an empty result.
    EXPECT_FALSE(context.fetchRequestFromTemplate("noSuchRequest", {}));
}

} // namespace
} // namespace storetest
