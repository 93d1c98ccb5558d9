/*
 * Tests the environment queries: the coded system version, free disk space, the architecture name
 * and whether the network can be used. The version and disk tests point a system layout at a
 * temporary root, so the files they read are under the test's control. The network tests pass in
 * lists of interfaces and addresses instead of asking the machine, which makes their results
 * independent of its real links. Tests that set or clear SUITE_SYSTEM_VERSION change it for the
 * whole process.
 */
#include "navigator/workflow/FwlEnvironmentUtility.h"

#include "platform/PropertyList.h"

#include <net/if.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace navigator;

namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for the length of one test and deletes it with all its contents when it goes
// out of scope.
class TempRoot {
public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "navenv-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer and not a
        // literal.
        path_ = mkdtemp(pattern.data());
    }
    ~TempRoot() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(FwlEnvironmentUtilityTest, Architecture) {
    EXPECT_EQ(FwlEnvironmentUtility::architecture(), "MacI10");
}

TEST(FwlEnvironmentUtilityTest, BinaryCodedVersion) {
    // The major number takes two decimal digits, the minor and patch one each, and a minor or
    // patch above 9 is held at 9: "10.4.11" becomes 0x1049 and "10.12.3" becomes 0x1093. Missing
    // parts count as 0. A major number of three digits, or text without a number, gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"10.5.8", 0x1058}, {"10.6", 0x1060},  {"10.4.11", 0x1049}, {"10.12.3", 0x1093},
        {"10", 0x1000},     {"9.2.2", 0x0922}, {"12.1", 0x1210},    {"", 0},
        {"abc", 0},         {"100.1", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FwlEnvironmentUtility::binaryCodedVersion(text), expected) << text;
}

// The variable is cleared so that the version can come only from the file written below.
TEST(FwlEnvironmentUtilityTest, OsVersionFromTheSystemVersionFileIsCached) {
    ::unsetenv("SUITE_SYSTEM_VERSION");
    TempRoot root;
    const platform::SystemLayout layout(root.path());
    const fs::path file = layout.resolve(platform::SystemLayout::kSystemVersionFile);
    fs::create_directories(file.parent_path());
    platform::Dictionary info{{"ProductVersion", "10.5.8"}};
    ASSERT_TRUE(platform::PropertyList::writeFile(file, info));
    const FwlEnvironmentUtility utility(layout);
    EXPECT_EQ(utility.osVersion(), 0x1058u);

    info["ProductVersion"] = "10.6.0";
    ASSERT_TRUE(platform::PropertyList::writeFile(file, info));
    // The same object still answers with the first version although the file has changed, and a
    // new object reads 10.6.0. The cache therefore belongs to the object and not to the process.
    EXPECT_EQ(utility.osVersion(), 0x1058u);
    EXPECT_EQ(FwlEnvironmentUtility(layout).osVersion(), 0x1060u);
}

TEST(FwlEnvironmentUtilityTest, OsVersionWithoutAVersionFileIsTheBuildsCompatibilityVersion) {
    // A Linux system has no version file: the navigator's system-version gate still gets a
    // version, from SUITE_SYSTEM_VERSION or else from the build.
    TempRoot root;
    const platform::SystemLayout layout(root.path());
    {
        ::setenv("SUITE_SYSTEM_VERSION", "10.4.11", 1);
        EXPECT_EQ(FwlEnvironmentUtility(layout).osVersion(), 0x1049u);
        ::unsetenv("SUITE_SYSTEM_VERSION");
    }
    // The expected value is worked out from the build's own setting, so changing that setting does
    // not break the test. The check against 0 keeps two failed conversions from passing as equal.
    const std::uint32_t expected = FwlEnvironmentUtility::binaryCodedVersion(
        platform::SystemVersion::partsOf(platform::SystemVersion::compatibilityVersion()));
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(FwlEnvironmentUtility(layout).osVersion(), expected);
}

