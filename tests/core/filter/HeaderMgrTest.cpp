/*
 * Checks how header names are answered: a fixed platform name, the system version for osys, and
 * empty text for other names. Each test changes the version source between lookups, which shows
 * what is read afresh and what comes from the cache.
 */
#include "tests/core/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace filter;

using namespace filtertest;

namespace {

class FilterHeaderMgr : public ::testing::Test {
protected:
    SystemRoot root;
    // Built from root, so it must stay declared after it.
    HeaderMgr headers{root.systemVersion()};
};

TEST_F(FilterHeaderMgr, PlatIsMacInAnyCase) {
    for (const char* name : {"plat", "PLAT", "Plat"}) {
        EXPECT_EQ(headers.getHeader(name), "Mac") << name;
    }
}

TEST_F(FilterHeaderMgr, OsysIsTheProductVersionCachedUnderTheNameAsGiven) {
    root.setProductVersion("10.5.8");
    EXPECT_EQ(headers.getHeader("OSYS"), "10.5.8");
    root.setProductVersion("10.6.2");
    EXPECT_EQ(headers.getHeader("OSYS"), "10.5.8");
    // Each spelling has its own cache entry: "OSYS" keeps 10.5.8, while "osys" is asked for the
    // first time and reads 10.6.2.
    EXPECT_EQ(headers.getHeader("osys"), "10.6.2");
    EXPECT_EQ(headers.getHeader("Osys"), "10.6.2");
    root.removeVersionFile();
    EXPECT_EQ(headers.getHeader("osys"), "10.6.2");
    // A spelling not used before, so nothing is cached and the missing file shows.
    EXPECT_EQ(headers.getHeader("OsYs"), SystemRoot::kCompatibilityVersion);
}

TEST_F(FilterHeaderMgr, WithoutAVersionFileOsysIsTheEnvironmentsOrTheCompatibilityVersion) {
    EXPECT_EQ(headers.getHeader("osys"), SystemRoot::kCompatibilityVersion);
    ::setenv(platform::SystemVersion::kOverrideEnvironmentVariable, "10.5.8", 1);
    EXPECT_EQ(headers.getHeader("OSYS"), "10.5.8");
    ::unsetenv(platform::SystemVersion::kOverrideEnvironmentVariable);
    // The version is a number here, not text, and counts as absent. The lookups in this test use
    // different spellings because an earlier answer would be repeated from the cache.
    root.writeVersionFile({{"ProductVersion", platform::Value(10)}});
    EXPECT_EQ(headers.getHeader("Osys"), SystemRoot::kCompatibilityVersion);
}

TEST_F(FilterHeaderMgr, AnEmptyVersionIsAbsentAndNotCached) {
    HeaderMgr bare(root.systemVersionWithoutFallback());
    EXPECT_EQ(bare.getHeader("osys"), std::nullopt);
    root.writeVersionFile({{"ProductName", platform::Value("Mac OS X")}});
    EXPECT_EQ(bare.getHeader("osys"), std::nullopt);
    // Had either absent answer above been cached, this version would not be seen.
    root.setProductVersion("10.4.11");
    EXPECT_EQ(bare.getHeader("osys"), "10.4.11");
}

TEST_F(FilterHeaderMgr, OtherNamesAreEmptyTracedOnceAndCached) {
    TraceLogCapture trace;
    EXPECT_EQ(headers.getHeader("CPU"), "");
    EXPECT_EQ(headers.getHeader("CPU"), "");
    EXPECT_EQ(headers.getHeader("platform"), "");
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{"Unknown header field requested in AppController : CPU",
                                        "Unknown header field requested in AppController : "
                                        "platform"}));
}

} // namespace
