/*
 * Drives the progress sheet: it turns phase numbers into message, bar mode and cancel state, and
 * keeps the bar's value within its range. Starting the sheet stores a completion handler, and both
 * cancelling and endProgressDialog lead to PDC_EndSheet, which hides the sheet and passes the
 * current phase to that handler. The view calls back into this object through the cancel action,
 * so the view must outlive the controller.
 */
#include "navigator/workflow/FwlProgressDialogController.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace navigator {

FwlProgressDialogController::FwlProgressDialogController(FwlProgressView& view,
                                                         const FwlLocalizer& localizer,
                                                         platform::NotificationCenter& center)
    : view_(view), localizer_(localizer), center_(center) {
    view_.setCancelAction([this] { push_Cancel(); });
    view_.setIndeterminate(false);
    view_.setRange(minValue_, maxValue_);
    view_.setValue(value_);
    view_.setCancelEnabled(true);
    PDC_LocalizeWindowItems();
}

FwlProgressDialogController::~FwlProgressDialogController() {
    // The action captured this object, so it must not remain in the view.
    view_.setCancelAction({});
}

void FwlProgressDialogController::PDC_LocalizeWindowItems() {
    // The title comes first because fitting measures the current one.
    view_.cancelButton().setTitle(localizer_.localizedString(kCancelTitleKey));
    FwlNibUtility::sizeToFitButton(view_.cancelButton(), nullptr);
}

std::optional<std::string_view>
FwlProgressDialogController::messageKeyForState(std::int32_t state) {
    switch (state) {
    case 1:
    case 7:
    case 8:
    case 9:
    case 10:
        return kAccessingKey;
    case kStateDownloading:
        return kDownloadingKey;
    case kStateInstalling:
        return kInstallingKey;
    // Phase 0 and unknown phases end here, which clears the message line in setProgressState.
    default:
        return std::nullopt;
    }
}

void FwlProgressDialogController::startProgressDialog(SheetDidEnd didEnd) {
    // This flag stays set after the sheet ends and only gates endProgressDialog; sheetRunning_ is
    // what lets a sheet end just once.
    bool_isShowSheet = true;
    sheetRunning_ = true;
    didEnd_ = std::move(didEnd);
    view_.showSheet();
    view_.setAnimating(true);
}

void FwlProgressDialogController::PDC_EndSheet() {
    if (!sheetRunning_) {
        return;
    }
    // Cleared before the view and the handler are called, so a nested attempt to end the sheet
    // returns at once.
    sheetRunning_ = false;
    view_.setAnimating(false);
    view_.hideSheet();
    // The handler may start the sheet again, so it runs last and from a moved-out copy.
    auto didEnd = std::move(didEnd_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    didEnd_ = nullptr;
    if (didEnd) {
        didEnd(int_ProgressState);
    }
}

void FwlProgressDialogController::endProgressDialog() {
    if (bool_isShowSheet) {
        PDC_EndSheet();
    }
}

void FwlProgressDialogController::push_Cancel() {
    platform::Dictionary info;
    info[std::string(kProgressStateKey)] =
        platform::Value(static_cast<std::int64_t>(int_ProgressState));
    center_.postNotification(std::string(kCancelNotification), this, std::move(info));
    // Read after the notification is posted, so a phase change made during the post decides
    // whether the sheet closes.
    if (bool_isInstall) {
        return;
    }
    PDC_EndSheet();
}

void FwlProgressDialogController::setProgressState(std::int32_t state) {
    // The phase starts at 0, so setting 0 first does not touch the view.
    if (state == int_ProgressState) {
        return;
    }
    const auto key = messageKeyForState(state);
    view_.setMessage(key ? localizer_.localizedString(*key) : std::string());
    if (state == kStateInstalling) {
        view_.setIndeterminate(true);
        view_.setAnimating(true);
        view_.setCancelEnabled(false);
        bool_isInstall = true;
    } else {
        view_.setCancelEnabled(true);
        bool_isInstall = false;
        // Only downloading makes the bar determinate again; other phases after installing leave it
        // indeterminate.
        if (state == kStateDownloading) {
            view_.setIndeterminate(false);
        }
    }
    int_ProgressState = state;
}

// std::clamp needs an ordered range, so while the minimum exceeds the maximum, as can happen
// between the two setters, the value passes unchanged.
void FwlProgressDialogController::setValue(double value) {
    // Like the bar itself, the value stays within its range.
    value_ = minValue_ <= maxValue_ ? std::clamp(value, minValue_, maxValue_) : value;
    view_.setValue(value_);
}

void FwlProgressDialogController::setProgressMinValue(double value) {
    if (!std::isfinite(value)) {
        return;
    }
    minValue_ = value;
    view_.setRange(minValue_, maxValue_);
    // A new minimum also restarts the bar there, whereas a new maximum keeps the present value,
    // clamped again.
    setValue(value);
}

void FwlProgressDialogController::setProgressMaxValue(double value) {
    if (!std::isfinite(value)) {
        return;
    }
    maxValue_ = value;
    view_.setRange(minValue_, maxValue_);
    setValue(value_);
}

void FwlProgressDialogController::setProgressIncrementValue(double value) {
    if (!std::isfinite(value)) {
        return;
    }
    // With the bar at 240, the current part is 40: a value of 55 adds 15 and gives 255, while 30
    // would go back and is ignored. At 200, a value of 100 gives 300, where the part is 0 again
    // and the next item begins.
    const double currentPart = std::fmod(std::trunc(value_), 100.0);
    const double delta = value - currentPart;
    if (delta > 0) {
        setValue(value_ + delta);
    }
}

} // namespace navigator
