/*
 * Checks the translation between platform values and XML-RPC in both directions, without a server.
 * Values are encoded, written as a call document by xmlrpc-c, parsed again and compared; values
 * with no valid XML form must give an error instead. Response documents are read in two ways, as a
 * reply dictionary and as a Result, and one table of cases drives both so that they cannot drift
 * apart. The last part covers the scan that runs before xmlrpc-c parses a response and refuses
 * documents its parser cannot cope with. Small helpers build the nested and repetitive inputs.
 */
#include "core/channelservice/XmlRpcValue.h"

#include "core/channelservice/RemoteCaller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <xmlrpc-c/xml.hpp>

using namespace channelservice;

namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// The value sent as the one parameter of a call document and read back on the other side.
std::optional<Value> throughTheWire(const Value& value, std::string* error = nullptr) {
    // Encoding and decoding can each fail. Both failures come back as nullopt, with the reason in
    // *error if the caller asked for it, so a test can print why a value did not survive.
    const auto encoded = XmlRpcValue::toXmlRpc(value);
    if (!encoded) {
        if (error != nullptr) {
            *error = encoded.error().message;
        }
        return std::nullopt;
    }
    xmlrpc_c::paramList params;
    params.add(*encoded);
    std::string xml;
    // Goes through real XML text rather than handing the encoded value straight to the decoder;
    // otherwise escaping, whitespace and number formatting would not be tested.
    xmlrpc_c::xml::generateCall("m", params, &xml);
    std::string method;
    xmlrpc_c::paramList parsed;
    xmlrpc_c::xml::parseCall(xml, &method, &parsed);
    auto decoded = XmlRpcValue::fromXmlRpc(parsed[0]);
    if (!decoded) {
        if (error != nullptr) {
            *error = decoded.error().message;
        }
        return std::nullopt;
    }
    return std::move(decoded).value();
}

// The text is put into the value element as it is, without escaping. Callers can therefore pass
// typed elements, broken markup or, as in "DEMO", bare text with no type.
std::string response(const std::string& valueXml) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + valueXml +
           "</value></param></params></methodResponse>";
}

// Array elements nested this deep around one string, as XML-RPC text.
std::string nestedArrays(int depth) {
    // Builds the opening and closing halves side by side. A depth of 2 gives two array/data/value
    // openings, then x, then the six closing tags. The x has no type element, which XML-RPC reads
    // as a string.
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<array><data><value>";
        close += "</value></data></array>";
    }
    return open + "x" + close;
}

// The counterpart of nestedArrays() as a platform value: nested(2) is an array holding an array
// holding "leaf", and nested(0) is the bare string.
Value nested(int depth) {
    Value value("leaf");
    for (int i = 0; i < depth; ++i) {
        value = Value(Array{value});
    }
    return value;
}

struct RoundTripCase {
    const char* name;
    Value value;
};

class XmlRpcValueRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Equality covers the type as well as the content wherever Value tells types apart, and the
// encoder's or decoder's own reason is printed if nothing comes back.
TEST_P(XmlRpcValueRoundTrip, ComesBackEqual) {
    std::string error;
    const auto back = throughTheWire(GetParam().value, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, GetParam().value) << back->description();
}

