/*
 * Drives VIOHandler and XPlugin against a test plug-in that records each call it receives as a
 * line of text. The tests compare whole records, so the order and number of calls count as much as
 * the return values. A PrinterIORoot holds the installed plug-in, the printers file that scripts
 * its answers and the record; the printers must be written before a handler is created, because
 * the constructor already loads the plug-in and calls it. Separate tests cover the choice between
 * two plug-in versions and the reading of version and UUID texts.
 */
#include "navigator/devices/VIOHandler.h"

#include "navigator/devices/XPlugin.h"
#include "tests/support/navigator/PrinterIOFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using namespace printeriotest;
using Calls = std::vector<std::string>;

const std::string kPlugIn = std::string(VIOHandler::kPlugInPath);

// What the handler asks of the plug-in on the way to the I/O interface.
const Calls kLoad = {"factory", "unknown.AddRef", "unknown.QueryInterface viop", "unknown.Release"};
// Each handler that loads the plug-in starts its record with the same calls, so the expected lists
// below spell out only what follows them.
Calls loadThen(const Calls& rest) {
    Calls calls = kLoad;
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}
// The attribute text must stay the same as the one handler() passes to the constructor, or each
// comparison with this line fails.
const std::string kCreate =
    "slot 2 kind=4 address=" + kAddress + " attribute=KVIJ-TEST reserved=zero";

// True while a file below the folder is mapped into this process.
bool isMapped(const std::filesystem::path& folder) {
    // Linux lists the mapped files of the process here. The slash added to the folder keeps a
    // sibling whose name merely starts the same from matching.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(folder.string() + "/") != std::string::npos)
            return true;
    }
    return false;
}

class VIOHandlerTest : public ::testing::Test {
protected:
    // 3.14 is the lowest version the handler accepts, as the version test below shows.
    VIOHandlerTest() { root_.installPlugIn("3.14"); }

    // Passing an empty optional makes a handler without an address; leaving the argument out gives
    // the test printer's address.
    std::unique_ptr<VIOHandler> handler(std::optional<platform::Data> address = bytes(kAddress)) {
        return std::make_unique<VIOHandler>(address, root_.path(kPlugIn), "KVIJ-TEST",
                                            root_.layout());
    }

    PrinterIORoot root_;
};

TEST_F(VIOHandlerTest, SlotOrderFromCreationToDestruction) {
    struct Case {
        const char* what;
        const char* printer;
        bool open;
        bool closeFirst;
        bool created;
        std::int32_t openStatus;
        Calls calls;
    };
    // The first two rows expect the same calls, because the destructor closes a channel that is
    // still open. Slot 5 appears only after an accepted open and slot 3 only after an accepted
    // create, while slot 1 and the final release come in each row.
    const Case cases[] = {
        {"opened and closed", "", true, true, true, 0,
         loadThen({kCreate, "slot 4", "slot 5", "slot 3", "slot 1", "unknown.Release", "freed"})},
        {"destroyed while open", "", true, false, true, 0,
         loadThen({kCreate, "slot 4", "slot 5", "slot 3", "slot 1", "unknown.Release", "freed"})},
        {"never opened", "", false, false, true, 0,
         loadThen({kCreate, "slot 3", "slot 1", "unknown.Release", "freed"})},
        {"open refused", "refuse open\n", true, true, true, -4,
         loadThen({kCreate, "slot 4 refused, error call-back answered -4", "slot 3", "slot 1",
                   "unknown.Release", "freed"})},
        // Without an accepted create nothing is opened or disposed of.
        {"create refused", "refuse create\n", true, true, false, -1,
         loadThen({kCreate, "slot 1", "unknown.Release", "freed"})},
    };
    for (const Case& c : cases) {
        // The extra line makes the plug-in refuse one step. It has to be in place, and the
        // previous round's record cleared, before handler() makes its first calls.
        root_.writePrinters(printerLines(c.printer));
        root_.clearCalls();
        auto channel = handler();
        EXPECT_EQ(channel->isCreated(), c.created) << c.what;
        if (c.open) {
            EXPECT_EQ(channel->Open(), c.openStatus) << c.what;
        }
        if (c.closeFirst) {
            // Close answers 0 in each of these rows, also when the open or even the create was
            // refused.
            EXPECT_EQ(channel->Close(), 0) << c.what;
            EXPECT_FALSE(channel->isOpen()) << c.what;
        }
        // A refused create does not unload the plug-in; it stays mapped until the handler is
        // destroyed.
        EXPECT_TRUE(isMapped(root_.path(kPlugIn))) << c.what;
        // The last calls, from slot 3 or slot 1 up to "freed", are made by the destructor, so the
        // record is complete only after this.
        channel.reset();
        EXPECT_EQ(root_.calls(), c.calls) << c.what;
        // The plug-in's code goes with the handler.
        EXPECT_FALSE(isMapped(root_.path(kPlugIn))) << c.what;
    }
}

