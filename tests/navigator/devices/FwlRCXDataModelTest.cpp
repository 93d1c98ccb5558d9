/*
 * Loads firmware descriptions from text, files and dictionary values, and checks the models'
 * answers when a target version is compared with them. Keys 1 and 2 of section A must pass
 * validation before a model exists. A comparison then cuts the model's version, key 3 of section
 * D, and the target into pieces by one format, chosen by file type, and compares the pieces as
 * text. The result is 1 when the model's version is greater and -1 when it is lower; 0 means
 * equal, but also not comparable or not updatable.
 */
#include "navigator/devices/FwlRCXDataModel.h"

#include "navigator/devices/FwlRCXWildcard.h"
#include "tests/support/navigator/RCXTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using rcxtest::rcx;

// A valid model of the given lines after the identification lines.
FwlRCXDataModel model(std::initializer_list<std::string_view> lines) {
    // Invalid data gives an empty optional. The expectation prints the text but does not stop the
    // test; value() then throws, so no test continues without a model.
    const auto loaded = FwlRCXDataModel::initWithRCXData(rcx(lines));
    EXPECT_TRUE(loaded) << rcx(lines);
    return loaded.value();
}

// key("3", "2.10.03") gives 3="2.10.03". Nothing is escaped: a quote or an equals sign inside the
// value would change how the line is parsed.
std::string key(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + std::string(value) + "\"";
}

// Version and type are compared as exact text, so 03, 08 and a leading space are refused although
// they would read as accepted numbers. The version is checked before the type: with 4 and 9
// together the failure is BadHeaderVersion.
TEST(FwlRCXDataModel, ValidatesHeaderVersionAndFileType) {
    struct Case {
        const char* name;
        std::string data;
        FwlRCXFailure failure;
        // 0 goes with file type 8 and 1 with type 11. The 2 in the failing rows is not compared,
        // as there is no model to ask.
        int kind;
    };
    const Case cases[] = {
        {"version 2, type 8", rcx({"[A]", "1=\"2\"", "2=\"8\""}), FwlRCXFailure::None, 0},
        {"version 3, type 11", rcx({"[a]", " 1 = \"3\"", "2=\"11\""}), FwlRCXFailure::None, 1},
        {"version 1", rcx({"[A]", "1=\"1\"", "2=\"8\""}), FwlRCXFailure::BadHeaderVersion, 2},
        {"version 4", rcx({"[A]", "1=\"4\"", "2=\"8\""}), FwlRCXFailure::BadHeaderVersion, 2},
        {"version 03", rcx({"[A]", "1=\"03\"", "2=\"8\""}), FwlRCXFailure::BadHeaderVersion, 2},
        {"version with a space", rcx({"[A]", "1=\" 3\"", "2=\"8\""}),
         FwlRCXFailure::BadHeaderVersion, 2},
        {"empty version", rcx({"[A]", "1=\"\"", "2=\"8\""}), FwlRCXFailure::BadHeaderVersion, 2},
        {"no version", rcx({"[A]", "2=\"8\""}), FwlRCXFailure::BadHeaderVersion, 2},
        {"version in another section", rcx({"[B]", "1=\"3\"", "[A]", "2=\"8\""}),
         FwlRCXFailure::BadHeaderVersion, 2},
        {"the version is checked first", rcx({"[A]", "1=\"4\"", "2=\"9\""}),
         FwlRCXFailure::BadHeaderVersion, 2},
        {"type 9", rcx({"[A]", "1=\"3\"", "2=\"9\""}), FwlRCXFailure::BadFileType, 2},
        {"type 08", rcx({"[A]", "1=\"3\"", "2=\"08\""}), FwlRCXFailure::BadFileType, 2},
        {"no type", rcx({"[A]", "1=\"3\""}), FwlRCXFailure::BadFileType, 2},
        {"no result from the parser", "RCX\nMORIN KAVRO KavroNet Form\n[A]\n1=\"3\"\n2=\"8\"\n",
         FwlRCXFailure::NotRCX, 2},
        {"empty file", "", FwlRCXFailure::NoHeader, 2},
    };
    // load keeps the reason for a failure, while initWithRCXData reduces it to an empty optional.
    // Both must agree that a model exists exactly when the failure is None.
    for (const auto& c : cases) {
        const auto loaded = FwlRCXDataModel::load(c.data);
        EXPECT_EQ(loaded.failure, c.failure) << c.name;
        EXPECT_EQ(loaded.model.has_value(), c.failure == FwlRCXFailure::None) << c.name;
        EXPECT_EQ(FwlRCXDataModel::initWithRCXData(c.data).has_value(),
                  c.failure == FwlRCXFailure::None)
            << c.name;
        if (loaded.model) {
            EXPECT_EQ(loaded.model->int_VersionCheckKind(), c.kind) << c.name;
        }
    }
    EXPECT_EQ(FwlRCXDataModel::load(rcx({"[A]", "1=\"3\"", "2=\"9\""})).detail, "it is \"9\"");
}

