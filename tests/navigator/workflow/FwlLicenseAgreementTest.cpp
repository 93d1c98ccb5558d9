/*
 * Checks how the licence sheet controller fits its buttons, loads the terms page, reports the
 * user's answer and reacts to a page that fails to load. The fixtures own a recording view,
 * scripted alerts and a termination counter, and the style text must be in the string table before
 * make() builds the controller over them. A test then drives the controller by its methods or by
 * the callbacks it placed in view_.actions, and reads the result from the view, the alert list,
 * terminated_ and the codes in ends_.
 */
#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/DialogTestViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navigator;

namespace {

using dialogtest::RecordingLicenseView;
using dialogtest::ScriptedAlertPresenter;

class FwlLicenseAgreementTest : public ::testing::Test {
protected:
    // The style text is a constructor argument so that a derived fixture can change it before a
    // test body runs. By then the table is complete, which matters because the controller reads
    // its texts while it is being built.
    explicit FwlLicenseAgreementTest(const char* style = "NO") {
        localizer_.set("LicenseAgreement.TextField.Message", "Please read the terms of use.");
        localizer_.set("LicenseAgreement.Button.Title.Agree", "Agree");
        // 20 characters at 7 each: 140 wide, +20 = 160.
        localizer_.set("LicenseAgreement.Button.Title.DisAgree", "I do not agree to it");
        localizer_.set("Localize.Button.Style.Arbic", style);
        localizer_.set("Alert.Error.Title5000", "%@ cannot continue");
    }

    // The termination callback captures the fixture, so a controller must not outlive it. The
    // tests hold it in a local variable, which goes before the fixture's members do.
    std::unique_ptr<FwlLicenseAgreementDialogWindowController> make() {
        return std::make_unique<FwlLicenseAgreementDialogWindowController>(
            view_, localizer_, alerts_, [this] { ++terminated_; });
    }

