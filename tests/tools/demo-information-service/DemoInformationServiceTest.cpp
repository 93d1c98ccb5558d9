/*
 * Loads the demo information service from the demo root through the navigator's manager and checks
 * its country, language and time zone answers. Each check first sets the environment and then
 * loads the service, so it does not matter whether the service reads the variables on loading or
 * on a call. One test clears the override variables to let the locale and zone come through; the
 * other sets them against a locale and zone that say otherwise. A guard object puts the variables
 * back when it goes out of scope.
 */
#include "navigator/workflow/FwlInformationServiceManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace navigator;

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        // A null value becomes nullopt, to clear the variable, and is not the same as an empty
        // string.
        saved_.push_back(std::make_unique<platform::testing::ScopedEnv>(
            name, value ? std::optional<std::string>(value) : std::nullopt));
    }

private:
    std::vector<std::unique_ptr<platform::testing::ScopedEnv>> saved_;
};

std::unique_ptr<FwlInformationServiceManager> demoService() {
    return FwlInformationServiceManager::load(platform::SystemLayout(DEMO_ROOT));
}

TEST(DemoInformationService, AnswersFromTheLocaleAndTimeZone) {
    struct Case {
        const char* locale;
        const char* tz;
        std::optional<std::string> country;
        std::optional<std::string> language;
        bool american;
    };
    // An encoding or @euro suffix does not affect the answers, "fr" has a language but no country,
    // "C" has neither, and a zone counts as American also with a leading colon.
    const Case cases[] = {
        {"en_US.UTF-8", "America/New_York", "US", "en", true},
        {"de_DE@euro", "Europe/Berlin", "DE", "de", false},
        {"fr", ":US/Pacific", std::nullopt, "fr", true},
        {"C", "UTC", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        ScopedEnvironment env;
        // Cleared so that overrides from the calling shell cannot mask the locale and zone.
        env.set("DEMO_INFO_COUNTRY", nullptr);
        env.set("DEMO_INFO_LANGUAGE", nullptr);
        env.set("DEMO_INFO_AMERICAN", nullptr);
        env.set("LC_ALL", c.locale);
        env.set("TZ", c.tz);
        const auto service = demoService();
        ASSERT_NE(service, nullptr) << "the build places the demo service under " << DEMO_ROOT;
        EXPECT_EQ(service->countryCode(), c.country) << c.locale;
        EXPECT_EQ(service->languageCode(), c.language) << c.locale;
        EXPECT_EQ(service->isAmericanTimeZone(), c.american) << c.tz;
    }
}

TEST(DemoInformationService, EnvironmentOverridesTheMachine) {
    ScopedEnvironment env;
    env.set("LC_ALL", "en_US.UTF-8");
    env.set("TZ", "America/Chicago");
    env.set("DEMO_INFO_COUNTRY", "JP");
    env.set("DEMO_INFO_LANGUAGE", "ja");
    // "0" must read as false; the Chicago zone alone would give true.
    env.set("DEMO_INFO_AMERICAN", "0");
    const auto service = demoService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->countryCode(), "JP");
    EXPECT_EQ(service->languageCode(), "ja");
    EXPECT_FALSE(service->isAmericanTimeZone());
}

} // namespace
