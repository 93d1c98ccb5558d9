/*
 * Checks the path from a downloaded list body to the dictionaries the navigator works with.
 * FwlListTextParser splits the text into named chunks of key and value pairs and keeps those
 * labelled for the wanted architecture; FwlUpdateListParsers then turns the chunks into entries
 * for software, models, RCX files or firmware. Information files take another route, as property
 * lists whose texts are reduced to one language. Throughout, std::nullopt means that a body was
 * refused, which differs from an empty result. The tests work on literal strings and tables of
 * cases, so they share no state and can run in any order.
 */
#include "navigator/workflow/FwlUpdateListParsers.h"

#include "navigator/workflow/FwlListTextParser.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace navigator;

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Chunk = FwlListTextParser::Chunk;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the parser's chunks into plain pairs that gtest can compare and print. A refused body
// is reported as a failure here, because the empty list returned for it would otherwise pass in
// the cases that expect no chunks.
std::vector<std::pair<std::string, Pairs>> chunksOf(std::string_view body) {
    std::vector<std::pair<std::string, Pairs>> found;
    const auto chunks = FwlListTextParser::parse(body, "MacI10");
    if (!chunks) {
        ADD_FAILURE() << "refused: " << body;
        return found;
    }
    for (const Chunk& chunk : *chunks) {
        found.emplace_back(chunk.name, chunk.values);
    }
    return found;
}

