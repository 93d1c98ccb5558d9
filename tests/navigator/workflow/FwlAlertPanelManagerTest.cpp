/*
 * Runs the alert manager against a scripted presenter that returns preset answers and records each
 * panel it is asked to show. A localizer without texts hands back the keys, which lets the first
 * test compare the whole alert table with the expected kinds, keys and buttons. The other tests
 * cover codes outside the table and the filling of the application name into titles. The manager
 * is given the localizer and the presenter, so both are created before it in each test.
 */
#include "navigator/workflow/FwlAlertPanelManager.h"

#include "tests/support/navigator/DialogTestViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navigator;

namespace {

using dialogtest::ScriptedAlertPresenter;
using Kind = FwlAlertPanelKind;

// One expected alert. The buttons stand in the order the presenter receives them, so answer 0
// means the first.
struct AlertCase {
    std::int32_t code;
    Kind kind;
    const char* title;
    const char* message;
    std::vector<std::string> buttons;
};

// With no texts, every key shows itself, so the panel shows the keys of its code.
TEST(FwlAlertPanelManagerTest, EveryCodeShowsItsKindKeysAndButtons) {
    const std::string yes = "Alert.Button.YES.Caption", no = "Alert.Button.NO.Caption",
                      quit = "Alert.Button.Quit.Caption", cont = "Alert.Button.Continue.Caption",
                      install = "Alert.Button.Install.Caption", ok = "Alert.Button.OK.Caption";
    const AlertCase cases[] = {
        {1000, Kind::Informational, "Alert.Info.Title1000", "Alert.Info.Message1000", {yes, no}},
        {1001, Kind::Informational, "Alert.Info.Title1001", "Alert.Info.Message1001", {quit, cont}},
        {1002,
         Kind::Informational,
         "Alert.Info.Title1002",
         "Alert.Info.Message1002",
         {install, quit}},
        {3000, Kind::Critical, "Alert.Warning.Title3000", "Alert.Warning.Message3000", {ok}},
        {3001, Kind::Critical, "Alert.Warning.Title3001", "Alert.Warning.Message3001", {ok}},
        {3002, Kind::Critical, "Alert.Warning.Title3002", "Alert.Warning.Message3002", {ok}},
        {5000, Kind::Plain, "Alert.Error.Title5000", "Alert.Error.Message5000", {ok}},
        {5001, Kind::Plain, "Alert.Error.Title5001", "Alert.Error.Message5001", {ok}},
        {5002, Kind::Plain, "Alert.Error.Title5002", "Alert.Error.Message5002", {ok}},
    };
    // Ties the table to the cases: an alert added to the manager without a row here fails at this
    // line, since the loop below visits only the listed codes.
    EXPECT_EQ(FwlAlertPanelManager::alertTable().size(), std::size(cases));

    const FwlTableLocalizer keysOnly;
    for (const auto& c : cases) {
        // A new presenter for each code keeps the count of shown panels at exactly three.
        ScriptedAlertPresenter presenter;
        const FwlAlertPanelManager manager(keysOnly, presenter, "Fetchwell");
        // First button, second button (where there is one), closed without a button.
        presenter.answers = {0, 1, FwlAlertPresenter::kNoButton};
        // The answers are used up in order, one for each call. Only answer 0, the first button,
        // gives 1; the second button and closing the panel both give 0.
        EXPECT_EQ(manager.showAlertPanel(c.code), 1) << c.code;
        EXPECT_EQ(manager.showAlertPanel(c.code, platform::Value("ignored")), 0) << c.code;
        EXPECT_EQ(manager.showAlertPanel(c.code), 0) << c.code;
        // Must stop the test on a mismatch, because an empty list would let the loop below pass
        // without comparing anything.
        ASSERT_EQ(presenter.shown.size(), 3u);
        const FwlAlertPanelContent expected{c.kind, c.title, c.message, c.buttons};
        for (const auto& shown : presenter.shown) {
            EXPECT_EQ(shown, expected) << c.code;
        }
    }
}

TEST(FwlAlertPanelManagerTest, UnknownCodeShowsNothingAndAnswersZero) {
    const FwlTableLocalizer keysOnly;
    ScriptedAlertPresenter presenter;
    const FwlAlertPanelManager manager(keysOnly, presenter, "Fetchwell");
    // 999, 1003, 3003 and 5003 sit right beside the known codes, and 2000 and 4000 fall between
    // the groups, so a lookup by range instead of by exact code would fail.
    for (const std::int32_t code : {0, -1, 999, 1003, 2000, 3003, 4000, 5003, 1000000}) {
        EXPECT_EQ(manager.showAlertPanel(code), 0) << code;
        EXPECT_FALSE(manager.panelContent(code)) << code;
        EXPECT_EQ(FwlAlertPanelManager::alertForCode(code), nullptr) << code;
    }
    EXPECT_TRUE(presenter.shown.empty());
}

struct TitleCase {
    std::int32_t code;
    const char* localized;
    const char* expected;
};

// The titles of 1000, 1002 and 5000 take the application name, while those of 1001 and 3000 keep
// "%@" as written. The "100% sure?" case shows that a percent sign outside the placeholder
// survives.
TEST(FwlAlertPanelManagerTest, ApplicationNameFillsThePlaceholderOfMarkedTitlesOnly) {
    const TitleCase cases[] = {
        {1000, "Welcome to %@", "Welcome to Fetchwell"},
        {1000, "Welcome", "Welcome"},
        {1000, "100% sure? %@", "100% sure? Fetchwell"},
        {1002, "A new %@ is available", "A new Fetchwell is available"},
        {5000, "%@ cannot continue", "Fetchwell cannot continue"},
        {1001, "%@ has finished", "%@ has finished"},
        {3000, "No network for %@", "No network for %@"},
    };
    for (const auto& c : cases) {
        // The result is dereferenced without a null check, so every code in the cases must exist
        // in the alert table.
        const std::string titleKey =
            std::string(FwlAlertPanelManager::alertForCode(c.code)->titleKey);
        const std::string messageKey =
            std::string(FwlAlertPanelManager::alertForCode(c.code)->messageKey);
        // The message holds two placeholders on purpose: any formatting of it would change the
        // text compared below.
        const FwlTableLocalizer localizer({{titleKey, c.localized}, {messageKey, "Use %@ %d"}});
        ScriptedAlertPresenter presenter;
        const FwlAlertPanelManager manager(localizer, presenter, "Fetchwell");
        const auto content = manager.panelContent(c.code);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->title, c.expected) << c.code << " " << c.localized;
        // The message is never formatted.
        EXPECT_EQ(content->message, "Use %@ %d");
    }
}

} // namespace
