#include "platform/PropertyList.h"

#include "tests/support/TestSupport.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Seconds from 1970 to the property-list reference date, 2001-01-01 00:00 UTC.
constexpr double kReferenceDate = 978307200.0;

Data allBytes() {
    Data bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return bytes;
}

Value everyType() {
    return Value(Dictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"large", Value(1LL << 40)},
        {"negative", Value(-42)},
        {"min", Value(std::numeric_limits<long long>::min())},
        {"max", Value(std::numeric_limits<long long>::max())},
        {"real", Value(0.1)},
        {"negative real", Value(-2.5)},
        {"huge real", Value(1e300)},
        {"markup", Value("a<b & c>\"d' ]]>")},
        {"utf8", Value("Gr\xc3\xbc\xc3\x9f"
                       "e")},
        {"empty", Value("")},
        {"date", Value(Date{kReferenceDate + 86400.0 * 365})},
        {"date before 2001", Value(Date{0.0})},
        {"data", Value(allBytes())},
        {"empty data", Value(Data{})},
        {"array", Value(Array{Value(1), Value("x"), Value(Dictionary{{"k", Value(2.5)}})})},
        {"empty array", Value(Array{})},
        {"empty dict", Value(Dictionary{})},
    });
}

TEST(PropertyListTest, EveryTypeRoundTripsThroughXml) {
    const Value original = everyType();
    const std::string xml = PropertyList::toXml(original);
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
    EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
    const auto parsed = PropertyList::parse(xml);
    ASSERT_TRUE(parsed.has_value()) << xml;
    EXPECT_EQ(*parsed, original) << "read back:\n" << parsed->description() << "\nfrom\n" << xml;
}

TEST(PropertyListTest, TopLevelScalarsRoundTrip) {
    for (const Value& v : {Value("text"), Value(-3), Value(Array{Value(true)})}) {
        SCOPED_TRACE(v.description());
        const auto parsed = PropertyList::parse(PropertyList::toXml(v));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, v);
    }
}

TEST(PropertyListTest, NullsAreLeftOut) {
    const Value withNulls(Dictionary{
        {"gone", Value()},
        {"kept", Value(Array{Value(1), Value(), Value(2)})},
    });
    const auto parsed = PropertyList::parse(PropertyList::toXml(withNulls));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Value(Dictionary{{"kept", Value(Array{Value(1), Value(2)})}}));
}

TEST(PropertyListTest, NegativeIntegersAreWrittenAndReadSigned) {
    const std::string xml = PropertyList::toXml(Value(Dictionary{{"n", Value(-42)}}));
    EXPECT_NE(xml.find("<integer>-42</integer>"), std::string::npos) << xml;

    const auto parsed = PropertyList::parse("<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                            "<array><integer>-1</integer>"
                                            "<integer>-9223372036854775808</integer></array>"
                                            "</plist>");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Value(Array{Value(-1), Value(std::numeric_limits<long long>::min())}));
}

// Date texts are UTC whatever the local time zone is.
TEST(PropertyListTest, DatesCountFromTheReferenceDateInUtc) {
    for (const char* zone : {"UTC0", "XST-5", "YST8"}) {
        SCOPED_TRACE(zone);
        ScopedEnv tz("TZ", zone);
        ::tzset();

        const auto parsed =
            PropertyList::parse("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                "<date>2001-01-01T00:00:00Z</date><date>1970-01-01T00:00:00Z</date>"
                                "<date>2010-06-15T12:30:45Z</date></array></plist>");
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, Value(Array{Value(Date{kReferenceDate}), Value(Date{0.0}),
                                       Value(Date{1276605045.0})}));

        const std::string xml = PropertyList::toXml(Value(Date{kReferenceDate + 3600.0}));
        EXPECT_NE(xml.find("<date>2001-01-01T01:00:00Z</date>"), std::string::npos) << xml;
    }
    ::tzset();
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

std::string toBinary(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    return result;
}

TEST(PropertyListTest, ReadsBinaryPropertyLists) {
    std::unique_ptr<void, PlistFree> root(plist_new_dict());
    plist_t dict = root.get();
    plist_dict_set_item(dict, "bool", plist_new_bool(1));
    plist_dict_set_item(dict, "int", plist_new_uint(static_cast<uint64_t>(-5)));
    plist_dict_set_item(dict, "big", plist_new_uint(1ULL << 40));
    plist_dict_set_item(dict, "real", plist_new_real(1.25));
    plist_dict_set_item(dict, "string", plist_new_string("h\xc3\xa9llo"));
    plist_dict_set_item(dict, "date", plist_new_date(86400, 500000));
    plist_dict_set_item(dict, "data", plist_new_data("\x00\x01\x02", 3));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(1));
    plist_array_append_item(array, plist_new_string("x"));
    plist_dict_set_item(dict, "array", array);

    const std::string binary = toBinary(dict);
    ASSERT_EQ(binary.rfind("bplist00", 0), 0u);
    const auto parsed = PropertyList::parse(binary);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Value(Dictionary{
                           {"bool", Value(true)},
                           {"int", Value(-5)},
                           {"big", Value(1LL << 40)},
                           {"real", Value(1.25)},
                           {"string", Value("h\xc3\xa9llo")},
                           {"date", Value(Date{kReferenceDate + 86400.5})},
                           {"data", Value(Data{0, 1, 2})},
                           {"array", Value(Array{Value(1), Value("x")})},
                       }))
        << parsed->description();
}

TEST(PropertyListTest, MalformedBytesGiveNothing) {
    std::unique_ptr<void, PlistFree> root(plist_new_dict());
    plist_dict_set_item(root.get(), "key", plist_new_string("a value long enough"));
    const std::string binary = toBinary(root.get());

    const std::string cases[] = {
        "",
        "not a property list",
        "bplist00",
        std::string("bplist00\xff\xff\xff\xff\x00\x01", 14),
        binary.substr(0, binary.size() - 12),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><integer>12</plist>",
        std::string("\0\0\0\0", 4),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_FALSE(PropertyList::parse(bytes).has_value());
    }
}

TEST(PropertyListTest, FilesAreWrittenAndReadBack) {
    TempDir dir;
    const Value value(Dictionary{{"Label", Value("com.example")}, {"Interval", Value(3600)}});
    EXPECT_TRUE(PropertyList::writeFile(dir / "a.plist", value));
    EXPECT_EQ(PropertyList::readFile(dir / "a.plist"), value);
    EXPECT_FALSE(PropertyList::readFile(dir / "missing.plist").has_value());
    EXPECT_FALSE(PropertyList::writeFile(dir / "no such folder" / "a.plist", value));
}

} // namespace
} // namespace platform
