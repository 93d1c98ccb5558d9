/*
 * Tests loading the information service from a shared library and passing on its answers. The
 * fixture makes an empty system root, and each test copies a library to the place where the
 * manager looks for it. The working fixture library takes its answers from environment variables,
 * so a test sets a variable and then asks the manager. One test goes through the shared manager,
 * which finds the root through an environment variable instead of a layout argument.
 */
#include "navigator/workflow/FwlInformationServiceManager.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace navigator;

namespace {

namespace fs = std::filesystem;

class FwlInformationServiceManagerTest : public ::testing::Test {
protected:
    // Environment variables outlive a test, so answers set by an earlier one are cleared here.
    FwlInformationServiceManagerTest() {
        std::string pattern = (fs::temp_directory_path() / "navinfo-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        ::unsetenv("INFO_FIXTURE_COUNTRY");
        ::unsetenv("INFO_FIXTURE_LANGUAGE");
        ::unsetenv("INFO_FIXTURE_AMERICAN");
    }
    ~FwlInformationServiceManagerTest() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    platform::SystemLayout layout() const { return platform::SystemLayout(root_); }
    // Built from the manager's own constants, so the tests follow if the location changes.
    fs::path libraryPath() const {
        return layout().resolve(FwlInformationServiceManager::kFrameworkPath) /
               std::string(FwlInformationServiceManager::kLibraryName);
    }
    void install(const fs::path& library) {
        fs::create_directories(libraryPath().parent_path());
        fs::copy_file(library, libraryPath(), fs::copy_options::overwrite_existing);
    }

    fs::path root_;
};

TEST_F(FwlInformationServiceManagerTest, AnswersOfALoadedService) {
    install(INFO_SERVICE_FIXTURE);
    const auto manager = FwlInformationServiceManager::load(layout());
    ASSERT_TRUE(manager);
    // An unset variable comes back as no value. The same manager gives "US" and "en" once they are
    // set, so answers are not kept from earlier calls.
    EXPECT_EQ(manager->countryCode(), std::nullopt);
    EXPECT_EQ(manager->languageCode(), std::nullopt);
    EXPECT_FALSE(manager->isAmericanTimeZone());

    ::setenv("INFO_FIXTURE_COUNTRY", "US", 1);
    ::setenv("INFO_FIXTURE_LANGUAGE", "en", 1);
    EXPECT_EQ(manager->countryCode(), "US");
    EXPECT_EQ(manager->languageCode(), "en");
    // Only the answer 1 means true; other nonzero numbers such as 2 and -1 do not.
    for (const auto& [answer, expected] :
         {std::pair{"1", true}, std::pair{"2", false}, std::pair{"-1", false}}) {
        ::setenv("INFO_FIXTURE_AMERICAN", answer, 1);
        EXPECT_EQ(manager->isAmericanTimeZone(), expected) << answer;
    }
}

TEST_F(FwlInformationServiceManagerTest, NoManagerWhenTheServiceCannotBeLoaded) {
    EXPECT_FALSE(FwlInformationServiceManager::load(layout())); // missing

    install(INFO_SERVICE_BROKEN_FIXTURE); // lacks a function
    EXPECT_FALSE(FwlInformationServiceManager::load(layout()));

    fs::remove(libraryPath());
    ASSERT_TRUE(platform::writeFileAtomically(libraryPath(), "not a shared library"));
    EXPECT_FALSE(FwlInformationServiceManager::load(layout()));
}

TEST_F(FwlInformationServiceManagerTest, SharedManagerRetriesUntilLoaded) {
    ::setenv(platform::SystemLayout::kRootEnvironmentVariable, root_.c_str(), 1);
    // Expects that nothing in this process has loaded the shared manager before, because it stays
    // once loaded. The null result is not remembered, so the call after the install tries again.
    EXPECT_EQ(FwlInformationServiceManager::sharedManager(), nullptr);
    install(INFO_SERVICE_FIXTURE);
    FwlInformationServiceManager* manager = FwlInformationServiceManager::sharedManager();
    ASSERT_NE(manager, nullptr);
    ::setenv("INFO_FIXTURE_COUNTRY", "JP", 1);
    EXPECT_EQ(manager->countryCode(), "JP");
    ::unsetenv(platform::SystemLayout::kRootEnvironmentVariable);
    // With the library and the root variable both gone, a new load could not succeed, so an equal
    // pointer proves the first manager was kept.
    fs::remove(libraryPath());
    EXPECT_EQ(FwlInformationServiceManager::sharedManager(), manager); // kept once loaded
}

} // namespace
