/*
 * Checks how the manager finds a printer's address, opens the I/O plug-in and reads printer data
 * through it. A fixture root supplies the plug-in, the support library and a text description of
 * the printers, and records each call made to them as a line of text. A test writes the
 * description, makes the request, then compares both the answer and the recorded calls, so a right
 * answer reached by the wrong sequence still fails. The data tests share one fixture class with a
 * plug-in already installed, while the address and attribute tests build their own root. The last
 * test runs address, attribute and firmware read in a row on the demo root.
 */
#include "navigator/devices/FwlIOAccessManager.h"

#include "tests/support/navigator/PrinterIOFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace navigator;

namespace {

using namespace printeriotest;
using Calls = std::vector<std::string>;
using Keys = std::vector<std::string>;

// Held as std::string so that they can go into the key lists and serve for lookups in the returned
// map.
const std::string kStatus(FwlIOAccessManager::kPrinterStatusDataKey);
const std::string kApplet(FwlIOAccessManager::kPrinterAppletDataKey);
const std::string kCSIC(FwlIOAccessManager::kPrinterCSICDataKey);
const std::string kFirmware(FwlIOAccessManager::kPrinterFirmwareVersionDataKey);

// Only the calls of the channel itself, without the plug-in's reference counting.
Calls channelCalls(const Calls& calls) {
    // The order of the calls is kept, because the tests compare whole sequences and not just which
    // calls occurred.
    Calls kept;
    for (const std::string& call : calls) {
        // The rest of a "slot 2" line is dropped, so the expected lists name that call by its
        // number alone. The space in "slot 2 " keeps a number such as 20 from being shortened too.
        if (call.starts_with("slot "))
            kept.push_back(call.starts_with("slot 2 ") ? "slot 2" : call);
    }
    return kept;
}

// The data read, or the failure number as a text.
std::string failureOf(const FwlIOAccessManager::ReadResult& result) {
    // One text column can then hold both outcomes: a table row expects "4", "6" or "data".
    return std::holds_alternative<int>(result) ? std::to_string(std::get<int>(result)) : "data";
}

// The same manager is asked three times while the disk changes under it, so the answer has to come
// from the folder at the time of the call and not from construction.
TEST(FwlIOAccessManagerTest, ThePlugInFolderTellsWhetherThereIsIO) {
    PrinterIORoot root;
    FwlIOAccessManager manager(root.layout());
    EXPECT_FALSE(manager.isExistIO());
    // The support library alone is not enough.
    root.installSupportLibrary();
    EXPECT_FALSE(manager.isExistIO());
    root.installPlugIn("3.14");
    EXPECT_TRUE(manager.isExistIO());
}

// Starts every data test with plug-in version 3.14 installed, the oldest version with which these
// tests expect the channel to open.
class PrinterDataTest : public ::testing::Test {
protected:
    PrinterDataTest() : manager_(root_.layout()) { root_.installPlugIn("3.14"); }

    // Writes the printer description, then reads the given kinds with a fixed attribute. The
    // default address applies just when the argument is left out: passing std::nullopt reaches the
    // manager as a missing address.
    FwlIOAccessManager::ReadResult read(const std::string& printer, const Keys& keys,
                                        std::optional<platform::Data> address = bytes(kAddress)) {
        root_.writePrinters(printerLines(printer));
        // Cleared right before the read, so that calls() afterwards holds the calls of this read
        // and not those of an earlier table row.
        root_.clearCalls();
        return manager_.processPrinterDataWithPrinterAddress(address, "KVIJ-TEST", keys);
    }