TEST(FwlListTextParserTest, ChunksHeadersAndValueLines) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::pair<std::string, Pairs>> expected;
    };
    // Each "[" starts a new chunk, and the chunk's first line must end in "]" to count as its
    // header. The header is split at ";": the first field is the name, the rest are labels, and
    // one of them must equal "MacI10" exactly. So "[A;MacI10]\nk=a[b]\nl=c" falls into
    // "A;MacI10]\nk=a" and "b]\nl=c"; the second has no label, is dropped and takes l=c with it. A
    // value line needs exactly one "=", and neither keys nor values are trimmed, which is why " k
    // = v " keeps its spaces and "=v" gives an empty key.
    const Case cases[] = {
        {"one chunk, LF", "[A;MacI10]\nk=v\nx=\n", {{"A", {{"k", "v"}, {"x", ""}}}}},
        {"CR LF and CR line ends", "[A;MacI10]\r\nk=v\rl=w\r\n", {{"A", {{"k", "v"}, {"l", "w"}}}}},
        {"text before the first bracket is a chunk too",
         "Lead;MacI10]\nk=v\n[B;MacI10]\nk=w",
         {{"Lead", {{"k", "v"}}}, {"B", {{"k", "w"}}}}},
        {"another architecture only", "[A;PPC]\nk=v\n", {}},
        {"label among several", "[A;PPC;MacI10;Other]\nk=v", {{"A", {{"k", "v"}}}}},
        {"the name is not a label", "[MacI10]\nk=v", {}},
        {"label compared exactly", "[A;maci10]\nk=v\n[B; MacI10]\nk=v", {}},
        {"a space after the bracket: not a header", "[A;MacI10] \nk=v", {}},
        {"a chunk without a closing bracket", "[A;MacI10\nk=v", {}},
        {"spaces around = are kept", "[A;MacI10]\n k = v \n", {{"A", {{" k ", " v "}}}}},
        {"lines with two = or none are ignored",
         "[A;MacI10]\nurl=http://h/p?a=b\nplain\n=v\n",
         {{"A", {{"", "v"}}}}},
        {"duplicate keys kept in order", "[A;MacI10]\nk=1\nk=2", {{"A", {{"k", "1"}, {"k", "2"}}}}},
        {"two chunks for one name",
         "[A;MacI10]\nk=1\n[A;MacI10]\nl=2",
         {{"A", {{"k", "1"}}}, {"A", {{"l", "2"}}}}},
        {"empty body", "", {}},
        {"only brackets", "[[[]]]", {}},
        {"truncated in a value line", "[A;MacI10]\nDriverVer", {{"A", {}}}},
        {"truncated in the header", "[A;MacI1", {}},
        {"a header ending in two brackets", "[A;MacI10]]\nk=v", {}},
        {"a bracket inside a value starts a new chunk",
         "[A;MacI10]\nk=a[b]\nl=c",
         {{"A", {{"k", "a"}}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chunksOf(c.body), c.expected) << c.what;
    }
}

TEST(FwlListTextParserTest, BodiesThatAreNotUTF8AreRefused) {
    const std::string bad[] = {
        "[A;MacI10]\nk=\xff\n",           // a byte that never occurs
        "[A;MacI10]\nk=\xc3",             // truncated sequence
        "[A;MacI10]\nk=\xc0\xaf",         // overlong "/"
        "[A;MacI10]\nk=\xed\xa0\x80",     // surrogate
        "[A;MacI10]\nk=\xf4\x90\x80\x80", // beyond U+10FFFF
    };
    for (const std::string& body : bad) {
        // One bad sequence refuses the whole body, even where the header before it is well formed,
        // and the list parsers pass the refusal on instead of returning an empty map.
        EXPECT_EQ(FwlListTextParser::parse(body, "MacI10"), std::nullopt) << body;
        EXPECT_EQ(FwlUpdateListParsers::parseSoftwareList(body), std::nullopt);
        EXPECT_EQ(FwlUpdateListParsers::parseModelList(body), std::nullopt);
    }
    // Valid sequences of two, three and four bytes in one text.
    EXPECT_TRUE(FwlListTextParser::isUTF8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    // Names and values come through byte for byte, without any conversion.
    EXPECT_EQ(
        chunksOf("[Caf\xc3\xa9;MacI10]\nk=\xe2\x82\xac"),
        (std::vector<std::pair<std::string, Pairs>>{{"Caf\xc3\xa9", {{"k", "\xe2\x82\xac"}}}}));
}

TEST(FwlListTextParserTest, HugeBodyIsParsedWithoutTrouble) {
    std::string body;
    for (int i = 0; i < 20000; ++i) {
        body += "[P" + std::to_string(i) + ";MacI10]\nDriverVersion=1." + std::to_string(i) + "\n";
    }
    // The long line has no "=", so it belongs to the last chunk but adds no value to it. The count
    // therefore stays at 20000 and DriverVersion of the last chunk is still found.
    body += std::string(1 << 20, 'x'); // a long line without any structure
    const auto chunks = FwlListTextParser::parse(body, "MacI10");
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunks->size(), 20000u);
    EXPECT_EQ(chunks->back().value("DriverVersion"), "1.19999");
}

TEST(FwlListTextParserTest, SizeInMebibytes) {
    // The byte count is divided by 1048576 and given one decimal: 1572864 gives 1.5, and 104857 is
    // just under a tenth and rounds to 0.1. Leading spaces and trailing text are tolerated, text
    // without a leading number counts as zero, and a negative number keeps its sign.
    const std::pair<const char*, const char*> cases[] = {
        {"10485760", "10.0"}, {"1572864", "1.5"},      {"0", "0.0"},      {"", "0.0"},
        {"abc", "0.0"},       {"  2097152xyz", "2.0"}, {"104857", "0.1"}, {"-1048576", "-1.0"},
    };
    for (const auto& [bytes, size] : cases) {
        EXPECT_EQ(FwlListTextParser::sizeInMebibytes(bytes), size) << bytes;
    }
}

// Turns a braced list of pairs into a Dictionary that can be nested as a value in the expected
// maps.
Dictionary entry(std::initializer_list<std::pair<const std::string, Value>> fields) {
    return Dictionary(fields);
}

TEST(FwlUpdateListParsersTest, SoftwareList) {
    struct Case {
        const char* what;
        std::string body;
        Dictionary expected;
    };
    // The merged result of the two chunks below: version, downloadURL and size come from the
    // ordinary chunk, informationURL from the other. DriverSize 10485760 appears as "10.0".
    const Dictionary full = entry({{"uniqueSoftwareName", "Scan"},
                                   {"version", "2.1"},
                                   {"downloadURL", "http://h/Scan.dmg"},
                                   {"size", "10.0"},
                                   {"informationURL", "http://h/info.xml"}});
    const std::string ordinary =
        "[Scan;MacI10]\nDriverVersion=2.1\nDriverLocation=http://h/Scan.dmg\nDriverSize=10485760\n";
    // The version 9 and size 5 are there to be ignored. Only the address of an information chunk
    // is used, so neither may show up in the entry for Scan.
    const std::string information = "[ScanInfo;MacI10]\nDriverLocation=http://h/info.xml\n"
                                    "DriverVersion=9\nDriverSize=5\n";
    // A chunk whose name contains "Info" describes the software named by the text before the first
    // "Info": "ScanInformation" belongs to "Scan" and "AInfoBInfo" to "A". Both kinds feed one
    // entry per name, whichever comes first. Fields are added only when their line was read, so a
    // consumer must expect entries without a version or downloadURL; an address with "=" in its
    // query makes a line with two "=", which the text parser has already dropped.
    const Case cases[] = {
        {"ordinary chunk first", ordinary + information, {{"Scan", full}}},
        {"information chunk first", information + ordinary, {{"Scan", full}}},
        {"information chunk with letters after Info",
         "[ScanInformation;MacI10]\nDriverLocation=http://h/i\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}, {"informationURL", "http://h/i"}})}}},
        {"Info inside the name cuts at the first",
         "[AInfoBInfo;MacI10]\nDriverLocation=u\n",
         {{"A", entry({{"uniqueSoftwareName", "A"}, {"informationURL", "u"}})}}},
        {"address with = in its query is lost",
         "[Scan;MacI10]\nDriverVersion=1\nDriverLocation=http://h/get?f=Scan.dmg\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}, {"version", "1"}})}}},
        {"unknown keys ignored, empty value kept",
         "[Scan;MacI10]\nOther=1\nDriverVersion=\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}, {"version", ""}})}}},
        {"a later line replaces an earlier one",
         "[Scan;MacI10]\nDriverVersion=1\nDriverVersion=2\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}, {"version", "2"}})}}},
        {"other architecture contributes nothing",
         "[Scan;PPC]\nDriverVersion=0.9\n[Scan;MacI10]\nDriverVersion=1\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}, {"version", "1"}})}}},
        {"keys are case-sensitive",
         "[Scan;MacI10]\ndriverversion=1\n",
         {{"Scan", entry({{"uniqueSoftwareName", "Scan"}})}}},
        {"empty body gives an empty map", "", {}},
        {"text without chunks gives an empty map", "<html>Not found</html>", {}},
    };
    for (const Case& c : cases) {
        // The result is optional, and std::nullopt would compare unequal to an empty map. The last
        // two cases thus also show that a body without usable chunks is accepted here.
        EXPECT_EQ(FwlUpdateListParsers::parseSoftwareList(c.body), c.expected) << c.what;
    }
}

TEST(FwlUpdateListParsersTest, ModelList) {
    struct Case {
        const char* what;
        std::string body;
        Dictionary expected;
    };
    const auto model = [](const char* name, Array software) {
        return entry({{"modelName", name}, {"softwareList", std::move(software)}});
    };
    // ScannerDriver is split at ";" into software names. The map key and modelName both hold the
    // shortened name, without the leading word and the part in parentheses. Repeated chunks append
    // to the list rather than replace it, so "A;B" followed by "B;C" gives A, B, B, C. Splitting
    // an empty value yields one empty name, not an empty list, whereas a chunk with no
    // ScannerDriver line leaves no entry at all.
    const Case cases[] = {
        {"two names, model name in catalogue form",
         "[KAVRO Inkline D100 (USB);MacI10]\nScannerDriver=Scan;Print\n",
         {{"Inkline D100", model("Inkline D100", {"Scan", "Print"})}}},
        {"a model listed twice gets both lists in order, duplicates kept",
         "[M;MacI10]\nScannerDriver=A;B\n[M;MacI10]\nScannerDriver=B;C\n",
         {{"M", model("M", {"A", "B", "B", "C"})}}},
        {"a chunk without ScannerDriver is dropped", "[M;MacI10]\nDriverVersion=1\n", {}},
        {"an empty value is one empty name",
         "[M;MacI10]\nScannerDriver=\n",
         {{"M", model("M", {""})}}},
        {"other architecture ignored with its lines",
         "[M;MacI10]\nScannerDriver=A\n[N;Other]\nScannerDriver=B\n",
         {{"M", model("M", {"A"})}}},
        {"empty body", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FwlUpdateListParsers::parseModelList(c.body), c.expected) << c.what;
    }
}

TEST(FwlUpdateListParsersTest, RCXFileList) {
    // The parser leaves the choice of the model key to its caller and takes it as a function of
    // the chunk name. This one cuts out the six characters of the prefix, including its space, and
    // returns other names unchanged.
    const auto key = [](std::string_view name) {
        std::string text(name);
        if (const auto at = text.find("KAVRO "); at != std::string::npos)
            text.erase(at, 6);
        return text;
    };
    // All four keys are present, as an RCX chunk needs each of them to be kept.
    const std::string good = "[KAVRO Inkline D100;MacI10]\nDriverVersion=1.2.FY10\n"
                             "DriverLocation=http://h/d100.rcx\nDriverSize=2048\n"
                             "ScannerDriver=D100 Updater\n";
    const auto parsed = FwlUpdateListParsers::parseRCXFileList(good, key);
    ASSERT_TRUE(parsed);
    // The version has lost its ".FY10" ending, and the key function's result serves as both map
    // key and modelName. RCXFileSize keeps the byte count as text, unlike the size in a software
    // list, which is given in mebibytes.
    EXPECT_EQ(*parsed,
              (Dictionary{{"Inkline D100", entry({{"modelName", "Inkline D100"},
                                                  {"version", "1.2"},
                                                  {"RCXFileURL", "http://h/d100.rcx"},
                                                  {"RCXFileSize", "2048"},
                                                  {"FirmwareUpdaterName", "D100 Updater"}})}}));
    // A chunk lacking a key is dropped; nothing usable is a failure.
    EXPECT_EQ(FwlUpdateListParsers::parseRCXFileList(
                  "[M;MacI10]\nDriverVersion=1\nDriverLocation=u\nDriverSize=1\n", key),
              std::nullopt);
    // An empty body is a failure here, while the software and model lists answer it with an empty
    // map.
    EXPECT_EQ(FwlUpdateListParsers::parseRCXFileList("", key), std::nullopt);
    EXPECT_EQ(FwlUpdateListParsers::parseRCXFileList("[M;MacI10]\n\xff", key), std::nullopt);
    // A later chunk for the same model replaces the earlier.
    const auto twice = FwlUpdateListParsers::parseRCXFileList(
        good + "[Inkline D100;MacI10]\nDriverVersion=3\nDriverLocation=v\nDriverSize=1\n"
               "ScannerDriver=U\n",
        key);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at("Inkline D100").find("version")->stringValue(), "3");
}

TEST(FwlUpdateListParsersTest, FirmwareVersionConversion) {
    // Only an ending of ".FY" and exactly two digits is cut off. "1.2.FY10" becomes "1.2", while
    // three digits, one digit or another letter leave the text as it is. Nothing has to stand
    // before the ending, so ".FY10" becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.FY10", "1.2"},      {"1.2.FY100", "1.2.FY100"},
        {"1.2.FX10", "1.2.FX10"}, {"1.2.", "1.2."},
        {"120", "120"},           {".FY10", ""},
        {"1.FY1", "1.FY1"},       {"", ""},
    };
    for (const auto& [version, converted] : cases) {
        EXPECT_EQ(FwlUpdateListParsers::convertFirmwareVersion(version), converted) << version;
    }
}

TEST(FwlUpdateListParsersTest, FirmwareInformationList) {
    // The information chunk comes first and is tied to its updater by name: "D100
    // UpdaterFirmwareInfo" without "FirmwareInfo" is "D100 Updater", the name of the second chunk.
    const std::string body =
        "[D100 UpdaterFirmwareInfo;MacI10]\nDriverLocation=http://h/i.xml\n"
        "DriverSize=300\n[D100 Updater;MacI10]\nDriverLocation=http://h/u.kfu\n"
        "DriverSize=1572864\n";
    // The two sizes are in different units. The download's 1572864 bytes are given as "1.5"
    // mebibytes, while informationSize keeps the plain "300" from the list.
    EXPECT_EQ(FwlUpdateListParsers::parseFirmwareInformationList(body),
              (Dictionary{{"D100 Updater", entry({{"modelName", "D100 Updater"},
                                                  {"downloadURL", "http://h/u.kfu"},
                                                  {"size", "1.5"},
                                                  {"informationURL", "http://h/i.xml"},
                                                  {"informationSize", "300"}})}}));
    // As with RCX files, a list without a single usable chunk is a failure and not an empty map.
    EXPECT_EQ(FwlUpdateListParsers::parseFirmwareInformationList("no chunks"), std::nullopt);
    EXPECT_EQ(FwlUpdateListParsers::parseFirmwareInformationList("[A;MacI10]\n\xfe"), std::nullopt);
}

TEST(FwlUpdateListParsersTest, InformationFileLanguageRuleAndRequiredKeys) {
    // A complete information dictionary that every case starts from. The description exists in EN
    // and JA but the display name in FR and EN, so a case can tell whether the language is chosen
    // for each text separately.
    const Dictionary base{
        {"ApplicationName", "Scan.app"},
        {"InstallFolderPath", "/Applications"},
        {"SupportOS", Dictionary{{"MinimumOS", "10.4"}, {"MaximumOS", "10.6"}}},
        {"ApplicationDescription", Dictionary{{"EN", "English"}, {"JA", "Japanese"}}},
        {"DisplayName", Dictionary{{"FR", "Numeriser"}, {"EN", "Scan"}}},
        {"PresetSetting", 1},
    };
    struct Case {
        const char* what;
        Dictionary information;
        std::vector<std::string> languages;
        std::optional<Dictionary> expected;
    };
    // Works on a copy, so no case affects the next. Changes are applied before removals, and a key
    // named in both would end up absent.
    const auto with = [&](std::initializer_list<std::pair<const std::string, Value>> changes,
                          std::initializer_list<std::string> removed = {}) {
        Dictionary changed = base;
        for (const auto& [key, value] : changes)
            changed.insert_or_assign(key, value);
        for (const std::string& key : removed)
            changed.erase(key);
        return changed;
    };
    // Compared with base, SupportOS is gone and its two limits have moved to the top level, and
    // each language dictionary has become a single string. PresetSetting passes through unchanged.
    const Dictionary parsedEnglish{
        {"ApplicationName", "Scan.app"},
        {"InstallFolderPath", "/Applications"},
        {"MinimumOS", "10.4"},
        {"MaximumOS", "10.6"},
        {"ApplicationDescription", "English"},
        {"DisplayName", "Scan"},
        {"PresetSetting", 1},
    };
    // The display name stays "Scan" here: it has no JA text, so its own search goes on to EN.
    Dictionary parsedJapanese = parsedEnglish;
    parsedJapanese["ApplicationDescription"] = "Japanese";
    Dictionary parsedFrench = parsedEnglish;
    parsedFrench["DisplayName"] = "Numeriser";
    Dictionary plainName = parsedEnglish;
    plainName["DisplayName"] = "Plain";
    // The key itself is missing in this result; it is not kept with an empty text.
    Dictionary noDisplayName = parsedEnglish;
    noDisplayName.erase("DisplayName");
    // The language list is walked in order and the first one present is taken, for each text on
    // its own. With DE, JA, EN the description is Japanese and the name falls through to "Scan". A
    // missing description refuses the whole file, while a missing display name only drops that
    // key. The required keys are checked after SupportOS has been unpacked: its 10.4 overrides a
    // top-level 9, and an empty or non-dictionary SupportOS leaves no MinimumOS, so the result is
    // std::nullopt.
    const Case cases[] = {
        {"English user", base, {"EN"}, parsedEnglish},
        {"first preferred language that is there", base, {"DE", "JA", "EN"}, parsedJapanese},
        {"the display name in French", base, {"FR", "EN"}, parsedFrench},
        {"only EN there, another language preferred",
         with({{"ApplicationDescription", Dictionary{{"EN", "English"}}}}),
         {"JA", "EN"},
         parsedEnglish},
        {"no description in a listed language: nothing",
         with({{"ApplicationDescription", Dictionary{{"DE", "Deutsch"}}}}),
         {"JA", "EN"},
         std::nullopt},
        {"a description that is not a dictionary: nothing",
         with({{"ApplicationDescription", "text"}}),
         {"EN"},
         std::nullopt},
        {"a plain display name stays", with({{"DisplayName", "Plain"}}), {"EN"}, plainName},
        {"a display name in no listed language goes",
         with({{"DisplayName", Dictionary{{"DE", "x"}}}}),
         {"EN"},
         noDisplayName},
        {"MinimumOS at the top level",
         with({{"MinimumOS", "10.4"}, {"MaximumOS", "10.6"}}, {"SupportOS"}),
         {"EN"},
         parsedEnglish},
        {"SupportOS replaces top-level keys", with({{"MinimumOS", "9"}}), {"EN"}, parsedEnglish},
        {"no ApplicationName", with({}, {"ApplicationName"}), {"EN"}, std::nullopt},
        {"no InstallFolderPath", with({}, {"InstallFolderPath"}), {"EN"}, std::nullopt},
        {"no MinimumOS", with({{"SupportOS", Dictionary{}}}), {"EN"}, std::nullopt},
        {"SupportOS not a dictionary stays as it is",
         with({{"SupportOS", "x"}}),
         {"EN"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FwlUpdateListParsers::parseSoftwareInformation(c.information, c.languages),
                  c.expected)
            << c.what;
    }
}

TEST(FwlUpdateListParsersTest, InformationFileBodies) {
    // Only the required keys, so this also shows that MaximumOS, DisplayName and PresetSetting may
    // be absent.
    const Dictionary information{{"ApplicationName", "A.app"},
                                 {"InstallFolderPath", "/Applications"},
                                 {"MinimumOS", "10.4"},
                                 {"ApplicationDescription", Dictionary{{"EN", "d"}}}};
    const std::string xml = platform::PropertyList::toXml(information);
    EXPECT_TRUE(FwlUpdateListParsers::parseSoftwareInformationFile(xml, {"EN"}));
    // The array is a well-formed property list and fails only because its root is not a
    // dictionary. The binary sample is built with an explicit length of 4, since a plain literal
    // would end at its zero byte.
    const std::string bad[] = {
        "",
        xml.substr(0, xml.size() / 2), // truncated
        platform::PropertyList::toXml(Array{"not", "a dictionary"}),
        "[Scan;MacI10]\nDriverVersion=1\n", // a list, not a property list
        std::string("\xff\xfe\x00\x01", 4),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>", // key without value
    };
    for (const std::string& body : bad) {
        EXPECT_EQ(FwlUpdateListParsers::parseSoftwareInformationFile(body, {"EN"}), std::nullopt)
            << body;
    }
}

TEST(FwlUpdateListParsersTest, PreferredLanguages) {
    using List = std::vector<std::string>;
    // With nothing to go by the answer is EN, so the list is not empty even then.
    EXPECT_EQ(FwlUpdateListParsers::preferredLanguages(std::nullopt, std::nullopt), List{"EN"});
    EXPECT_EQ(FwlUpdateListParsers::preferredLanguages(std::nullopt, "ja_JP.UTF-8"),
              (List{"JA", "EN"}));
    // The first argument is a colon-separated list and goes before the locale. Each item is cut to
    // its language and put in capitals, so "de_DE" gives DE and "ja_JP.UTF-8" gives JA. EN keeps
    // the third place it was given and is not added again at the end.
    EXPECT_EQ(FwlUpdateListParsers::preferredLanguages("fr:de_DE:en_GB", "ja_JP.UTF-8"),
              (List{"FR", "DE", "EN", "JA"}));
    // "C" and "POSIX" name no language and empty list items are skipped, which leaves only the EN
    // fallback.
    EXPECT_EQ(FwlUpdateListParsers::preferredLanguages(std::nullopt, "C.UTF-8"), List{"EN"});
    EXPECT_EQ(FwlUpdateListParsers::preferredLanguages("::", "POSIX"), List{"EN"});
}

} // namespace
