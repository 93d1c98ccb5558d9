/*
 * Drives a progress dialog controller against a recording view and checks what each phase,
 * progress report, end and cancel does to it. A phase number selects the message, the cancel
 * button and sometimes the bar mode; progress reports add up over several items into one clamped
 * bar value. Ending a started sheet hides the view and hands the current phase to the handler
 * given at the start. Cancelling first posts that phase through the notification center, then ends
 * the sheet unless an installation is running.
 */
#include "navigator/workflow/FwlProgressDialogController.h"

#include "tests/support/navigator/DialogTestViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace navigator;

namespace {

using dialogtest::RecordingProgressView;

// Collects the two outputs of a sheet separately: phases posted by cancel go to cancelStates_,
// phases given to the end handler go to endCodes_. Comparing both shows whether a cancel was
// merely announced or also closed the sheet.
class FwlProgressDialogControllerTest : public ::testing::Test {
protected:
    FwlProgressDialogControllerTest() {
        center_.addObserver(
            std::string(FwlProgressDialogController::kCancelNotification),
            [this](const platform::Notification& n) {
                // value() and at() throw when the user info or the state key is absent, so the
                // observer relies on each cancel post carrying both.
                const auto& info = n.userInfo.value();
                cancelStates_.push_back(
                    *info.at(std::string(FwlProgressDialogController::kProgressStateKey))
                         .asInteger());
                if (onCancel_) {
                    onCancel_();
                }
            });
    }

    void start() {
        controller_.startProgressDialog([this](int code) { endCodes_.push_back(code); });
    }