TEST(FwlEnvironmentUtilityTest, FreeDiskSizeInTheUnitAsked) {
    TempRoot root;
    const FwlEnvironmentUtility utility{platform::SystemLayout(root.path())};
    struct statvfs info {};
    ASSERT_EQ(statvfs(root.path().c_str(), &info), 0);
    const double expected = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);

    // Unit 0 gives an integer count of bytes. Units 1 to 3 give a real number, divided by 1024
    // once for each step.
    const auto bytes = utility.freeDiskSizeWithByteType(0);
    ASSERT_TRUE(bytes && bytes->isInteger());
    // Other processes may write meanwhile: allow a little drift.
    const double slack = 64.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(*bytes->asInteger()), expected, slack);
    for (unsigned unit = 1; unit <= 3; ++unit) {
        const auto size = utility.freeDiskSizeWithByteType(unit);
        ASSERT_TRUE(size && size->isReal()) << unit;
        double scaled = expected;
        for (unsigned i = 0; i < unit; ++i)
            scaled /= 1024.0;
        // The tolerance shrinks with the unit: 64 MiB is 64 in unit 2 and 0.0625 in unit 3.
        double scaledSlack = slack;
        for (unsigned i = 0; i < unit; ++i)
            scaledSlack /= 1024.0;
        EXPECT_NEAR(*size->asReal(), scaled, scaledSlack) << unit;
    }

    // A root that does not exist gives no value at all, which callers can tell apart from a full
    // disk.
    const FwlEnvironmentUtility missing{platform::SystemLayout(root.path() / "absent")};
    EXPECT_FALSE(missing.freeDiskSizeWithByteType(2));
}

TEST(FwlEnvironmentUtilityTest, NetworkConnectingDecision) {
    using I = FwlEnvironmentUtility::Interface;
    constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;
    // One interface must be up, running and not loopback all at once; a flag missing from "eth0"
    // is not made up for by another interface.
    const struct {
        std::vector<I> interfaces;
        bool expected;
    } cases[] = {
        {{}, false},
        {{{"lo", upRunning | IFF_LOOPBACK}}, false},
        {{{"eth0", IFF_UP}}, false}, // no link
        {{{"eth0", IFF_RUNNING}}, false},
        {{{"lo", upRunning | IFF_LOOPBACK}, {"eth0", upRunning}}, true},
        {{{"ppp0", IFF_UP | IFF_POINTOPOINT}}, false},
        {{{"ppp0", upRunning | IFF_POINTOPOINT}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FwlEnvironmentUtility::isNetworkConnecting(c.interfaces), c.expected);
}

// A server on this machine is reachable without a link, so a machine with only loopback up
// can still use a local update server; any address elsewhere needs the link.
TEST(FwlEnvironmentUtilityTest, ServersOnLoopbackNeedNoLink) {
    using I = FwlEnvironmentUtility::Interface;
    const std::vector<I> loopbackOnly{{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK}};
    const std::vector<I> linked{{"eth0", IFF_UP | IFF_RUNNING}};
    // Without a link, every address must be on this machine, so one remote address in the list is
    // enough to refuse. All of 127.x.x.x counts as loopback, but "127.0.0.1.example" is a host
    // name and does not. An empty list gives no exemption, and the last case shows that local
    // addresses pass even with no interface listed.
    const struct {
        std::vector<I> interfaces;
        std::vector<std::string> addresses;
        bool expected;
    } cases[] = {
        {loopbackOnly, {"http://127.0.0.1:8080/list?lang=", "http://localhost/b"}, true},
        {loopbackOnly, {"http://127.45.0.9/a", "https://[::1]:99/b"}, true},
        {loopbackOnly, {"http://127.0.0.1/a", "http://updates.example.invalid/b"}, false},
        {loopbackOnly, {"http://128.0.0.1/a"}, false},
        {loopbackOnly, {"http://127.0.0.1.example/a"}, false},
        {loopbackOnly, {"not an address"}, false},
        {loopbackOnly, {}, false},
        {linked, {"http://updates.example.invalid/b"}, true},
        {{}, {"http://localhost:1/a"}, true},
    };
    for (const auto& c : cases) {
        // front() on an empty vector is undefined, so the case without addresses gets a label of
        // its own.
        EXPECT_EQ(FwlEnvironmentUtility::isNetworkConnecting(c.interfaces, c.addresses), c.expected)
            << (c.addresses.empty() ? std::string("(none)") : c.addresses.front());
    }
}

} // namespace
