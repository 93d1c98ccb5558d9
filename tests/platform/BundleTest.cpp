#include "platform/Bundle.h"

#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {
namespace {

using testing::TempDir;
using testing::writeText;

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto contents = bundlePath_ / "Contents";
        std::filesystem::create_directories(contents / "Resources" / "en.lproj");
        ASSERT_TRUE(
            PropertyList::writeFile(contents / "Info.plist", Value(Dictionary{
                                                                 {"CFBundleName", Value("Sample")},
                                                                 {"NumericVersion", Value(120)},
                                                             })));
        ASSERT_TRUE(
            PropertyList::writeFile(contents / "Resources" / "en.lproj" / "Localizable.strings",
                                    Value(Dictionary{
                                        {"Channels", Value("Kan\xc3\xa4le")},
                                        {"Count", Value(3)},
                                    })));
        writeText(contents / "Resources" / "welcome.html", "<html></html>");
        writeText(contents / "Resources" / "License", "terms");
    }

    TempDir dir_;
    std::filesystem::path bundlePath_ = dir_ / "Sample.app";
};

TEST_F(BundleTest, InformationDictionary) {
    const Bundle bundle(bundlePath_);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName"), Value("Sample"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("NumericVersion"), Value(120));
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("HvDownloadSource").has_value());
    EXPECT_EQ(bundle.infoDictionary().size(), 2u);
}

TEST_F(BundleTest, MissingOrBrokenInformationIsEmpty) {
    EXPECT_TRUE(Bundle(dir_ / "None.app").infoDictionary().empty());
    writeText(bundlePath_ / "Contents" / "Info.plist", "<plist><dict><key>");
    EXPECT_TRUE(Bundle(bundlePath_).infoDictionary().empty());
}

TEST_F(BundleTest, LocalizedStrings) {
    const Bundle bundle(bundlePath_);
    EXPECT_EQ(bundle.localizedString("Channels"), "Kan\xc3\xa4le");
    EXPECT_FALSE(bundle.localizedString("Topics").has_value());
    EXPECT_FALSE(bundle.localizedString("Count").has_value()) << "only text values are texts";
    EXPECT_FALSE(bundle.localizedString("Channels", "Other").has_value());
}

TEST(BundleLanguagesTest, SearchOrderTriesEachLanguageThenItsBaseThenEnglish) {
    struct Case {
        std::vector<std::string> languages;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{}, {"en"}},
        {{"de-DE", "fr"}, {"de-DE", "de_DE", "de", "fr", "en"}},
        {{"pt_BR", "pt", "en-US"}, {"pt_BR", "pt", "en-US", "en_US", "en"}},
        {{"en"}, {"en"}},
        // A name that would leave the resources is not a localisation.
        {{"../../etc", ".."}, {"en"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle::localizationSearchOrder(c.languages), c.order);
    }
}

TEST_F(BundleTest, LocalizedStringsFollowTheUsersLanguagesWithEnglishLast) {
    const auto resources = bundlePath_ / "Contents" / "Resources";
    std::filesystem::create_directories(resources / "de.lproj");
    ASSERT_TRUE(PropertyList::writeFile(resources / "de.lproj" / "Localizable.strings",
                                        Value(Dictionary{{"Topics", Value("Themen")}})));
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{"de-AT", "fr"}, "Topics", "Themen"},
        // A key the German table lacks comes from English.
        {{"de-AT"}, "Channels", "Kan\xc3\xa4le"},
        {{"fr", "en"}, "Topics", std::nullopt},
        {{}, "Topics", std::nullopt},
    };
    for (const Case& c : cases) {
        Bundle::setPreferredLanguages(c.languages);
        EXPECT_EQ(Bundle(bundlePath_).localizedString(c.key), c.text) << c.key;
    }
    Bundle::setPreferredLanguages({});
}

TEST_F(BundleTest, Resources) {
    const Bundle bundle(bundlePath_);
    EXPECT_EQ(bundle.pathForResource("welcome", "html"),
              bundlePath_ / "Contents" / "Resources" / "welcome.html");
    EXPECT_EQ(bundle.pathForResource("License", ""),
              bundlePath_ / "Contents" / "Resources" / "License");
    EXPECT_FALSE(bundle.pathForResource("welcome", "txt").has_value());
    EXPECT_FALSE(bundle.pathForResource("License", "html").has_value());
}

TEST_F(BundleTest, MainBundleCanBeRedirected) {
    Bundle::setMainBundlePath(bundlePath_);
    EXPECT_EQ(Bundle::main().bundlePath(), bundlePath_);
    EXPECT_EQ(Bundle::main().localizedString("Channels"), "Kan\xc3\xa4le");
}