    FwlTableLocalizer localizer_{{{"ProgressDialog.Buttom.Title.Cancel", "Cancel"},
                                  {"SheetDialog.Message.Accessing", "Contacting the server..."},
                                  {"SheetDialog.Message.Downloading", "Downloading..."},
                                  {"SheetDialog.Message.Installing", "Installing..."}}};
    platform::NotificationCenter center_;
    RecordingProgressView view_;
    // Must stay below localizer_, center_ and view_: members are initialised in declaration order,
    // and the controller is constructed from those three.
    FwlProgressDialogController controller_{view_, localizer_, center_};
    std::vector<std::int64_t> cancelStates_;
    std::vector<int> endCodes_;
    // Empty unless a test sets it. It runs inside the observer, after the phase is recorded, so a
    // test can act on the controller in the middle of a cancel.
    std::function<void()> onCancel_;
};

TEST_F(FwlProgressDialogControllerTest, StartsInPhaseZeroWithLocalisedFittedCancel) {
    EXPECT_EQ(controller_.progressState(), 0);
    EXPECT_FALSE(controller_.isInstall());
    EXPECT_FALSE(controller_.isShowSheet());
    EXPECT_EQ(view_.cancel.title(), "Cancel");
    // Fitted while hidden, visible again afterwards; a short title keeps the width.
    EXPECT_EQ(view_.cancel.hiddenChanges(), (std::vector<bool>{true, false}));
    EXPECT_EQ(view_.cancel.frame(), (FwlRect{300, 10, 80, 22}));
    EXPECT_TRUE(view_.cancelEnabled);
    EXPECT_FALSE(view_.indeterminate);
    EXPECT_EQ(view_.rangeMin, 0);
    EXPECT_EQ(view_.rangeMax, 100);
    EXPECT_EQ(view_.value, 0);
    // The cancel action is already hooked up at construction, before any phase or sheet.
    EXPECT_TRUE(view_.cancelAction);
}

// One row per phase: the expected state of the view and the install flag after moving there
// directly from phase 0. Unknown and negative numbers behave like a phase without a message.
struct PhaseCase {
    std::int32_t state;
    const char* message;
    bool cancelEnabled;
    bool installing;
    bool indeterminate;
};

TEST(FwlProgressDialogPhaseTest, EachPhaseSetsItsMessageCancelAndBar) {
    const PhaseCase cases[] = {
        {1, "Accessing", true, false, false},
        {2, "Downloading", true, false, false},
        {3, "Installing", false, true, true},
        {4, "", true, false, false},
        {5, "", true, false, false},
        {6, "", true, false, false},
        {7, "Accessing", true, false, false},
        {8, "Accessing", true, false, false},
        {9, "Accessing", true, false, false},
        {10, "Accessing", true, false, false},
        {11, "", true, false, false},
        {-1, "", true, false, false},
        {std::numeric_limits<std::int32_t>::max(), "", true, false, false},
    };
    const FwlTableLocalizer localizer({{"SheetDialog.Message.Accessing", "Accessing"},
                                       {"SheetDialog.Message.Downloading", "Downloading"},
                                       {"SheetDialog.Message.Installing", "Installing"}});
    for (const auto& c : cases) {
        // Every case needs a new controller and view, because the bar mode outlives a phase
        // change: after 3, a shared view would still be indeterminate in phase 4.
        platform::NotificationCenter center;
        RecordingProgressView view;
        FwlProgressDialogController controller(view, localizer, center);
        // A non-empty start value tells a phase that clears the message from one that leaves it
        // alone.
        view.message = "previous";
        controller.setProgressState(c.state);
        EXPECT_EQ(controller.progressState(), c.state);
        EXPECT_EQ(view.message, c.message) << "state " << c.state;
        EXPECT_EQ(view.cancelEnabled, c.cancelEnabled) << "state " << c.state;
        EXPECT_EQ(controller.isInstall(), c.installing) << "state " << c.state;
        EXPECT_EQ(view.indeterminate, c.indeterminate) << "state " << c.state;
    }
}

TEST_F(FwlProgressDialogControllerTest, SettingTheCurrentPhaseAgainChangesNothing) {
    controller_.setProgressState(1);
    const int changes = view_.messageChanges;
    // The view is altered behind the controller's back, so any rewrite by the repeated call would
    // show up.
    view_.message = "changed elsewhere";
    view_.cancelEnabled = false;
    controller_.setProgressState(1);
    EXPECT_EQ(view_.messageChanges, changes);
    EXPECT_EQ(view_.message, "changed elsewhere");
    EXPECT_FALSE(view_.cancelEnabled);

    // Phase 0 at creation: setting 0 does not clear the message either.
    RecordingProgressView fresh;
    FwlProgressDialogController other(fresh, localizer_, center_);
    other.setProgressState(0);
    EXPECT_EQ(fresh.messageChanges, 0);
}

TEST_F(FwlProgressDialogControllerTest, BarModeFollowsInstallAndDownloadOnly) {
    controller_.setProgressState(3);
    EXPECT_TRUE(view_.indeterminate);
    EXPECT_TRUE(view_.animating);
    EXPECT_FALSE(view_.cancelEnabled);
    // Leaving the install phase re-enables cancel but leaves the bar as it was...
    controller_.setProgressState(6);
    EXPECT_TRUE(view_.indeterminate);
    EXPECT_TRUE(view_.cancelEnabled);
    EXPECT_FALSE(controller_.isInstall());
    // ...until a download makes it determinate again.
    controller_.setProgressState(2);
    EXPECT_FALSE(view_.indeterminate);
}

TEST_F(FwlProgressDialogControllerTest, MissingMessageKeyShowsTheKey) {
    // With an empty table the lookup falls back to the key itself, for the button title as well as
    // the phase message.
    FwlTableLocalizer empty;
    RecordingProgressView view;
    FwlProgressDialogController controller(view, empty, center_);
    EXPECT_EQ(view.cancel.title(), "ProgressDialog.Buttom.Title.Cancel");
    controller.setProgressState(2);
    EXPECT_EQ(view.message, "SheetDialog.Message.Downloading");
}

// Each report is the current item's own progress from 0 to 100, not a difference. Only the growth
// since the last report is added, and reaching 100 closes the item so that the next report counts
// from zero.
TEST_F(FwlProgressDialogControllerTest, IncrementAdvancesByTheCurrentItemsNewProgressOnly) {
    controller_.setProgressMinValue(0);
    controller_.setProgressMaxValue(300);
    struct Step {
        double increment;
        double expected;
    };
    // Three items: the first two finish, the third reaches 50, then 70; a report below the
    // item's part (40) or equal to it changes nothing.
    const Step steps[] = {{30, 30},  {100, 100}, {100, 200},    {50, 250}, {70, 270},
                          {40, 270}, {70, 270},  {70.9, 270.9}, {0, 270.9}};
    // The steps build on each other. After 30, a report of 100 adds 70; the next 100 belongs to a
    // new item and adds a full 100, giving 200. Then 50 gives 250 and 70 adds 20. The lower 40
    // neither moves the bar back nor starts a new item, so 70.9 later adds just 0.9.
    for (const auto& step : steps) {
        controller_.setProgressIncrementValue(step.increment);
        EXPECT_DOUBLE_EQ(controller_.progressValue(), step.expected) << step.increment;
        EXPECT_DOUBLE_EQ(view_.value, step.expected) << step.increment;
    }
}

TEST_F(FwlProgressDialogControllerTest, BarValueStaysInRangeAndIgnoresNonFiniteInput) {
    controller_.setProgressMinValue(0);
    controller_.setProgressMaxValue(200);
    controller_.setProgressIncrementValue(100);
    controller_.setProgressIncrementValue(100);
    // 100 + 100 + 60 would be 260, so the value stops at the maximum of 200.
    controller_.setProgressIncrementValue(60); // a third item the maximum did not count
    EXPECT_EQ(controller_.progressValue(), 200);

    // Non-finite reports and limits are dropped, leaving value, maximum and minimum as they were.
    controller_.setProgressIncrementValue(std::nan(""));
    controller_.setProgressIncrementValue(std::numeric_limits<double>::infinity());
    controller_.setProgressMaxValue(std::numeric_limits<double>::infinity());
    controller_.setProgressMinValue(std::nan(""));
    EXPECT_EQ(controller_.progressValue(), 200);
    EXPECT_EQ(controller_.progressMaxValue(), 200);
    EXPECT_EQ(controller_.progressMinValue(), 0);

    // A new minimum also moves the value there.
    controller_.setProgressMinValue(10);
    EXPECT_EQ(controller_.progressValue(), 10);
    EXPECT_EQ(view_.value, 10);
    EXPECT_EQ(view_.rangeMin, 10);
    EXPECT_EQ(view_.rangeMax, 200);
}

TEST_F(FwlProgressDialogControllerTest, EndReturnsThePhaseOnceAndOnlyForAStartedSheet) {
    // No sheet has been started, so there is no handler to call and the view must not be hidden.
    controller_.endProgressDialog();
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_EQ(view_.hideCount, 0);

    controller_.setProgressState(1);
    start();
    EXPECT_TRUE(view_.shown);
    EXPECT_TRUE(view_.animating);
    EXPECT_TRUE(controller_.isShowSheet());
    // The end code is the phase at the time of ending, 4, not the phase 1 in which the sheet
    // started.
    controller_.setProgressState(4);
    controller_.endProgressDialog();
    EXPECT_EQ(endCodes_, std::vector<int>{4});
    EXPECT_FALSE(view_.shown);
    EXPECT_FALSE(view_.animating);
    // The sheet flag stays set; ending again does not call the handler twice.
    EXPECT_TRUE(controller_.isShowSheet());
    controller_.endProgressDialog();
    EXPECT_EQ(endCodes_, std::vector<int>{4});

    // With the flag cleared by the workflow, end does nothing even for a running sheet.
    start();
    // Ending needs both a running sheet and this flag. Clearing the flag leaves the sheet on
    // screen and its handler uncalled.
    controller_.setShowSheet(false);
    controller_.endProgressDialog();
    EXPECT_TRUE(view_.shown);
    EXPECT_EQ(endCodes_, std::vector<int>{4});
}

TEST_F(FwlProgressDialogControllerTest, HandlerMayStartTheSheetAgain) {
    controller_.setProgressState(1);
    // The handler starts a new sheet while the first end is still in progress. The old sheet must
    // therefore be hidden and marked as finished before the handler runs, or the end would close
    // the new sheet too.
    controller_.startProgressDialog([this](int code) {
        endCodes_.push_back(code);
        controller_.setProgressState(2);
        start();
    });
    controller_.endProgressDialog();
    EXPECT_TRUE(view_.shown);
    EXPECT_TRUE(controller_.isSheetRunning());
    // The second end reaches the handler installed by the restart and reports phase 2; the first
    // handler is not called again.
    controller_.endProgressDialog();
    EXPECT_EQ(endCodes_, (std::vector<int>{1, 2}));
}

TEST_F(FwlProgressDialogControllerTest, CancelPostsThePhaseThenEndsTheSheet) {
    controller_.setProgressState(9);
    start();
    view_.cancelAction(); // the view's cancel button
    EXPECT_EQ(cancelStates_, std::vector<std::int64_t>{9});
    EXPECT_EQ(endCodes_, std::vector<int>{9});
    EXPECT_FALSE(view_.shown);
}

TEST_F(FwlProgressDialogControllerTest, CancelWhileInstallingPostsButKeepsTheSheet) {
    controller_.setProgressState(3);
    start();
    // Phase 3 disables the button, but a direct call still gets through. The phase is posted,
    // while the sheet stays up without an end code.
    controller_.push_Cancel();
    EXPECT_EQ(cancelStates_, std::vector<std::int64_t>{3});
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_TRUE(view_.shown);
    // The workflow still ends it when the installation is over.
    controller_.endProgressDialog();
    EXPECT_EQ(endCodes_, std::vector<int>{3});
}

TEST_F(FwlProgressDialogControllerTest, ObserverThatEndsTheSheetGivesOneEnd) {
    // The observer ends the sheet during the cancel, so the cancel's own end finds nothing running
    // and the handler still gets a single code.
    onCancel_ = [this] { controller_.endProgressDialog(); };
    controller_.setProgressState(1);
    start();
    controller_.push_Cancel();
    EXPECT_EQ(endCodes_, std::vector<int>{1});
}

} // namespace