struct Comparison {
    const char* target;
    int result;
};

// Asks compareVersion and explainCompareVersion for each target, so the explained result cannot
// drift from the plain one unnoticed.
void expectComparisons(const FwlRCXDataModel& rcxModel, const std::vector<Comparison>& cases,
                       const char* what) {
    for (const auto& c : cases) {
        EXPECT_EQ(rcxModel.compareVersion(c.target), c.result) << what << ": " << c.target;
        EXPECT_EQ(rcxModel.explainCompareVersion(c.target).result, c.result)
            << what << ": " << c.target;
    }
}

// The target's length picks the format, which then cuts the file's version as well. For an
// 11-character target the file is not shortened first: its characters 4, 5 and 2 to 3 give EFCD.
// One greater piece on the file's side is enough for 1: in ABCDFFGHIAKLMNOPQ the first piece ABCDF
// is above ABCDE, but the second, KLIA, is below KLIJ.
TEST(FwlRCXDataModel, FileType8ComparesByTargetLength) {
    const auto rcxModel =
        model({"[A]", "1=\"3\"", "2=\"8\"", "[D]", key("3", "ABCDEFGHIJKLMNOPQ")});
    // 17 characters: pieces (0,5) and (10,1)+(11,1)+(8,2); the file's are ABCDE and KLIJ.
    expectComparisons(rcxModel,
                      {
                          {"ABCDEFGHIKKKIJOPQ", 1},  // second piece KKIK is lower
                          {"ABCDEFGHIJKLMNOPQ", 0},  // equal
                          {"ABCDEFGHIJKMMNOPQ", -1}, // second piece KMIJ is higher
                          {"ABCDEZZZIJKLZZZZZ", 0},  // other positions do not count
                          {"ABCDDFGHIJKMMNOPQ", 1},  // first piece lower decides at once
                          // A later piece decides as well, even when an earlier one is higher.
                          {"ABCDFFGHIAKLMNOPQ", 1},
                          // 11 characters: (4,1)+(5,1)+(2,2) of both, EFCD against the target's.
                          {"GHIJKLMNOPQ", -1},
                          {"AAAAAAAAAAA", 1},
                          {"EFCDEFCDEFC", 0}, // EFCD: equal
                          // Any other length has no format.
                          {"ABCDEFGHIJKLMNO", 0},
                          {"ABCDEFGHIJKLMNOPQR", 0},
                          {"A", 0},
                          {"", 0},
                      },
                      "type 8");
    // A target too long to be a version is not compared.
    const auto anyLength =
        model({"[A]", "1=\"3\"", "2=\"11\"", "[D]", key("3", "Z"), key("7", "$(0)")});
    // $(0) takes the whole version, so Z stands against a run of A and wins. The 1 shows that a
    // target of exactly the maximum length is still compared.
    EXPECT_EQ(anyLength.compareVersion(std::string(FwlRCXDataModel::kMaxTargetLength, 'A')), 1);
    EXPECT_EQ(anyLength.compareVersion(std::string(FwlRCXDataModel::kMaxTargetLength + 1, 'A')), 0);
}