TEST_F(VIOHandlerTest, ReadsAndCommandsNeedAnOpenChannel) {
    root_.writePrinters(printerLines(""));
    auto channel = handler();
    VIOHandler::StatusBuffer status{};
    char reply[8] = {};
    const unsigned char command[5] = {'v', 'i', 1, 0, 0};
    ControlElement element{command, sizeof command, reply, sizeof reply};
    EXPECT_EQ(channel->Status(status), -1);
    EXPECT_EQ(channel->Control(element), -1);
    // Closing a channel that is not open does not reach the plug-in.
    EXPECT_EQ(channel->Close(), 0);
    // Two refused requests and one Close later the record still ends with the create, so the
    // handler itself gave those answers.
    EXPECT_EQ(root_.calls(), loadThen({kCreate}));

    ASSERT_EQ(channel->Open(), 0);
    EXPECT_EQ(channel->Status(status), 0);
    EXPECT_EQ(channel->Control(element), 0);
    // The reply fills all eight characters and leaves no room for a terminating zero, so the
    // length has to be given.
    EXPECT_EQ(std::string(reply, 8), std::string("vi:00:NA", 8));
    EXPECT_EQ(channel->Close(), 0);
    EXPECT_EQ(channel->Status(status), -1);
}

TEST_F(VIOHandlerTest, WithoutAddressOrPlugInPathNothingIsLoaded) {
    root_.writePrinters(printerLines(""));
    const std::optional<platform::Data> noAddress;
    const VIOHandler::StatusBuffer unused{};
    // Round 0 has a plug-in path but no address, round 1 an address but no path. Either gap must
    // stop the handler before even the factory is called.
    for (int which = 0; which < 2; ++which) {
        root_.clearCalls();
        auto channel = which == 0 ? handler(noAddress)
                                  : std::make_unique<VIOHandler>(bytes(kAddress), std::nullopt,
                                                                 std::nullopt, root_.layout());
        EXPECT_FALSE(channel->isCreated());
        EXPECT_EQ(channel->Open(), -1);
        channel.reset();
        EXPECT_EQ(root_.calls(), Calls{}) << which;
    }
    (void)unused;
}