TEST_F(BundleTest, CachesAreSafeToFillFromSeveralThreads) {
    // Every thread's first read may be the one that fills the caches.
    for (int round = 0; round < 20; ++round) {
        const Bundle bundle(bundlePath_);
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                if (bundle.objectForInfoDictionaryKey("CFBundleName") != Value("Sample"))
                    ++wrong;
                if (bundle.localizedString("Channels") != "Kan\xc3\xa4le")
                    ++wrong;
                if (bundle.localizedString("Missing", "NoTable"))
                    ++wrong;
            });
        }
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(wrong, 0);
    }
    // A copy names the same folder.
    const Bundle original(bundlePath_);
    const Bundle copy(original);
    EXPECT_EQ(copy.bundlePath(), original.bundlePath());
    EXPECT_EQ(copy.objectForInfoDictionaryKey("NumericVersion"), Value(120));
}

TEST(BundlePathTest, FirstContentsRule) {
    struct Case {
        const char* path;
        const char* bundle;
    };
    const Case cases[] = {
        {"/opt/s/Vantle.app/Contents/MacOS/vantle", "/opt/s/Vantle.app"},
        {"/opt/s/Vantle.app/Contents/Resources/VantleLauncher.app/Contents/MacOS/vantle-launcher",
         "/opt/s/Vantle.app"},
        {"/opt/s/Vantle.app/Contents/Resources/VantleLauncher.app", "/opt/s/Vantle.app"},
        {"/usr/bin/vantle-filter", "/usr/bin"},
        {"/opt/ContentsX/bin/tool", "/opt/ContentsX/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Bundle::bundlePathForExecutable(c.path), c.bundle);
    }
}

TEST(BundlePathTest, ProgramRunsFromItsInnermostFolder) {
    struct Case {
        const char* executable;
        const char* bundle;
    };
    const Case cases[] = {
        {"/opt/s/Vantle.app/Contents/MacOS/vantle", "/opt/s/Vantle.app"},
        {"/opt/s/Vantle.app/Contents/Resources/VantleLauncher.app/Contents/MacOS/vantle-launcher",
         "/opt/s/Vantle.app/Contents/Resources/VantleLauncher.app"},
        {"/home/u/Contents/build/tools/vantle-filter/vantle-filter",
         "/home/u/Contents/build/tools/vantle-filter"},
        {"/opt/s/Vantle.app/Contents/Resources/helper", "/opt/s/Vantle.app/Contents/Resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(Bundle::mainBundlePathForExecutable(c.executable), c.bundle);
    }
}

// The application folders that the build produces.
TEST(BuildTreeBundleTest, InformationDictionaries) {
    const Bundle vantle(SUITE_VANTLE_BUNDLE_PATH);
    EXPECT_EQ(vantle.objectForInfoDictionaryKey("CFBundleName"), Value("Vantle"));
    EXPECT_EQ(vantle.objectForInfoDictionaryKey("CFBundleIdentifier"), Value("com.halvane.Vantle"));
    EXPECT_EQ(vantle.objectForInfoDictionaryKey("CFBundleExecutable"), Value("vantle"));
    EXPECT_EQ(vantle.objectForInfoDictionaryKey("NumericVersion"),
              Value(SUITE_VANTLE_NUMERIC_VERSION));
    ASSERT_TRUE(vantle.objectForInfoDictionaryKey("HvDownloadSource").has_value());
    EXPECT_TRUE(vantle.objectForInfoDictionaryKey("HvDownloadSource")->isString());
    EXPECT_TRUE(vantle.objectForInfoDictionaryKey("CFBundleShortVersionString")->isString());
    EXPECT_EQ(vantle.localizedString("Channels"), "Channels");

    const Bundle launcher(SUITE_LAUNCHER_BUNDLE_PATH);
    EXPECT_EQ(launcher.bundlePath().parent_path(), vantle.resourcePath());
    EXPECT_EQ(launcher.objectForInfoDictionaryKey("CFBundleIdentifier"),
              Value("com.halvane.VantleLauncher"));
    EXPECT_EQ(launcher.objectForInfoDictionaryKey("CFBundleExecutable"), Value("vantle-launcher"));

    const Bundle fetchwell(SUITE_FETCHWELL_BUNDLE_PATH);
    EXPECT_EQ(fetchwell.objectForInfoDictionaryKey("CFBundleIdentifier"),
              Value("com.kavro.Fetchwell"));
    EXPECT_EQ(fetchwell.objectForInfoDictionaryKey("Bundle name"), Value("Fetchwell.app"));
    EXPECT_EQ(fetchwell.objectForInfoDictionaryKey("CFBundleExecutable"), Value("fetchwell"));

    for (const Bundle* bundle : {&vantle, &launcher, &fetchwell}) {
        SCOPED_TRACE(bundle->bundlePath().string());
        EXPECT_TRUE(std::filesystem::is_directory(bundle->bundlePath() / "Contents" / "MacOS"));
        EXPECT_TRUE(std::filesystem::is_directory(bundle->resourcePath()));
    }
}

} // namespace
} // namespace platform