// With $(0,6) the file's piece is AB1234, so the target piece AB123Z is higher because Z sorts
// after 4. In the version without the dot, xF00 is above ZZZZ since lower-case letters sort after
// capitals, and 3412 is below AAAA since digits sort before them.
TEST(FwlRCXDataModel, FileType8FY10Releases) {
    const auto fy10 = model({"[A]", "1=\"3\"", "2=\"8\"", "[D]", key("3", "AB12340000.FY10")});
    expectComparisons(fy10,
                      {
                          {"AB1233ZZZZZZZZZZZ", 1}, // (0,6) only
                          {"AB1234AAAAAAAAAAA", 0},
                          {"AB1235AAAAAAAAAAA", -1},
                          {"AB123ZZZZZZZZZZZZ", -1},
                          {"AAAAAAAAAAA", 0}, // no format for 11 characters
                      },
                      "FY10");
    // The "." of the FY10 pattern stands for itself: this one takes the ordinary format.
    const auto notFY10 = model({"[A]", "1=\"3\"", "2=\"8\"", "[D]", key("3", "AB12340000xFY10")});
    // 17 characters: AB123 and xF00; 11 characters: 3412.
    expectComparisons(notFY10, {{"AB123ZZZZZZZZZZZZ", 1}, {"AAAAAAAAAAA", -1}}, "not FY10");
    // Unanchored: anything may follow.
    const auto trailing = model({"[A]", "1=\"3\"", "2=\"8\"", "[D]", key("3", "X0000.FY10-B")});
    EXPECT_EQ(trailing.versionFormat("AAAAAAAAAAAAAAAAA"), "$(0,6)");
}

// Both versions are cut by key 7 of section D, so the file gives 2, 10 and 03. Target 3.00.00 has
// a higher first piece, yet 10 above 00 yields 1. Target 2.9.99 gives 2, "9." and "9", neither
// later piece below the file's, hence -1.
TEST(FwlRCXDataModel, FileType11UsesTheFilesFormat) {
    const auto dotted = model({"[A]", "1=\"2\"", "2=\"11\"", "[D]", key("3", "2.10.03"),
                               key("7", " $(0,1), $(2,2), $(5,2) ")});
    expectComparisons(dotted,
                      {
                          {"2.09.99", 1},
                          {"2.10.03", 0},
                          {"2.10.04", -1},
                          {"3.00.00", 1}, // a later piece greater decides
                          {"2.9.99", -1}, // pieces compare as text: "9." is above "10"
                          {"2.10.03.7", 0},
                          {"", 0},
                      },
                      "dotted");
    // These models load without failure; a missing or unusable format or firmware version shows up
    // later, as a comparison result of 0.
    const std::vector<std::pair<const char*, std::vector<std::string>>> noComparison = {
        {"no format", {"[D]", key("3", "2.10.03")}},
        {"empty format", {"[D]", key("3", "2.10.03"), key("7", "")}},
        {"bad term", {"[D]", key("3", "2.10.03"), key("7", "$(0,1,2)")}},
        {"no firmware version", {"[D]", key("7", "$(0)")}},
        {"empty firmware version", {"[D]", key("3", ""), key("7", "$(0)")}},
    };
    for (const auto& [name, lines] : noComparison) {
        std::string data = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"11\"\r\n";
        for (const auto& line : lines) {
            data += line + "\r\n";
        }
        const auto rcxModel = FwlRCXDataModel::initWithRCXData(data);
        ASSERT_TRUE(rcxModel) << name;
        // 0.00.00 is below 2.10.03, so in the rows that hold this version a real comparison would
        // give 1, not 0.
        EXPECT_EQ(rcxModel->compareVersion("0.00.00"), 0) << name;
    }
}