    // Must stay declared before manager_: members are initialized in declaration order, and the
    // manager's initializer uses root_.layout().
    PrinterIORoot root_;
    FwlIOAccessManager manager_;
};

TEST_F(PrinterDataTest, EachKindHasItsCommandAndWholeReplyBuffer) {
    // The doubled backslash puts the four characters \x00 into the description, and the fixture
    // turns them into one zero byte. This checks that a reply is not cut at its first zero.
    const std::string printer = "reply status ST\\x00OK\n"
                                "reply cd AP\\x00PLET\n"
                                "reply ia CSIC\n"
                                "firmware 1.02.AB\n";
    // Asked in any order, the kinds are read status first, then applet, CSIC, firmware.
    const auto result = read(printer, {kFirmware, kCSIC, kApplet, kStatus});
    ASSERT_TRUE(std::holds_alternative<FwlIOAccessManager::PrinterData>(result));
    // Status goes through slot 11 and the other kinds through slot 13, each with its own reply
    // size. The command bytes are ASCII: 63 64 is "cd", 69 61 is "ia", 76 69 is "vi". Firmware
    // takes two commands, because the form ending in 04 gets no valid answer here and the form
    // ending in 00 is sent next. Slots 5, 3 and 1 then follow in that order.
    EXPECT_EQ(
        channelCalls(root_.calls()),
        (Calls{"slot 2", "slot 4", "slot 11 zeroed",
               "slot 13 command=63 64 01 00 00 reply=1024 zeroed",
               "slot 13 command=69 61 01 00 00 reply=2715 zeroed",
               "slot 13 command=76 69 01 00 04 reply=256 zeroed",
               "slot 13 command=76 69 01 00 00 reply=256 zeroed", "slot 5", "slot 3", "slot 1"}));

    // Every buffer comes back whole: the reply, zero bytes inside it included, then zeros.
    const auto& data = std::get<FwlIOAccessManager::PrinterData>(result);
    // The replies with a zero inside are built with an explicit length, as a std::string made from
    // a bare literal would end at that zero: "ST\0OK" needs its 5.
    const struct {
        std::string key;
        std::string reply;
        std::size_t size;
    } expected[] = {{kStatus, std::string("ST\0OK", 5), 256},
                    {kApplet, std::string("AP\0PLET", 7), 1024},
                    {kCSIC, "CSIC", 2715},
                    {kFirmware, "vi:00:1.02.AB;", 256}};
    // Asserted before the lookups below, since at() throws on a missing key.
    ASSERT_EQ(data.size(), 4u);
    for (const auto& e : expected) {
        platform::Data whole = bytes(e.reply);
        // For example the firmware reply "vi:00:1.02.AB;" is 14 bytes long, so 242 zeros have to
        // follow it to fill 256.
        whole.resize(e.size, 0);
        EXPECT_EQ(data.at(e.key), whole) << e.key;
    }
}

// The 04 form of the command is tried first and the 00 form when that reply is not valid. The
// number of commands sent shows where the search stopped: 1 means the first form was taken, 2 that
// the second was needed, whether or not it helped.
TEST_F(PrinterDataTest, TheFirstValidFormOfTheFirmwareVersionIsTaken) {
    struct Case {
        const char* printer;
        std::optional<std::string> reply;
        int commandsSent;
    };
    // In the second row the 04 form answers NA, so the 00 form is asked and its 1.02.AB is taken
    // after 2 commands. In the last row the bare six-character prefix "vi:04:" already counts as
    // valid, so the 00 form is not asked.
    const Case cases[] = {
        {"firmware-04 2.00\nfirmware 1.00\n", "vi:04:2.00;", 1},
        {"firmware-04 NA\nfirmware 1.02.AB\n", "vi:00:1.02.AB;", 2},
        {"firmware-04 BUSY\nfirmware 1.02.AB\n", "vi:00:1.02.AB;", 2},
        {"busy\n", std::nullopt, 2},
        {"firmware NA\n", std::nullopt, 2},
        {"firmware-04 BUSY\nfirmware NA\n", std::nullopt, 2},
        // A reply of the other form, or one too short to carry the prefix, is not valid.
        {"reply vi:04 vi:00:9.99;\nfirmware 1.00\n", "vi:00:1.00;", 2},
        {"reply vi:04 vi:0\nreply vi:00 vi:00\n", std::nullopt, 2},
        // Only the first bytes are compared: "NAME" is a version, "NA;" is not.
        {"firmware NAME\n", "vi:00:NAME;", 2},
        // A failed command gives no data.
        {"refuse control\n", std::nullopt, 2},
        {"reply vi:04 vi:04:\nreply vi:00 vi:00:NA;\n", "vi:04:", 1},
    };
    for (const Case& c : cases) {
        const auto result = read(c.printer, {kFirmware});
        // A firmware version that cannot be had is not a failure of the read: the result still
        // holds data, just without that key.
        ASSERT_TRUE(std::holds_alternative<FwlIOAccessManager::PrinterData>(result)) << c.printer;
        const auto& data = std::get<FwlIOAccessManager::PrinterData>(result);
        const auto found = data.find(kFirmware);
        // The expected texts are the bare replies, although each buffer is filled up with zeros to
        // 256 bytes, so textOf has to leave that filling out.
        EXPECT_EQ(found == data.end() ? std::nullopt : std::optional(textOf(found->second)),
                  c.reply)
            << c.printer;
        const Calls calls = channelCalls(root_.calls());
        // Counts slot 13 alone, so the calls that open and close the channel do not enter the
        // number.
        EXPECT_EQ(
            std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("slot 13"); }),
            c.commandsSent)
            << c.printer;
    }
}