TEST(VIOHandlerVersionTest, BundleVersionsReadAsHexadecimalNibbles) {
    struct Case {
        const char* text;
        std::uint32_t number;
    };
    // Each decimal digit becomes one hexadecimal digit, so 10.02 reads as 0x1002 and compares
    // above 3.14 as 0x314. One or two digits, a dot and exactly two digits are needed. Anything
    // else gives 0, the same as "0.00", and 0 lies below the lowest accepted version.
    const Case cases[] = {
        {"3.14", 0x314}, {"10.02", 0x1002}, {"3.13", 0x313}, {"99.99", 0x9999}, {"0.00", 0},
        {"314", 0},      {"3.1", 0},        {"3.140", 0},    {"31.4", 0},       {"3.1a", 0},
        {"a.14", 0},     {"", 0},           {"100.02", 0},   {"3,14", 0},       {"-3.14", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VIOHandler::bundleVersionNumber(c.text), c.number) << c.text;
}

TEST(VIOHandlerVersionTest, OnlyAPlugInOfVersion314OrLaterIsLoaded) {
    // Installed plug-in version, the version of a second plug-in handed to the handler (empty:
    // none handed), and which one is loaded.
    const std::string other = "/Other/VIOP.plugin";
    struct Case {
        const char* installed;
        const char* given;
        const char* loaded; // "installed", "given" or ""
    };
    // The plug-in handed in wins only when it is strictly newer: 3.20 beats 3.13, but at 3.14
    // against 3.14 the installed one is loaded. The winner must still reach 3.14, so 3.10 with
    // 3.13 loads neither.
    const Case cases[] = {
        {"3.14", "", "installed"},     {"3.13", "", ""},          {"", "", ""},
        {"10.02", "", "installed"},    {"3.13", "3.20", "given"}, {"3.20", "3.14", "installed"},
        {"3.14", "3.14", "installed"}, {"3.14", "4.00", "given"}, {"3.10", "3.13", ""},
    };
    for (const Case& c : cases) {
        PrinterIORoot root;
        root.installPlugIn(c.installed);
        root.writePrinters(printerLines(""));
        std::filesystem::path plugIn = root.path(kPlugIn);
        // The second plug-in gets a folder and a record of its own, which lets the checks below
        // tell which of the two was called. Otherwise the handler is handed the path of the
        // installed one.
        if (*c.given) {
            root.installPlugIn(c.given, other);
            root.writePrinters(printerLines(""), "/Other");
            plugIn = root.path(other);
        }
        VIOHandler channel(bytes(kAddress), plugIn, std::nullopt, root.layout());
        const std::string loaded = std::string(c.loaded);
        EXPECT_EQ(channel.isCreated(), !loaded.empty()) << c.installed << " " << c.given;
        // The plug-in that was not chosen must have an empty record: its version is judged without
        // calling its factory.
        EXPECT_EQ(!root.calls().empty(), loaded == "installed") << c.installed << " " << c.given;
        EXPECT_EQ(!root.calls("/Other").empty(), loaded == "given")
            << c.installed << " " << c.given;
    }
}

TEST(XPluginTest, InterfacesOfTheFactoryInstance) {
    PrinterIORoot root;
    root.installPlugIn("3.14");
    root.writePrinters("");
    const std::string plugIn = root.path(kPlugIn).string();
    {
        // The inner block ends the loader's life before the record is read, as the last
        // "unknown.Release" and "freed" come from its destructor.
        XPlugin plugin(plugIn, VIOP_PLUGIN_TYPE_UUID);
        // The base interface comes back without a reference for the caller.
        EXPECT_NE(plugin.GetInterface(XPLUGIN_IUNKNOWN_UUID), nullptr);
        // Case does not matter in a UUID's text.
        EXPECT_EQ(plugin.GetInterface(std::string("00000000-0000-0000-c000-000000000046")),
                  plugin.GetInterface(XPLUGIN_IUNKNOWN_UUID));
        // A valid UUID that the plug-in does not offer is still passed on to it, and shows up in
        // the record as "QueryInterface other".
        EXPECT_EQ(plugin.GetInterface("11111111-2222-3333-4444-555555555555"), nullptr);
        // Text that is no UUID, like the null pointer after it, is turned down by the loader
        // itself, so the record below has no entry for either.
        EXPECT_EQ(plugin.GetInterface("not a uuid"), nullptr);
        EXPECT_EQ(plugin.GetInterface(static_cast<const char*>(nullptr)), nullptr);
    }
    // Every reference taken was given back, and the instance went with the loader.
    EXPECT_EQ(root.calls(), (Calls{"factory", "unknown.QueryInterface iunknown", "unknown.Release",
                                   "unknown.QueryInterface iunknown", "unknown.Release",
                                   "unknown.QueryInterface iunknown", "unknown.Release",
                                   "unknown.AddRef", "unknown.QueryInterface other",
                                   "unknown.Release", "unknown.Release", "freed"}));

    root.clearCalls();
    struct Case {
        const char* what;
        std::string path;
        std::string type;
        bool factoryCalled;
    };
    // The factory is reached only with an existing plug-in and a well-formed type, and it then
    // refuses a type that is not its own. The other rows stop earlier and leave the record empty.
    const Case noInstance[] = {
        {"another plug-in type", plugIn, "11111111-2222-3333-4444-555555555555", true},
        {"a type that is no UUID", plugIn, "VIOP", false},
        {"no type", plugIn, "", false},
        {"no path", "", VIOP_PLUGIN_TYPE_UUID, false},
        {"no plug-in there", root.path("/Missing.plugin").string(), VIOP_PLUGIN_TYPE_UUID, false},
    };
    for (const Case& c : noInstance) {
        root.clearCalls();
        XPlugin plugin(c.path, c.type);
        EXPECT_EQ(plugin.GetInterface(VIOP_INTERFACE_UUID), nullptr) << c.what;
        EXPECT_EQ(root.calls(), c.factoryCalled ? Calls{"factory refused"} : Calls{}) << c.what;
    }
}

TEST(XPluginTest, UUIDTexts) {
    const auto uuid = XPlugin::uuidFromString("0A4EA960-53B8-11D6-9E3D-003065F95C1E");
    ASSERT_TRUE(uuid);
    // Bytes are stored in the order of the text: the first pair of digits is byte 0 and the last
    // pair byte 15, with no group swapped.
    EXPECT_EQ(uuid->bytes[0], 0x0A);
    EXPECT_EQ(uuid->bytes[15], 0x1E);
    // In turn: one digit short, one too many, a wrong separator, a character that is not
    // hexadecimal, and empty text.
    for (const char* bad :
         {"0A4EA960-53B8-11D6-9E3D-003065F95C1", "0A4EA960-53B8-11D6-9E3D-003065F95C1EE",
          "0A4EA960x53B8-11D6-9E3D-003065F95C1E", "0A4EA960-53B8-11D6-9E3D-003065F95CXE", ""})
        EXPECT_FALSE(XPlugin::uuidFromString(bad)) << bad;
}

} // namespace
