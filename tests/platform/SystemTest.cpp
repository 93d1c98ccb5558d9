#include "TestSupport.h"
#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"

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
        ASSERT_EQ(PropertyList::writeFile(file, contents), "");
    }
    SystemVersion version() const { return SystemVersion(SystemLayout(root_.path())); }

    TempDir root_;
    ScopedEnv noOverride_{SystemVersion::kOverrideEnvironmentVariable, std::nullopt};
};

TEST_F(SystemVersionTest, ReadsTheVersionFileUnderTheRoot) {
    writeVersionFile(Value(Dictionary{{"ProductName", Value("Mac OS X")},
                                      {"ProductVersion", Value("10.6.8")},
                                      {"ProductBuildVersion", Value("10K549")}}));
    EXPECT_EQ(version().productVersion(), "10.6.8");
}

TEST_F(SystemVersionTest, ReadsAfreshAtEveryCall) {
    const auto v = version();
    EXPECT_FALSE(v.productVersion().has_value());
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.5.8")}}));
    EXPECT_EQ(v.productVersion(), "10.5.8");
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.6.2")}}));
    EXPECT_EQ(v.productVersion(), "10.6.2");
}

TEST_F(SystemVersionTest, NoTextGivesNothing) {
    for (const Value& contents :
         {Value(Dictionary{{"ProductVersion", Value(10)}}),
          Value(Dictionary{{"ProductName", Value("Mac OS X")}}), Value(Array{Value("10.6.8")})}) {
        SCOPED_TRACE(contents.description());
        writeVersionFile(contents);
        EXPECT_FALSE(version().productVersion().has_value());
    }
    writeText(SystemLayout(root_.path()).resolve(SystemLayout::kSystemVersionFile), "garbage");
    EXPECT_FALSE(version().productVersion().has_value());
}

TEST_F(SystemVersionTest, EnvironmentOverridesTheFile) {
    writeVersionFile(Value(Dictionary{{"ProductVersion", Value("10.6.8")}}));
    {
        ScopedEnv forced(SystemVersion::kOverrideEnvironmentVariable, "10.4.11");
        EXPECT_EQ(version().productVersion(), "10.4.11");
    }
    {
        ScopedEnv empty(SystemVersion::kOverrideEnvironmentVariable, "");
        EXPECT_EQ(version().productVersion(), "10.6.8");
    }
    std::filesystem::remove_all(root_ / "System");
    ScopedEnv forced(SystemVersion::kOverrideEnvironmentVariable, "10.7");
    EXPECT_EQ(version().productVersion(), "10.7");
}

} // namespace
} // namespace platform