// Machine identifiers and the versions from which an update may be applied. The firmware
// side is always newer here, so each case shows only whether the lists let it through.
TEST(FwlRCXDataModel, MachineAndUpdateLists) {
    struct Case {
        std::vector<std::string> lists; // key lines of section A
        const char* target;
        int result;
    };
    // One character over the limit, so it counts as matching without being tried. ABC contains no
    // Q, so the expected 1 cannot come from a real match.
    const std::string tooLong(FwlRCXWildcard::kMaxExpressionLength + 1, 'Q');
    // The last 11 characters of ABCDEFGHIJKLMNOPQ are GHIJKLMNOPQ, so for key 12 the pattern ABC
    // fails and ^GHI matches, which it would not do on the whole target. An empty 14 still counts
    // as present and lets nothing through, whereas an empty 15 forbids nothing. A pattern that
    // does not compile leans towards permission in both: it matches in 14 and is passed over in
    // 15.
    const Case cases[] = {
        {{}, "AAX1BB", 1},
        // List 2 ("16") against the whole target.
        {{key("16", "BCD")}, "ABCDE", 1},
        {{key("16", "BCE")}, "ABCDE", 0},
        {{key("16", "X,BCD")}, "ABCDE", 1},
        {{key("16", "X,Y")}, "ABCDE", 0},
        {{key("16", "X,")}, "ABCDE", 1}, // an empty item matches every target
        {{key("16", "")}, "ABCDE", 1},   // an empty list places no restriction
        {{key("16", "A?C")}, "ABC", 1},
        {{key("16", "A.C")}, "ABC", 0},
        {{key("16", "(")}, "ABC", 1}, // a pattern that does not compile counts as matching
        {{key("16", "A{2}")}, "ABC", 1},
        {{key("16", "(A)\\1")}, "ABC", 1},
        {{key("16", tooLong)}, "ABC", 1},
        // List 1 ("12") against the last 11 characters.
        {{key("12", "ABC")}, "ABCDEFGHIJKLMNOPQ", 0},
        {{key("12", "GHI")}, "ABCDEFGHIJKLMNOPQ", 1},
        {{key("12", "^GHI")}, "ABCDEFGHIJKLMNOPQ", 1},
        {{key("12", "ABC")}, "ABCDEFGHIJK", 1},
        {{key("12", "ZZ"), key("16", "AA")}, "AAX1BB", 0}, // both lists must match
        // "14": widened patterns, empty items skipped; one match makes the update possible.
        {{key("14", "X1")}, "AAX1BB", 1},
        {{key("14", "X1")}, "AAX2BB", 0},
        {{key("14", ",,X1,")}, "AAX1BB", 1},
        {{key("14", "")}, "AAX1BB", 0},
        {{key("14", ",")}, "AAX1BB", 0},
        {{key("14", "X2,(")}, "AAX1BB", 1},
        // "15": a match makes the update impossible, unless that pattern does not compile.
        {{key("15", "X1")}, "AAX1BB", 0},
        {{key("15", "X1")}, "AAX2BB", 1},
        {{key("15", "X2,,X3")}, "AAX1BB", 1},
        {{key("15", "")}, "AAX1BB", 1},
        {{key("15", "(,X1")}, "AAX1BB", 1},
        {{key("15", "X1,(")}, "AAX1BB", 0},
        // "15" counts only without "14".
        {{key("14", "AA"), key("15", "X1")}, "AAX1BB", 1},
        {{key("14", "QQ"), key("15", "X1")}, "AAX2BB", 0},
    };
    for (const auto& c : cases) {
        std::string data = "RCX\r\nMORIN KAVRO KavroNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"11\"\r\n";
        for (const auto& line : c.lists) {
            data += line + "\r\n";
        }
        // Section D has to follow the list lines, which belong to A. Its version is above the
        // targets in the table and $(0) compares it whole, so a 0 can come from the lists alone.
        data += "[D]\r\n3=\"ZZZZZZZZZZZZZZZZZ\"\r\n7=\"$(0)\"\r\n";
        const auto rcxModel = FwlRCXDataModel::initWithRCXData(data);
        ASSERT_TRUE(rcxModel);
        const std::string lists = c.lists.empty() ? "(none)" : c.lists.front().substr(0, 40);
        EXPECT_EQ(rcxModel->compareVersion(c.target), c.result) << lists << " / " << c.target;
    }
}