// The failure number tells two situations apart. The rows where the channel does not open give 6,
// while an empty key list and a refused status give 4. The call lists check that whatever was
// opened is closed again.
TEST_F(PrinterDataTest, FailuresOfARead) {
    struct Case {
        const char* what;
        const char* printer;
        Keys keys;
        // Set in each row, so that a missing address can be a case of its own.
        std::optional<platform::Data> address;
        std::string failure;
        Calls calls;
    };
    const Calls noCalls;
    // A refused status ends the read: no slot 13 follows although firmware was asked too, but
    // slots 5, 3 and 1 still do. A refused open skips slot 5, as there is nothing open to close,
    // and a refused create goes straight to slot 1. Without keys or without an address the plug-in
    // is not called at all.
    const Case cases[] = {
        {"no kind asked", "", {}, bytes(kAddress), "4", noCalls},
        {"status refused",
         "refuse status\n",
         {kStatus, kFirmware},
         bytes(kAddress),
         "4",
         {"slot 2", "slot 4", "slot 11 zeroed", "slot 5", "slot 3", "slot 1"}},
        {"open refused",
         "refuse open\n",
         {kFirmware},
         bytes(kAddress),
         "6",
         {"slot 2", "slot 4 refused, error call-back answered -4", "slot 3", "slot 1"}},
        {"create refused",
         "refuse create\n",
         {kFirmware},
         bytes(kAddress),
         "6",
         {"slot 2", "slot 1"}},
        {"no printer at the address",
         "",
         {kFirmware},
         bytes("usb://elsewhere"),
         "6",
         {"slot 2", "slot 4 refused, error call-back answered -4", "slot 3", "slot 1"}},
        {"no address", "", {kFirmware}, std::nullopt, "6", noCalls},
        // Kinds the channel does not know are read as nothing.
        {"unknown kind",
         "",
         {"printer colour data"},
         bytes(kAddress),
         "data",
         {"slot 2", "slot 4", "slot 5", "slot 3", "slot 1"}},
    };
    for (const Case& c : cases) {
        const auto result = read(c.printer, c.keys, c.address);
        EXPECT_EQ(failureOf(result), c.failure) << c.what;
        EXPECT_EQ(channelCalls(root_.calls()), c.calls) << c.what;
    }
    // With a plug-in older than 3.14, or one without a version, the channel cannot be opened.
    for (const char* version : {"3.13", ""}) {
        // The same manager has just opened version 3.14 in the table above, so the version must be
        // looked at again after the plug-in is replaced.
        root_.installPlugIn(version);
        EXPECT_EQ(failureOf(read("", {kFirmware})), "6") << version;
        // Compared without the channelCalls filter: not even the reference counting of the plug-in
        // may have been called.
        EXPECT_EQ(root_.calls(), noCalls) << version;
    }
}

// On this root the support library is the source of addresses, and the template source is passed
// in just to prove that it stays unused. The recorded "rio" lines show which questions reached the
// library and which were answered from the cache.
TEST(FwlIOAccessManagerAddressTest, SupportLibraryAnswersAndTheCacheRemembers) {
    PrinterIORoot root;
    root.installSupportLibrary();
    root.writePrinters("queue Q addr-of-Q\nqueue R\n");
    int templateCalls = 0;
    FwlIOAccessManager manager(root.layout(), [&](const std::string&) {
        ++templateCalls;
        return std::optional(bytes("from template"));
    });
    // Asked twice on purpose: the list of calls below holds a single line for Q, so the second
    // answer came from the cache.
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), bytes("addr-of-Q"));
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), bytes("addr-of-Q"));
    // A queue without an address is asked again next time.
    EXPECT_EQ(manager.printerAddressWithQueueName("R"), std::nullopt);
    EXPECT_EQ(manager.printerAddressWithQueueName("Unknown"), std::nullopt);
    EXPECT_EQ(manager.printerAddressWithQueueName("R"), std::nullopt);
    // An absent or empty queue name gives no address without asking the library, which is why no
    // line for it appears below.
    EXPECT_EQ(manager.printerAddressWithQueueName(std::nullopt), std::nullopt);
    EXPECT_EQ(manager.printerAddressWithQueueName(""), std::nullopt);
    EXPECT_EQ(root.calls(), (Calls{"rio Q -> addr-of-Q", "rio R -> none", "rio Unknown -> none",
                                   "rio R -> none"}));
    EXPECT_EQ(templateCalls, 0);

    // Stored addresses win; absent parts store nothing.
    manager.setPrinterAddress(bytes("stored"), std::string("S"));
    // Storing no address for R must not be remembered as an answer, so R is still asked of the
    // library below.
    manager.setPrinterAddress(std::nullopt, std::string("R"));
    manager.setPrinterAddress(bytes("lost"), std::nullopt);
    root.clearCalls();
    EXPECT_EQ(manager.printerAddressWithQueueName("S"), bytes("stored"));
    EXPECT_EQ(manager.printerAddressWithQueueName("R"), std::nullopt);
    // S is missing from the calls because its stored address was used, and the library does not
    // know that queue anyway.
    EXPECT_EQ(root.calls(), (Calls{"rio R -> none"}));
}

