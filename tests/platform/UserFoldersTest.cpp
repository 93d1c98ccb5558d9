#include "platform/UserFolders.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::ScopedEnv;

TEST(UserFoldersTest, ExplicitPaths) {
    const UserFolders folders("/home/u", "/data", "/config");
    EXPECT_EQ(folders.home(), "/home/u");
    EXPECT_EQ(folders.applicationSupport(), "/data");
    EXPECT_EQ(folders.library(), "/config");
    EXPECT_EQ(folders.trash(), "/data/Trash");
}

TEST(UserFoldersTest, FromTheEnvironment) {
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> configHome;
        std::filesystem::path support;
        std::filesystem::path library;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "/home/u/.local/share", "/home/u/.config"},
        {"/xdg/data", "/xdg/config", "/xdg/data", "/xdg/config"},
        {"", "", "/home/u/.local/share", "/home/u/.config"},
        {"relative/data", "relative/config", "/home/u/.local/share", "/home/u/.config"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("unset"));
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        const UserFolders folders;
        EXPECT_EQ(folders.home(), "/home/u");
        EXPECT_EQ(folders.applicationSupport(), c.support);
        EXPECT_EQ(folders.library(), c.library);
        EXPECT_EQ(folders.trash(), c.support / "Trash");
    }
}

TEST(UserFoldersTest, HomeFallsBackToThePasswordDatabase) {
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const UserFolders folders;
    ASSERT_TRUE(folders.home().has_value());
    EXPECT_TRUE(folders.home()->is_absolute());
    EXPECT_EQ(folders.applicationSupport(), *folders.home() / ".local" / "share");
}

} // namespace
} // namespace platform