// The receiving model supplies format and restrictions, the argument just its firmware version.
// Against 2.11.05 both 10 below 11 and 03 below 05 speak for the other side, hence -1.
TEST(FwlRCXDataModel, ComparesWithAnotherModel) {
    const auto server = model({"[A]", "1=\"3\"", "2=\"11\"", "[D]", key("3", "2.10.03"),
                               key("7", "$(0,1),$(2,2),$(5,2)")});
    const auto installed = [](const char* version) {
        return model({"[A]", "1=\"3\"", "2=\"11\"", "[D]", key("3", version)});
    };
    EXPECT_EQ(server.compareVersionWithRCXDataModel(installed("2.09.99")), 1);
    EXPECT_EQ(server.compareVersionWithRCXDataModel(installed("2.10.03")), 0);
    EXPECT_EQ(server.compareVersionWithRCXDataModel(installed("2.11.05")), -1);
    // Any piece greater decides, even after a lower one: 03 is above 00.
    EXPECT_EQ(server.compareVersionWithRCXDataModel(installed("2.11.00")), 1);
    // A version that is present but empty is not compared and gives 0. The model after it has no
    // section D, thus no version at all, and there the receiver counts as newer.
    EXPECT_EQ(server.compareVersionWithRCXDataModel(installed("")), 0);
    EXPECT_EQ(server.compareVersionWithRCXDataModel(model({"[A]", "1=\"3\"", "2=\"8\""})), 1);
    // The restrictions of the receiving model apply to the other's version.
    const auto restricted = model({"[A]", "1=\"3\"", "2=\"11\"", key("15", "2.09"), "[D]",
                                   key("3", "2.10.03"), key("7", "$(0)")});
    EXPECT_EQ(restricted.compareVersionWithRCXDataModel(installed("2.09.99")), 0);
    EXPECT_EQ(restricted.compareVersionWithRCXDataModel(installed("2.08.99")), 1);
}

TEST(FwlRCXDataModel, CopiesHoldTheSameInformation) {
    const auto original =
        model({"[A]", "1=\"3\"", "2=\"8\"", "16=\"ABC*\"", "[D]", key("3", "ABCDEFGHIJKLMNOPQ")});
    const FwlRCXDataModel copy = original; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.information(), original.information());
    EXPECT_EQ(copy.int_VersionCheckKind(), original.int_VersionCheckKind());
    EXPECT_EQ(copy.compareVersion("ABCDEFGHIKKKIJOPQ"), 1);
    EXPECT_EQ(copy.value("A", "16"), "ABC*");
    // A missing key and a missing section both give an absent value, so the caller cannot tell
    // them apart.
    EXPECT_EQ(copy.value("A", "17"), std::nullopt);
    EXPECT_EQ(copy.value("Q", "1"), std::nullopt);
}

