#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::writeText;

TEST(SystemLayoutTest, ResolvesAbsolutePathsUnderTheRoot) {
    struct Case {
        std::filesystem::path root;
        const char* absolute;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/", "/System/Library/CoreServices/SystemVersion.plist",
         "/System/Library/CoreServices/SystemVersion.plist"},
        {"/srv/root", "/Library/Frameworks/X.framework",
         "/srv/root/Library/Frameworks/X.framework"},
        {"/srv/root/", "/Users/Shared/log", "/srv/root/Users/Shared/log"},
        {"/srv/root", "///var/tmp", "/srv/root/var/tmp"},
        {"/srv/root", "/", "/srv/root/"},
        {"relative/root", "/tmp/x", "relative/root/tmp/x"},
        {"", "/tmp/x", "/tmp/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.string() + " + " + c.absolute);
        EXPECT_EQ(SystemLayout(c.root).resolve(c.absolute).string(), c.expected.string());
    }
}

TEST(SystemLayoutTest, RootComesFromTheEnvironment) {
    {
        ScopedEnv root(SystemLayout::kRootEnvironmentVariable, "/srv/fixture");
        EXPECT_EQ(SystemLayout().root(), "/srv/fixture");
        EXPECT_EQ(SystemLayout().resolve("/bin/rm"), "/srv/fixture/bin/rm");
    }
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnv root(SystemLayout::kRootEnvironmentVariable, unset);
        EXPECT_EQ(SystemLayout().root(), "/");
    }
}

class SystemVersionTest : public ::testing::Test {
protected:
    void writeVersionFile(const Value& contents) {
        const auto file = SystemLayout(root_.path()).resolve(SystemLayout::kSystemVersionFile);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(PropertyList::writeFile(file, contents));
    }
    // A compatibility version of its own, so that the tests do not depend on the build's.
    SystemVersion version() const { return SystemVersion(SystemLayout(root_.path()), "10.6.8"); }

    TempDir root_;
    ScopedEnv noOverride_{SystemVersion::kOverrideEnvironmentVariable, std::nullopt};
};

TEST_F(SystemVersionTest, ReadsTheVersionFileUnderTheRoot) {
    writeVersionFile(Value(Dictionary{{"ProductName", Value("Mac OS X")},
                                      {"ProductVersion", Value("10.5.8")},
                                      {"ProductBuildVersion", Value("9L31a")}}));
    EXPECT_EQ(version().productVersion(), "10.5.8");
    EXPECT_EQ(version().parts(), (SystemVersion::Parts{10, 5, 8}));
}

TEST_F(SystemVersionTest, ReadsAfreshAtEveryCall) {
    const SystemVersion v(SystemLayout(root_.path()), "10.6.8");
    EXPECT_EQ(v.productVersion(), "10.6.8");
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.5.8")}}));
    EXPECT_EQ(v.productVersion(), "10.5.8");
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.6.2")}}));
    EXPECT_EQ(v.productVersion(), "10.6.2");
}

TEST_F(SystemVersionTest, FileThenEnvironmentThenCompatibilityVersion) {
    // No usable file: the environment, then the compatibility version.
    const Value unusable[] = {Value(Dictionary{{"ProductVersion", Value(10)}}),
                              Value(Dictionary{{"ProductVersion", Value("")}}),
                              Value(Dictionary{{"ProductName", Value("Mac OS X")}}),
                              Value(Array{Value("10.5.8")})};
    for (const Value& contents : unusable) {
        SCOPED_TRACE(contents.description());
        writeVersionFile(contents);
        EXPECT_EQ(version().productVersion(), "10.6.8");
        ScopedEnv forced(SystemVersion::kOverrideEnvironmentVariable, "10.4.11");
        EXPECT_EQ(version().productVersion(), "10.4.11");
    }
    writeText(SystemLayout(root_.path()).resolve(SystemLayout::kSystemVersionFile), "garbage");
    EXPECT_EQ(version().productVersion(), "10.6.8");
    {
        ScopedEnv empty(SystemVersion::kOverrideEnvironmentVariable, "");
        EXPECT_EQ(version().productVersion(), "10.6.8");
    }
    std::filesystem::remove_all(root_ / "System");
    {
        ScopedEnv forced(SystemVersion::kOverrideEnvironmentVariable, "10.7");
        EXPECT_EQ(version().productVersion(), "10.7");
    }
    // A version file wins over the environment.
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.5.8")}}));
    ScopedEnv forced(SystemVersion::kOverrideEnvironmentVariable, "10.7");
    EXPECT_EQ(version().productVersion(), "10.5.8");
}

TEST_F(SystemVersionTest, TheBuildsCompatibilityVersionIsNumeric) {
    const std::string compatibility = SystemVersion::compatibilityVersion();
    EXPECT_EQ(SystemVersion(SystemLayout(root_.path())).productVersion(), compatibility);
    EXPECT_NE(SystemVersion::partsOf(compatibility).major, 0u) << compatibility;
}

TEST(SystemVersionPartsTest, LeadingNumbersSeparatedByDots) {
    struct Case {
        const char* text;
        SystemVersion::Parts parts;
    };
    const Case cases[] = {
        {"10.6.8", {10, 6, 8}},       {"10.4.11", {10, 4, 11}}, {"10.7", {10, 7, 0}},
        {"11", {11, 0, 0}},           {"10.6.8.1", {10, 6, 8}}, {"10.6b3", {10, 6, 0}},
        {"10..8", {10, 0, 0}},        {"10.x.8", {10, 0, 0}},   {"", {0, 0, 0}},
        {"Mac", {0, 0, 0}},           {" 10.6", {0, 0, 0}},     {"-10.6", {0, 0, 0}},
        {"99999999999.1", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SystemVersion::Parts parts = SystemVersion::partsOf(c.text);
        EXPECT_EQ(parts.major, c.parts.major);
        EXPECT_EQ(parts.minor, c.parts.minor);
        EXPECT_EQ(parts.bugFix, c.parts.bugFix);
    }
}

} // namespace
} // namespace platform