// Mostly edges: both ends of the 32-bit range, empty strings, data, arrays and structs, zero bytes
// in data, and dates with fractions or before 1970. -1234.5625 has an exact binary form, so plain
// equality is fair. The UTF-8 literal is split before the "e" because a hex escape would otherwise
// swallow that letter as another digit. The last row has exactly kMaxDepth arrays and must still
// pass.
INSTANTIATE_TEST_SUITE_P(
    Values, XmlRpcValueRoundTrip,
    ::testing::Values(
        RoundTripCase{"Null", Value()}, RoundTripCase{"True", Value(true)},
        RoundTripCase{"False", Value(false)}, RoundTripCase{"Zero", Value(0)},
        RoundTripCase{"Int32Min", Value(std::numeric_limits<std::int32_t>::min())},
        RoundTripCase{"Int32Max", Value(std::numeric_limits<std::int32_t>::max())},
        RoundTripCase{"Real", Value(-1234.5625)}, RoundTripCase{"EmptyString", Value("")},
        RoundTripCase{"Utf8AndMarkup", Value("Gr\xc3\xbc\xc3\x9f"
                                             "e <b>&amp;</b> \xe2\x82\xac")},
        RoundTripCase{"TabsAndNewlines", Value("FNAM\tLNAM\nnext")},
        RoundTripCase{"DateWithMicroseconds", Value(Date{1262304000.123456})},
        RoundTripCase{"DateBefore1970", Value(Date{-86400.5})},
        RoundTripCase{"DataWithZeros", Value(Data{0, 1, 0, 255, 128})},
        RoundTripCase{"EmptyData", Value(Data{})}, RoundTripCase{"EmptyArray", Value(Array{})},
        RoundTripCase{"EmptyStruct", Value(Dictionary{})},
        RoundTripCase{"NestedWithNil",
                      Value(Array{Value(Dictionary{
                          {"mfgr", "DEMO"},
                          {"url", Value()},
                          {"topics", Array{Value(Dictionary{{"topic", "news"},
                                                            {"fields", Array{"FNAM", "USID"}},
                                                            {"topic_autosub", 1}})}}})})},
        RoundTripCase{"DeepestAllowed", nested(XmlRpcValue::kMaxDepth)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlRpcValueTest, IntegersBeyond32BitsTravelAsDouble) {
    // 5000000000 is over the 32-bit maximum of 2147483647, so it cannot go out as a plain XML-RPC
    // integer.
    const auto encoded = XmlRpcValue::toXmlRpc(Value(5'000'000'000LL));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->type(), xmlrpc_c::value::TYPE_DOUBLE);
    // The integer type is lost on the way but the amount is not: a double holds whole numbers
    // exactly up to 2^53, far above five thousand million. An error would also fail here, since an
    // empty optional never equals a value.
    EXPECT_EQ(throughTheWire(Value(-5'000'000'000LL)), Value(-5e9));
}

struct RefusedCase {
    const char* name;
    Value value;
    const char* reason; // part of the error text
};

class XmlRpcValueRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(XmlRpcValueRefused, GivesAnErrorInsteadOfABadDocument) {
    // Inside a struct, so that the check is not only made at the top.
    const auto encoded = XmlRpcValue::toXmlRpc(Value(Dictionary{{"k", GetParam().value}}));
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().domain, XmlRpcValue::kValueDomain);
    EXPECT_THAT(encoded.error().message, ::testing::HasSubstr(GetParam().reason));
}

// The UTF-8 rows differ in kind: a byte that never occurs, an overlong form of "/", an encoded
// surrogate (U+D800) and a euro sign without its third byte. Control characters are valid UTF-8
// but not allowed in XML, so they give another reason. The NUL row passes a length of 3, as the
// string would otherwise end at the zero byte. 253402300800 is the first second of the year 10000,
// just past what a four-digit year can hold.
INSTANTIATE_TEST_SUITE_P(
    Values, XmlRpcValueRefused,
    ::testing::Values(RefusedCase{"Infinity", Value(std::numeric_limits<double>::infinity()),
                                  "finite"},
                      RefusedCase{"NaN", Value(std::nan("")), "finite"},
                      RefusedCase{"InvalidUtf8", Value("ok \xff"), "UTF-8"},
                      RefusedCase{"Overlong", Value("\xc0\xaf"), "UTF-8"},
                      RefusedCase{"Surrogate", Value("\xed\xa0\x80"), "UTF-8"},
                      RefusedCase{"TruncatedSequence", Value("\xe2\x82"), "UTF-8"},
                      RefusedCase{"ControlCharacter",
                                  Value("a\x01"
                                        "b"),
                                  "XML"},
                      RefusedCase{"NulCharacter", Value(std::string("a\0b", 3)), "XML"},
                      RefusedCase{"DateAfter9999", Value(Date{253402300800.0}), "9999"},
                      RefusedCase{"DateNotFinite", Value(Date{std::nan("")}), "9999"},
                      RefusedCase{"TooDeep", nested(XmlRpcValue::kMaxDepth), "deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlRpcValueTest, CharactersOutsideTheBmpBecomeReplacementCharacters) {
    // xmlrpc-c can neither write nor read them; one would cost the whole call or reply.
    const std::string parcel = "\xf0\x9f\x93\xa6";
    // U+FFFD in UTF-8. It takes the place of the whole four-byte character, not of each byte.
    const std::string replacement = "\xef\xbf\xbd";
    // Member names are treated like values: the character is replaced in both.
    EXPECT_EQ(throughTheWire(Value(Dictionary{{"k" + parcel, "a" + parcel}})),
              Value(Dictionary{{"k" + replacement, "a" + replacement}}));
    // The same replacement on the way in, where the character arrives in the response text itself
    // and must be exchanged before the parser reads it.
    EXPECT_EQ(XmlRpcValue::replyFromResponseXml(response("<string>" + parcel + " new</string>")),
              (Dictionary{{RemoteCaller::kResultKey, replacement + " new"}}));
}

TEST(XmlRpcValueTest, OrderedStructKeepsItsMemberOrderOnTheWire) {
    // The name "ctry" appears twice and the order is not alphabetical, so the list tests both the
    // handling of duplicates and the order. Its first place is 0 and its last value is "FR"; the
    // first value "DE" must be gone.
    const OrderedStruct members{
        {"ctry", "DE"}, {"lang", "EN"},          {"osys", "10.6"},
        {"ctry", "FR"}, {"includeExpired", "0"}, {"nested", Dictionary{{"b", 1}, {"a", 2}}}};
    const auto encoded = XmlRpcValue::toXmlRpcStruct(members);
    ASSERT_TRUE(encoded);
    xmlrpc_c::paramList params;
    params.add(*encoded);
    std::string xml;
    xmlrpc_c::xml::generateCall("m", params, &xml);
    std::string method;
    xmlrpc_c::paramList parsed;
    xmlrpc_c::xml::parseCall(xml, &method, &parsed);
    // A repeated name keeps its first place and its last value.
    EXPECT_THAT(XmlRpcValue::memberNames(parsed[0]),
                ::testing::ElementsAre("ctry", "lang", "osys", "includeExpired", "nested"));
    // A Dictionary comparison says nothing about order, which is why the names were checked
    // separately above. If decoding failed, value_or() would supply a null value and the
    // comparison would fail rather than throw.
    EXPECT_EQ(XmlRpcValue::fromXmlRpc(parsed[0]).value_or(Value()),
              Value(Dictionary{{"ctry", "FR"},
                               {"lang", "EN"},
                               {"osys", "10.6"},
                               {"includeExpired", "0"},
                               {"nested", Dictionary{{"a", 2}, {"b", 1}}}}));

    // toXmlRpcStruct() applies the same checks as toXmlRpc(): one bad value among good ones
    // refuses the whole struct, and so does a control character in a name.
    const auto badValue = XmlRpcValue::toXmlRpcStruct({{"ok", "1"}, {"bad", Value("\xff")}});
    ASSERT_FALSE(badValue);
    EXPECT_THAT(badValue.error().message, ::testing::HasSubstr("UTF-8"));
    EXPECT_FALSE(XmlRpcValue::toXmlRpcStruct({{"a\x01", "1"}}));
    // Asking for the member names of something that is not a struct gives an empty list, not an
    // exception.
    EXPECT_THAT(XmlRpcValue::memberNames(xmlrpc_c::value_string("not a struct")),
                ::testing::IsEmpty());
}

TEST(XmlRpcValueTest, BadStructMemberNameIsRefused) {
    // The value 1 is harmless, so the error can come from the name alone, and its text has to say
    // so.
    const auto encoded = XmlRpcValue::toXmlRpc(Value(Dictionary{{"a\x02", 1}}));
    ASSERT_FALSE(encoded);
    EXPECT_THAT(encoded.error().message, ::testing::HasSubstr("member name"));
}

TEST(XmlRpcValueTest, DecodingStopsAtTheDepthLimit) {
    // Built directly: xmlrpc-c's own parser would refuse the document first.
    std::vector<xmlrpc_c::value> levels{xmlrpc_c::value_string("leaf")};
    // The loop includes its upper bound and so wraps the leaf kMaxDepth + 1 times, one array more
    // than is allowed. The last entry of the vector is the outermost array.
    for (int i = 0; i <= XmlRpcValue::kMaxDepth; ++i) {
        levels.push_back(xmlrpc_c::value_array(xmlrpc_c::carray{levels.back()}));
    }
    const auto decoded = XmlRpcValue::fromXmlRpc(levels.back());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().domain, XmlRpcValue::kValueDomain);
    EXPECT_THAT(decoded.error().message, ::testing::HasSubstr("deeper"));
}

struct ReplyCase {
    const char* name;
    std::string xml;
    Dictionary expected; // compared whole, except that for a transport error only the key is
};

class XmlRpcReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(XmlRpcReply, IsReadAsExpected) {
    const Dictionary reply = XmlRpcValue::replyFromResponseXml(GetParam().xml);
    // The wording of a transport error may vary, so just its key is required. The size of 1 makes
    // sure that no result or fault stands beside it.
    if (GetParam().expected.count(RemoteCaller::kTransportErrorKey) != 0) {
        ASSERT_EQ(reply.size(), 1u) << Value(reply).description();
        EXPECT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u);
    } else {
        EXPECT_EQ(reply, GetParam().expected) << Value(reply).description();
    }
}

// The caller's own form of the same outcome: the value, or an error whose domain tells a
// fault (with its code and string) from everything else.
TEST_P(XmlRpcReply, IsTheSameOutcomeAsAResult) {
    const Dictionary& expected = GetParam().expected;
    const platform::Result<Value> result = XmlRpcValue::resultFromResponseXml(GetParam().xml);
    // The expected dictionary decides which of three outcomes is checked: a result key means a
    // value, a fault code key means the fault domain with its code and text, and anything else the
    // transport domain. A new row in the table is thus covered by both tests.
    if (const auto value = expected.find(RemoteCaller::kResultKey); value != expected.end()) {
        ASSERT_TRUE(result) << result.error().description();
        EXPECT_EQ(*result, value->second);
    } else if (const auto code = expected.find(RemoteCaller::kFaultCodeKey);
               code != expected.end()) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, RemoteCaller::kFaultDomain);
        EXPECT_EQ(result.error().code, code->second.integerValue());
        EXPECT_EQ(result.error().message, expected.at(RemoteCaller::kFaultStringKey).stringValue());
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, RemoteCaller::kTransportDomain);
        // Shared wording for every unreadable document in the table, whatever is wrong with it, so
        // a caller's log shows the same phrase for an HTML page and a truncated reply.
        EXPECT_THAT(result.error().message, ::testing::HasSubstr("unreadable XML-RPC response"));
    }
}

// Stands for "some transport error" in the table. Both tests go by its key and do not compare its
// text.
const Dictionary kTransportError{{RemoteCaller::kTransportErrorKey, ""}};

// The i8 rows mark out the accepted form: an optional single sign, then digits up to the 64-bit
// range. 9223372036854775808 is one more than the largest value, while the same digits with a
// minus are the smallest and pass; "+0012" is read as 12. In the entity row &#97; is the letter a,
// so the text is really "1a". The bad date has month 13, day 99 and hour 25. The good one names no
// time zone and is read as UTC.
INSTANTIATE_TEST_SUITE_P(
    Responses, XmlRpcReply,
    ::testing::Values(
        ReplyCase{"Result",
                  response("<array><data><value><i4>7</i4></value></data></array>"),
                  {{RemoteCaller::kResultKey, Array{7}}}},
        ReplyCase{"UntypedValueIsString", response("DEMO"), {{RemoteCaller::kResultKey, "DEMO"}}},
        ReplyCase{"I8IsRead",
                  response("<i8>12345678901</i8>"),
                  {{RemoteCaller::kResultKey, 12345678901LL}}},
        ReplyCase{"NilMembers",
                  response("<struct><member><name>url</name><value><nil/></value></member>"
                           "<member><name>id</name><value><ex:nil/></value></member></struct>"),
                  {{RemoteCaller::kResultKey, Dictionary{{"url", Value()}, {"id", Value()}}}}},
        ReplyCase{"DateTime",
                  response("<dateTime.iso8601>20100101T00:00:00</dateTime.iso8601>"),
                  {{RemoteCaller::kResultKey, Date{1262304000}}}},
        ReplyCase{"Fault",
                  "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                  "<member><name>faultCode</name><value><int>4</int></value></member>"
                  "<member><name>faultString</name><value><string>Too many</string></value>"
                  "</member></struct></value></fault></methodResponse>",
                  {{RemoteCaller::kFaultCodeKey, 4}, {RemoteCaller::kFaultStringKey, "Too many"}}},
        ReplyCase{"Empty", "", kTransportError},
        ReplyCase{"Html", "<html><body>502 Bad Gateway</body></html>", kTransportError},
        ReplyCase{"Truncated",
                  "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>",
                  kTransportError},
        ReplyCase{"NoParams", "<?xml version=\"1.0\"?><methodResponse></methodResponse>",
                  kTransportError},
        ReplyCase{"BadDate", response("<dateTime.iso8601>20101399T25:00:00</dateTime.iso8601>"),
                  kTransportError},
        ReplyCase{"BadInteger", response("<int>12abc</int>"), kTransportError},
        // xmlrpc-c itself crashes on these; they must be refused before it sees them.
        ReplyCase{"I8WithJunk", response("<i8>12a</i8>"), kTransportError},
        ReplyCase{"I8Overflow", response("<i8>9223372036854775808</i8>"), kTransportError},
        ReplyCase{"I8SignOnly", response("<i8>-</i8>"), kTransportError},
        ReplyCase{"I8TwoSigns", response("<i8>+-1</i8>"), kTransportError},
        ReplyCase{"I8TrailingSpace", response("<ex:i8>12 </ex:i8>"), kTransportError},
        ReplyCase{"I8ByEntity", response("<i8>1&#97;</i8>"), kTransportError},
        ReplyCase{"I8Unterminated", response("<i8"), kTransportError},
        ReplyCase{"I8Smallest",
                  response("<ex:i8>-9223372036854775808</ex:i8>"),
                  {{RemoteCaller::kResultKey, std::numeric_limits<std::int64_t>::min()}}},
        ReplyCase{"I8WithPlus", response("<i8 >+0012</i8>"), {{RemoteCaller::kResultKey, 12}}},
        ReplyCase{"FaultWithoutCode",
                  "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                  "</struct></value></fault></methodResponse>",
                  kTransportError},
        ReplyCase{"DeeperThanTheLimit", response(nestedArrays(XmlRpcValue::kMaxDepth + 1)),
                  kTransportError},
        ReplyCase{"DeeperThanTheParserAllows", response(nestedArrays(200)), kTransportError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlRpcValueTest, ReplyLargerThanTheLibraryDefaultIsRead) {
    // xmlrpc-c refuses documents over 512 KiB unless the limit is raised.
    const std::string big(3 * 1024 * 1024, 'x');
    // The string alone is 3145728 bytes, six times the default limit.
    const Dictionary reply =
        XmlRpcValue::replyFromResponseXml(response("<string>" + big + "</string>"));
    ASSERT_EQ(reply.count(RemoteCaller::kResultKey), 1u) << Value(reply).description();
    // Compares sizes and not texts, so a failure does not print megabytes.
    EXPECT_EQ(reply.at(RemoteCaller::kResultKey).stringValue().size(), big.size());
}

} // namespace

namespace {

// Replies that must be refused by the scan before xmlrpc-c parses them: deep nesting
// overflows its recursion, and entity definitions expand for minutes. The reason names the
// scan's finding, so a refusal by the parser itself (after the damage) does not pass.
struct HazardCase {
    const char* name;
    std::string xml;
    const char* reason; // empty: no hazard
};

class XmlRpcReplyHazard : public ::testing::TestWithParam<HazardCase> {};

TEST_P(XmlRpcReplyHazard, IsFoundBeforeParsing) {
    const HazardCase& c = GetParam();
    const std::string hazard = XmlRpcValue::parserHazard(c.xml);
    // An empty reason marks a harmless document: the scan must return an empty string, and the
    // test stops there without asking what the reply would be. These rows guard against a scan
    // that refuses too much.
    if (std::string_view(c.reason).empty()) {
        EXPECT_EQ(hazard, "");
        return;
    }
    EXPECT_THAT(hazard, ::testing::HasSubstr(c.reason));
    // Calling the scan directly is not enough. The same reason must come out of the public
    // function, which shows that it runs the scan and passes its finding on as the transport
    // error.
    const Dictionary reply = XmlRpcValue::replyFromResponseXml(c.xml);
    ASSERT_EQ(reply.count(RemoteCaller::kTransportErrorKey), 1u) << Value(reply).description();
    EXPECT_THAT(reply.at(RemoteCaller::kTransportErrorKey).stringValue(),
                ::testing::HasSubstr(c.reason));
}

// Joins count copies of the text without a separator; a count of 0 gives an empty string.
std::string repeated(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Each entity after the first is ten references to the one before. The first stands for 10
// characters, b for 100, and so on up to i, the ninth, with 10^9. A document of well under a
// kilobyte or so would thus unfold to a thousand million characters once &i; is expanded.
std::string entityBomb() {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    char previous = 'a';
    for (char c = 'b'; c <= 'i'; ++c) {
        doc += std::string("<!ENTITY ") + c + " \"" +
               repeated(std::string("&") + previous + ";", 10) + "\">\n";
        previous = c;
    }
    return doc + "]>\n" + response("<string>&i;</string>");
}

// In the quoted-slash row a scan that took the "/>" in the attribute for the end of an empty
// element would see no nesting at all, although 300 elements are left open. The 5000 siblings
// close before the next one opens and so stay at one depth. The last row keeps the scan in step
// with the decoder: each array level costs three elements (array, data, value), and kMaxDepth of
// them inside the response must still get through.
INSTANTIATE_TEST_SUITE_P(
    Replies, XmlRpcReplyHazard,
    ::testing::Values(
        HazardCase{"ChannelListSixtyThousandDeep", response(nestedArrays(60000)), "nested deeper"},
        HazardCase{"AnyElementsDeep",
                   "<methodResponse>" + repeated("<v>", 300) + repeated("</v>", 300) +
                       "</methodResponse>",
                   "nested deeper"},
        // "/>" inside a quoted attribute does not close the element.
        HazardCase{"DeepBehindQuotedSlash",
                   "<methodResponse>" + repeated("<v a=\"/>\">", 300) + "</methodResponse>",
                   "nested deeper"},
        HazardCase{"NestedEntities", entityBomb(), "document type"},
        HazardCase{"EntityWithoutDoctype", "<!ENTITY a \"b\">" + response("x"), "document type"},
        // Siblings are no nesting; comments and CDATA hold no markup.
        HazardCase{"ManySiblings",
                   response("<array><data>" + repeated("<value><i4>1</i4></value>", 5000) +
                            "</data></array>"),
                   ""},
        HazardCase{"DoctypeInsideACommentOrCdata",
                   "<!-- <!DOCTYPE x> -->" + response("<string><![CDATA[<!ENTITY>]]></string>"),
                   ""},
        HazardCase{"DeepestAllowedValue", response(nestedArrays(XmlRpcValue::kMaxDepth)), ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