// A failed search for the library is remembered for the life of the manager, unlike a queue
// without an address, which is asked again.
TEST(FwlIOAccessManagerAddressTest, WithoutTheSupportLibraryThereIsNoAddress) {
    PrinterIORoot root;
    root.writePrinters("queue Q addr-of-Q\n");
    FwlIOAccessManager manager(root.layout());
    // This call has to come before the library is installed, as it is the search that fails and is
    // remembered.
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), std::nullopt);
    // Installed later in the run, it is not looked for again.
    root.installSupportLibrary();
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), std::nullopt);
    EXPECT_EQ(root.calls(), Calls{});
}

// The system version decides the source. The library is installed and knows Q, yet on 10.4.11 it
// is not called and the template source answers instead.
TEST(FwlIOAccessManagerAddressTest, BeforeVersion105TheJobTemplateGivesTheAddress) {
    PrinterIORoot root("10.4.11");
    root.installSupportLibrary();
    root.writePrinters("queue Q addr-of-Q\n");
    std::vector<std::string> asked;
    FwlIOAccessManager manager(root.layout());
    // Without a source there is no address. This miss is not cached, or the same queue could not
    // get its address once the source is set below.
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), std::nullopt);
    manager.setTemplateAddressSource([&](const std::string& queue) {
        asked.push_back(queue);
        return std::optional(bytes("template-" + queue));
    });
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), bytes("template-Q"));
    EXPECT_EQ(manager.printerAddressWithQueueName("Q"), bytes("template-Q"));
    // Two lookups led to one question, so addresses from the template source are cached like those
    // from the library.
    EXPECT_EQ(asked, (std::vector<std::string>{"Q"}));
    EXPECT_EQ(root.calls(), Calls{});
}

// The attribute is looked up in a property list found by the model's name. A missing file, a
// missing key, a value that is not a string and an empty or absent name each give no attribute.
TEST(FwlIOAccessManagerAttributeTest, TheModelsSupportFileGivesTheAttribute) {
    PrinterIORoot root;
    root.writeSupportPrinter("Inkline D100", {{"KVVIOAttribute", "KVIJ-USB"}});
    root.writeSupportPrinter("Inkline D200", {{"Other", "x"}});
    root.writeSupportPrinter("Inkline D300", {{"KVVIOAttribute", 3}});
    // A name that climbs out of the support folder is refused even when the file exists.
    root.writePlist("/Library/Printers/KAVRO/Secret.data/Contents/Resources/SupportPrinter.xml",
                    {{"KVVIOAttribute", "leaked"}});
    FwlIOAccessManager manager(root.layout());
    struct Case {
        std::optional<std::string> model;
        std::optional<std::string> attribute;
    };
    // D200 has a file without the key, D300 holds the number 3 where a string is needed, and D999
    // has no file.
    const Case cases[] = {
        {"Inkline D100", "KVIJ-USB"},   {"Inkline D200", std::nullopt},
        {"Inkline D300", std::nullopt}, {"Inkline D999", std::nullopt},
        {"../../Secret", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.searchInfoAttribute(c.model), c.attribute) << c.model.value_or("(none)");
}

TEST(FwlIOAccessManagerDemoRootTest, TheDemoPrinterAnswersItsFirmwareVersion) {
    // The build's demo root as the demo runs it, on a system of 10.5 or later.
    const platform::testing::ScopedEnv version("SUITE_SYSTEM_VERSION", "10.6.8");
    FwlIOAccessManager manager{platform::SystemLayout(DEMO_ROOT)};
    EXPECT_TRUE(manager.isExistIO());
    // The queue is named with an underscore, while the attribute below is looked up under the
    // model name with a space. The two are not interchangeable.
    const auto address = manager.printerAddressWithQueueName("Inkline_D100");
    // Asserted because the read below needs this address, and without one it would end in failure
    // 6.
    ASSERT_TRUE(address);
    const auto attribute = manager.searchInfoAttribute("Inkline D100");
    EXPECT_EQ(attribute, "KVIJ-USB-1284");
    const auto result =
        manager.processPrinterDataWithPrinterAddress(address, attribute, {kFirmware});
    ASSERT_TRUE(std::holds_alternative<FwlIOAccessManager::PrinterData>(result));
    // textOf is compared with the whole reply, prefix and closing semicolon included, as the
    // manager hands the reply over unparsed.
    EXPECT_EQ(textOf(std::get<FwlIOAccessManager::PrinterData>(result).at(kFirmware)),
              "vi:00:KD100FW0110240101;");
}

} // namespace