    FwlTableLocalizer localizer_;
    ScriptedAlertPresenter presenter_;
    // Built from references to the two members above, so it has to stay declared after them. The
    // name replaces %@ in alert titles.
    FwlAlertPanelManager alerts_{localizer_, presenter_, "Fetchwell"};
    RecordingLicenseView view_;
    int terminated_ = 0;
    std::vector<int> ends_;
};

TEST_F(FwlLicenseAgreementTest, LocalisesAndPlacesDisagreeLeftOfAgree) {
    const auto controller = make();
    EXPECT_EQ(view_.message, "Please read the terms of use.");
    EXPECT_EQ(view_.agree.title(), "Agree");
    EXPECT_EQ(view_.disagree.title(), "I do not agree to it");
    // Five characters would need only 5 * 7 + 20 = 55, yet the button stays 96 wide: a short title
    // does not shrink it.
    EXPECT_EQ(view_.agree.frame(), (FwlRect{400, 12, 96, 22}));
    // 400 - 160 = 240, so the right edge of Disagree touches the left edge of Agree.
    EXPECT_EQ(view_.disagree.frame(), (FwlRect{240, 12, 160, 22}));
    EXPECT_TRUE(view_.disagree.hiddenChanges().empty());
    EXPECT_EQ(view_.redraws, 1);
    EXPECT_FALSE(controller->licenseAgreementURL());
    EXPECT_TRUE(view_.loaded.empty());
}

class FwlLicenseAgreementOtherStyleTest : public FwlLicenseAgreementTest {
protected:
    FwlLicenseAgreementOtherStyleTest() : FwlLicenseAgreementTest("YES") {}
};

// With the style text "YES" the width is still fitted, but Disagree is not moved against Agree:
// 396 - 160 = 236, which leaves the gap of 4 before Agree at 400.
TEST_F(FwlLicenseAgreementOtherStyleTest, ButtonsAreFittedButNotRePlaced) {
    const auto controller = make();
    // Disagree keeps its own right edge (396) and grows to the left.
    EXPECT_EQ(view_.disagree.frame(), (FwlRect{236, 12, 160, 22}));
    EXPECT_EQ(view_.agree.frame(), (FwlRect{400, 12, 96, 22}));
}

TEST_F(FwlLicenseAgreementTest, NewAddressesLoadOnceAndAbsentOnesLoadNothing) {
    const auto controller = make();
    const platform::testing::TempDir dir;
    platform::testing::writeText(dir / "License page.html", "<html>terms</html>");
    // The file name has a space and the address has %20, so the check for the file must decode the
    // path while the view still receives the address as it was written.
    const std::string page = "file://" + (dir / "License%20page.html").string();
    controller->setLicenseAgreementURL(page);
    controller->setLicenseAgreementURL(page);
    EXPECT_EQ(view_.loaded, std::vector<std::string>{page});
    EXPECT_EQ(controller->licenseAgreementURL(), page);

    controller->setLicenseAgreementURL(std::nullopt);
    EXPECT_FALSE(controller->licenseAgreementURL());
    EXPECT_EQ(view_.loaded.size(), 1u);

    controller->setLicenseAgreementURL(page); // different from the current (absent) one again
    // This address names no local file, so the check for a missing page does not hold it back.
    controller->setLicenseAgreementURL("about:blank");
    EXPECT_EQ(view_.loaded, (std::vector<std::string>{page, page, "about:blank"}));

    // A local page that is not there fails before loading starts: nothing is loaded and
    // nothing is raised; the address is still the current one.
    const std::string missing = "file://" + (dir / "Missing.html").string();
    controller->setLicenseAgreementURL(missing);
    EXPECT_EQ(controller->licenseAgreementURL(), missing);
    EXPECT_EQ(view_.loaded.size(), 3u);
    EXPECT_TRUE(presenter_.shown.empty());
    EXPECT_EQ(terminated_, 0);
}

TEST_F(FwlLicenseAgreementTest, AgreeAndDisagreeEndTheSheetOnceWithOneOrZero) {
    const auto controller = make();
    struct Press {
        std::function<void()> press;
        int expected;
    };
    // The view's callbacks and the controller's own methods must lead to the same codes, 1 for
    // agreeing and 0 for declining.
    const Press presses[] = {{[&] { view_.actions.agree(); }, 1},
                             {[&] { view_.actions.disagree(); }, 0},
                             {[&] { controller->push_OK(); }, 1},
                             {[&] { controller->push_Cancel(); }, 0}};
    for (const auto& p : presses) {
        ends_.clear();
        // The same controller starts the sheet again in each round, so a finished sheet must leave
        // it ready for the next one.
        controller->startLicenseAgreementDialog([this](int code) { ends_.push_back(code); });
        EXPECT_TRUE(view_.shown);
        p.press();
        p.press(); // a second press after the end is ignored
        EXPECT_EQ(ends_, std::vector<int>{p.expected});
        EXPECT_FALSE(view_.shown);
    }
    // Without a running sheet a press does nothing.
    ends_.clear();
    controller->push_OK();
    EXPECT_TRUE(ends_.empty());
}

TEST_F(FwlLicenseAgreementTest, PageFailureShowsAlert5000ThenTerminates) {
    const auto controller = make();
    controller->startLicenseAgreementDialog([this](int code) { ends_.push_back(code); });
    view_.actions.loadFailed();
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].kind, FwlAlertPanelKind::Plain);
    EXPECT_EQ(presenter_.shown[0].title, "Fetchwell cannot continue");
    EXPECT_EQ(terminated_, 1);
    // The page failure goes to the alert and the termination callback; the sheet's end callback
    // gets no code, so nobody takes the failure for an answer.
    EXPECT_TRUE(ends_.empty());
}

TEST_F(FwlLicenseAgreementTest, DestroyedControllerLeavesNoActionsBehind) {
    // The view outlives the controller here, so a callback left in view_.actions would call into a
    // destroyed object.
    make().reset();
    EXPECT_FALSE(view_.actions.agree);
    EXPECT_FALSE(view_.actions.loadFailed);
}

} // namespace
