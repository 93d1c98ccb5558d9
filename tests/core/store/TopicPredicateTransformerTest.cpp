/*
 * Checks the conversion of a channel-level predicate into one that can be evaluated on a single
 * topic, and the registry that hands out transformers by name. The table test compares predicate
 * text, parsing each input and rendering each result. A second test evaluates both forms against
 * fake objects to show that they agree on meaning. The registry test works on state reached
 * through static calls, so it removes its entry at the end.
 */
#include "core/store/TopicPredicateTransformer.h"

#include "core/store/Predicate.h"
#include "core/store/ValueTransformer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Value;
using store::KeyValueCoding;
using store::Predicate;
using store::TopicPredicateTransformer;
using store::ValueTransformer;

class FakeObject : public KeyValueCoding {
public:
    platform::Dictionary values;
    std::map<std::string, std::vector<const KeyValueCoding*>> relations;

    Value valueForKey(const std::string& key) const override {
        const auto it = values.find(key);
        return it != values.end() ? it->second : Value();
    }
    std::vector<const KeyValueCoding*> objectsForKey(const std::string& key) const override {
        const auto it = relations.find(key);
        return it != relations.end() ? it->second : std::vector<const KeyValueCoding*>{};
    }
};

// The expected texts follow from cutting the input after its first "ANY topics." and reading the
// rest as a predicate. For the parenthesized case the rest is "subscribed == YES OR ANY
// topics.frequency == 0) AND ...", whose closing parenthesis has no partner, so there is no
// result. For the string constant only the closing quote is left, which doesn't parse either.
TEST(TopicPredicateTransformer, KeepsWhatFollowsTheFirstAnyTopics) {
    struct Case {
        const char* name;
        std::optional<std::string> input; // nullopt: no predicate at all
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no predicate", std::nullopt, std::nullopt},
        {"plain topic test", "ANY topics.topic_title CONTAINS[c] \"x\"",
         "topic_title CONTAINS[c] \"x\""},
        {"modifiers and escapes survive", "ANY topics.topic_title ==[cd] 'say \"hi\"'",
         "topic_title ==[cd] \"say \\\"hi\\\"\""},
        {"keywords in any case", "any TOPICS.subscribed == yes", "subscribed == YES"},
        {"SOME reads as ANY", "SOME topics.frequency == 0", "frequency == 0"},
        {"no relationship test", "topic_title CONTAINS[c] \"x\"", std::nullopt},
        {"other relationship", "ANY messages.msg_title == 'x'", std::nullopt},
        {"topics without ANY", "topics.topic_title == 'x'", std::nullopt},
        {"text before the prefix is dropped", "mfgr == 'DEMO' AND ANY topics.topic == 't'",
         "topic == \"t\""},
        {"text after the prefix is kept", "ANY topics.subscribed == YES AND mfgr == 'DEMO'",
         "subscribed == YES AND mfgr == \"DEMO\""},
        {"only the first occurrence counts",
         "ANY topics.subscribed == YES OR ANY topics.frequency == 0",
         "subscribed == YES OR ANY topics.frequency == 0"},
        {"compound remainder that does not parse",
         "(ANY topics.subscribed == YES OR ANY topics.frequency == 0) AND mfgr == 'DEMO'",
         std::nullopt},
        {"prefix inside a string constant", "channel_title == 'ANY topics.'", std::nullopt},
    };
    const TopicPredicateTransformer transformer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Predicate> input;
        // Inputs must parse, so that an expected nullopt can only come from the transformer and
        // not from a malformed test case.
        if (c.input) {
            input = Predicate::parse(*c.input);
            ASSERT_TRUE(input.has_value());
        }
        const auto result = transformer.transformedValue(input ? &*input : nullptr);
        // Has to be an ASSERT: past this point a result implies an expected text, which makes the
        // dereference of c.expected below valid.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            // The rendered form is normalized, so expectations use double quotes and upper-case
            // keywords whatever the input used: 'x' becomes "x" and yes becomes YES.
            EXPECT_EQ(result->predicateFormat(), *c.expected);
        }
    }
}

// The channel-level test and its transformed form select the same topics.
TEST(TopicPredicateTransformer, AppliesTheChannelTestToEachTopic) {
    FakeObject cafe;
    // The two escaped bytes are an e with an acute accent in UTF-8. Matching "CAFE" therefore
    // needs both options set below: one for the case, one for the accent.
    cafe.values["topic_title"] = "Caf\xC3\xA9 Deals";
    FakeObject printers;
    printers.values["topic_title"] = "Printers";
    FakeObject channel;
    channel.relations["topics"] = {&cafe, &printers};

    const Predicate channelTest =
        Predicate::any("topics.topic_title", Predicate::Operator::Contains, "CAFE",
                       {.caseInsensitive = true, .diacriticInsensitive = true});
    // ANY needs just one matching topic, so the channel passes although printers doesn't match.
    ASSERT_TRUE(channelTest.evaluate(channel));

    const auto topicTest = TopicPredicateTransformer().transformedValue(&channelTest);
    ASSERT_TRUE(topicTest.has_value());
    EXPECT_TRUE(topicTest->evaluate(cafe));
    EXPECT_FALSE(topicTest->evaluate(printers));
    // The key is looked up on the channel itself, where valueForKey returns an empty Value, and
    // that doesn't contain "CAFE".
    EXPECT_FALSE(topicTest->evaluate(channel)); // a channel has no topic_title
}

TEST(TopicPredicateTransformer, IsOneWayAndProducesPredicates) {
    EXPECT_FALSE(TopicPredicateTransformer::allowsReverseTransformation());
    EXPECT_EQ(TopicPredicateTransformer::transformedValueClass(), "Predicate");
}

TEST(ValueTransformerRegistry, FindsTransformersByName) {
    const std::string name = "PredicateTestTransformer";
    // Looking up a name that isn't registered gives null.
    EXPECT_EQ(ValueTransformer::valueTransformerForName(name), nullptr);

    const auto first = std::make_shared<TopicPredicateTransformer>();
    ValueTransformer::setValueTransformer(first, name);
    const auto found = ValueTransformer::valueTransformerForName(name);
    // Compares pointers, so the registry must return the very instance it was given. It stops the
    // test on failure because found is dereferenced below.
    ASSERT_EQ(found, first);
    const auto p = Predicate::parse("ANY topics.topic == 'x'");
    ASSERT_TRUE(p.has_value());
    const auto result = found->transformedValue(&*p); // through the base class
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->predicateFormat(), "topic == \"x\"");

    // Lookup is case-sensitive: the lower-case spelling finds nothing while the original is
    // registered.
    EXPECT_EQ(ValueTransformer::valueTransformerForName("predicatetesttransformer"), nullptr);

    // Registering under a name already in use replaces the earlier transformer.
    const auto second = std::make_shared<TopicPredicateTransformer>();
    ValueTransformer::setValueTransformer(second, name);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(name), second);

    // Registering null removes the entry, which also leaves the name free if the test runs again
    // in this process.
    ValueTransformer::setValueTransformer(nullptr, name);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(name), nullptr);
}

} // namespace