TEST(FwlRCXDataModel, TravelsAsAValue) {
    const auto original =
        model({"[A]", "1=\"3\"", "2=\"8\"", "16=\"ABC*\"", "[D]", key("3", "ABCDEFGHIJKLMNOPQ")});
    // Sections become dictionaries from key to string, and even version and type stay text.
    // initWithInformation reads this same shape, so both sides must change together.
    const platform::Value value = original.informationValue();
    EXPECT_EQ(value, platform::Value(platform::Dictionary{
                         {"A", platform::Value(platform::Dictionary{{"1", platform::Value("3")},
                                                                    {"16", platform::Value("ABC*")},
                                                                    {"2", platform::Value("8")}})},
                         {"D", platform::Value(platform::Dictionary{
                                   {"3", platform::Value("ABCDEFGHIJKLMNOPQ")}})},
                     }));
    const auto again = FwlRCXDataModel::initWithInformation(value);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->information(), original.information());
    EXPECT_EQ(again->compareVersion("ABCDEFGHIKKKIJOPQ"), 1);

    // The same validation as for a file.
    EXPECT_FALSE(FwlRCXDataModel::initWithInformation(platform::Value("x")));
    // An empty dictionary has no section A to take the version from, the next case has file type
    // 9, and the last holds a string where a section's dictionary is needed.
    EXPECT_FALSE(FwlRCXDataModel::initWithInformation(platform::Value(platform::Dictionary{})));
    EXPECT_FALSE(FwlRCXDataModel::initWithInformation(platform::Value(platform::Dictionary{
        {"A", platform::Value(platform::Dictionary{{"1", platform::Value("3")},
                                                   {"2", platform::Value("9")}})}})));
    EXPECT_FALSE(FwlRCXDataModel::initWithInformation(
        platform::Value(platform::Dictionary{{"A", platform::Value("3")}})));
}

// Failures from three stages come out of loadFile: reading the file (Unreadable), parsing the
// header (NotRCX, NoHeader, NotASCII) and checking the model (BadFileType).
TEST(FwlRCXDataModel, ReadsFixtureFiles) {
    const std::filesystem::path fixtures = RCX_FIXTURES_DIR;
    struct Case {
        const char* file;
        FwlRCXFailure failure;
        int kind;
    };
    const Case cases[] = {
        {"inkline-d100.rcx", FwlRCXFailure::None, 0},
        {"type11.rcx", FwlRCXFailure::None, 1},
        {"no-form-feed.rcx", FwlRCXFailure::None, 1},
        {"lone-lf.rcx", FwlRCXFailure::NotRCX, 2},
        {"leading-form-feed.rcx", FwlRCXFailure::NoHeader, 2},
        {"latin1-comment.rcx", FwlRCXFailure::NotASCII, 2},
        {"bad-file-type.rcx", FwlRCXFailure::BadFileType, 2},
        {"absent.rcx", FwlRCXFailure::Unreadable, 2},
    };
    for (const auto& c : cases) {
        const auto loaded = FwlRCXDataModel::loadFile(fixtures / c.file);
        EXPECT_EQ(loaded.failure, c.failure) << c.file;
        EXPECT_EQ(FwlRCXDataModel::initWithContentsOfFile(fixtures / c.file).has_value(),
                  c.failure == FwlRCXFailure::None)
            << c.file;
        if (loaded.model) {
            EXPECT_EQ(loaded.model->int_VersionCheckKind(), c.kind) << c.file;
        }
    }
    // KD100FW0120250301 has 17 characters and is cut into KD100 and 0212: character 10 is 0,
    // character 11 is 2, and characters 8 to 9 are 12.
    const auto d100 = FwlRCXDataModel::initWithContentsOfFile(fixtures / "inkline-d100.rcx");
    ASSERT_TRUE(d100);
    EXPECT_EQ(d100->firmwareVersion(), "KD100FW0120250301");
    EXPECT_EQ(d100->value("D", "COMMENT"), "not a number key");
    EXPECT_EQ(d100->compareVersion("KD100FW0110250301"), 1); // 0211 below 0212
    EXPECT_EQ(d100->compareVersion("KD100FW0120250301"), 0);
    EXPECT_EQ(d100->compareVersion("KD100FW0130250301"), -1); // 0213
    // By pieces alone this would be 1, as 0200 is below 0212. So would the next line, where 0211
    // is below 0212 although KD200 is above KD100. Both zeros come from the file's lists.
    EXPECT_EQ(d100->compareVersion("KD100FW0000250301"), 0);  // not updatable from 00
    EXPECT_EQ(d100->compareVersion("KD200FW0110250301"), 0);  // another machine
}

} // namespace
