/*
 * Checks text lookup in a bundle's string tables, the placeholder for the application name, and
 * the completeness of the navigator's own table. The first test writes small bundles into a
 * temporary folder and follows a key through the preferred languages, then English, then the key
 * itself. The last test gathers keys from a fixed list, from constants of the dialog controllers
 * and from the alert table, and looks them up in the real bundle.
 */
#include "navigator/workflow/FwlLocalizer.h"

#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"
#include "navigator/workflow/FwlProgressDialogController.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;

TEST(FwlLocalizerTest, BundleTableAnswersTextsAndMissingKeysShowThemselves) {
    platform::testing::TempDir dir;
    const fs::path bundlePath = dir / "Fetchwell.app";
    const fs::path table = bundlePath / "Contents/Resources/en.lproj/Localizable.strings";
    fs::create_directories(table.parent_path());
    platform::Dictionary texts;
    texts["Main.Buttom.Title.Close"] = platform::Value("Close");
    // A value that is not a string counts as no text, so the lookup below answers with the key
    // instead of "3".
    texts["Not.A.Text"] = platform::Value(static_cast<std::int64_t>(3));
    ASSERT_TRUE(platform::PropertyList::writeFile(table, texts));

    const platform::Bundle bundle(bundlePath);
    const FwlBundleLocalizer localizer(bundle);
    EXPECT_EQ(localizer.localizedString("Main.Buttom.Title.Close"), "Close");
    EXPECT_EQ(localizer.localizedString("Main.Message.UpDate"), "Main.Message.UpDate");
    EXPECT_EQ(localizer.localizedString("Not.A.Text"), "Not.A.Text");
    EXPECT_EQ(localizer.localizedString(""), "");
    // The display name comes from the bundle's folder name without its extension.
    EXPECT_EQ(localizer.applicationDisplayName(), "Fetchwell");

    // No table at all, and a folder path with a trailing separator.
    const platform::Bundle bare(dir.path() / "Other.app/");
    // For a path that ends in a separator, std::filesystem gives an empty filename(), so the name
    // has to be taken from the part before it; "Other.app/" must still give "Other".
    const FwlBundleLocalizer none(bare);
    EXPECT_EQ(none.localizedString("Main.Buttom.Title.Close"), "Main.Buttom.Title.Close");
    EXPECT_EQ(none.applicationDisplayName(), "Other");

    // A language list of its own: its tables first, then English, then the key.
    const fs::path german = bundlePath / "Contents/Resources/de.lproj/Localizable.strings";
    fs::create_directories(german.parent_path());
    ASSERT_TRUE(platform::PropertyList::writeFile(
        german, platform::Dictionary{{"Main.Message.UpDate", platform::Value("Neu")}}));
    // There is no folder for de-CH, so the lookup has to fall back from the regional name to plain
    // de.
    const FwlBundleLocalizer inGerman(bundle, {"de-CH"});
    EXPECT_EQ(inGerman.localizedString("Main.Message.UpDate"), "Neu");
    EXPECT_EQ(inGerman.localizedString("Main.Buttom.Title.Close"), "Close");
    EXPECT_EQ(inGerman.localizedString("Missing.Key"), "Missing.Key");
    // French has no table and the English one lacks this key, so both steps fail and the key comes
    // back. The German text must not leak in, although its table lies in the same bundle.
    EXPECT_EQ(FwlBundleLocalizer(bundle, {"fr"}).localizedString("Main.Message.UpDate"),
              "Main.Message.UpDate");
}

TEST(FwlLocalizerTest, ApplicationNameFormat) {
    // The first %@ becomes the name, a further one becomes nothing, and %% becomes a single
    // percent sign. Other uses of % stay as they are, such as %d or a % at the very end, so a
    // translated text cannot make the formatter read an argument that was not passed.
    const std::pair<const char*, const char*> cases[] = {
        {"About %@", "About Fetchwell"},
        {"About", "About"},
        {"%@", "Fetchwell"},
        {"%@ and %@", "Fetchwell and "},
        {"50%% of %@", "50% of Fetchwell"},
        {"50% %d of %@", "50% %d of Fetchwell"},
        {"Trailing %", "Trailing %"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(formatWithApplicationName(text, "Fetchwell"), expected) << text;
    }
}

// The navigator's own table in its application folder holds a text for every key its
// windows, menus, sheets and alerts use.
TEST(FwlLocalizerTest, ShippedTableHasEveryNavigatorKey) {
    // This is the bundle folder named by the build, not a temporary one, so a text missing from
    // the real table fails here.
    const platform::Bundle bundle(FETCHWELL_BUNDLE_DIR);
    const FwlBundleLocalizer localizer(bundle);

    std::vector<std::string> keys = {
        "Main.Message.ConnectErr",
        "Main.Message.UpDate",
        "Main.Message.NoUpDate",
        "Main.Message.NotUsed",
        "Main.Menue.AboutNewApplication",
        "Main.Menue.InstallLog",
        "Main.Menue.HideNewApplication",
        "Main.Menue.HideOthers",
        "Main.Menue.ShowAll",
        "Main.Menue.QuitNewApplication",
        "Main.Buttom.Title.Installe",
        "Main.Buttom.Title.Close",
        "Main.TableHeader.Title.Installe",
        "Main.TableHeader.Title.Name",
        "Main.TableHeader.Title.Version",
        "Main.TableHeader.Title.Size",
        std::string(FwlProgressDialogController::kCancelTitleKey),
        std::string(FwlProgressDialogController::kAccessingKey),
        std::string(FwlProgressDialogController::kDownloadingKey),
        std::string(FwlProgressDialogController::kInstallingKey),
        std::string(FwlLicenseAgreementDialogWindowController::kMessageKey),
        std::string(FwlLicenseAgreementDialogWindowController::kAgreeTitleKey),
        std::string(FwlLicenseAgreementDialogWindowController::kDisagreeTitleKey),
    };
    // Alert keys are read from the table itself, so a new alert is covered without a change here.
    // The plain strings above have to be extended by hand.
    for (const auto& alert : FwlAlertPanelManager::alertTable()) {
        keys.emplace_back(alert.titleKey);
        keys.emplace_back(alert.messageKey);
        keys.emplace_back(alert.firstButtonKey);
        if (alert.secondButtonKey) {
            keys.emplace_back(*alert.secondButtonKey);
        }
    }
    for (const auto& key : keys) {
        // The bundle is asked directly because FwlBundleLocalizer answers a missing key with the
        // key itself, which is not empty and would hide the gap.
        const auto text = bundle.localizedString(key);
        ASSERT_TRUE(text) << key;
        EXPECT_FALSE(text->empty()) << key;
    }
    // The licence and main window controllers place their buttons side by side for this value, so
    // a change of the text changes the layout.
    EXPECT_EQ(localizer.localizedString("Localize.Button.Style.Arbic"), "NO");
    // Titles that name the application do so through the placeholder.
    for (const char* key : {"Main.Menue.AboutNewApplication", "Main.Menue.HideNewApplication",
                            "Main.Menue.QuitNewApplication", "Alert.Info.Title1000"}) {
        EXPECT_NE(localizer.localizedString(key).find("%@"), std::string::npos) << key;
    }
    // The terms-of-use page beside the table.
    EXPECT_TRUE(bundle.pathForResource("License", "html"));
}

} // namespace
