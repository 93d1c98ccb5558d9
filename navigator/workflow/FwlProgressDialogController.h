#pragma once

#include "navigator/workflow/FwlLocalizer.h"
#include "navigator/workflow/FwlProgressView.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace navigator {

// The progress sheet that follows the workflow's phases. The phase number is the sheet's
// return code when it ends. While installing, cancel is disabled and does not close it.
class FwlProgressDialogController {
public:
    // Posted on cancel, before the sheet closes; its user information holds the phase under
    // kProgressStateKey, and its object is this controller.
    static constexpr std::string_view kCancelNotification =
        "PDcCancelProgressIndicatorPanelNotification";
    static constexpr std::string_view kProgressStateKey = "progress state";

    static constexpr std::string_view kCancelTitleKey = "ProgressDialog.Buttom.Title.Cancel";
    static constexpr std::string_view kAccessingKey = "SheetDialog.Message.Accessing";
    static constexpr std::string_view kDownloadingKey = "SheetDialog.Message.Downloading";
    static constexpr std::string_view kInstallingKey = "SheetDialog.Message.Installing";

    static constexpr std::int32_t kStateDownloading = 2;
    static constexpr std::int32_t kStateInstalling = 3;

    using SheetDidEnd = std::function<void(int returnCode)>;

    // Localises and fits the cancel button; phase 0, not installing, bar 0 to 100 at 0.
    FwlProgressDialogController(FwlProgressView& view, const FwlLocalizer& localizer,
                                platform::NotificationCenter& center);
    ~FwlProgressDialogController();
    FwlProgressDialogController(const FwlProgressDialogController&) = delete;
    FwlProgressDialogController& operator=(const FwlProgressDialogController&) = delete;

    // The message key of a phase; absent for phases that show no text.
    static std::optional<std::string_view> messageKeyForState(std::int32_t state);

    // Shows the sheet and starts the bar's animation; didEnd receives the return code once,
    // when the sheet ends.
    void startProgressDialog(SheetDidEnd didEnd);
    // Ends a sheet that was started and is still shown, with the current phase.
    void endProgressDialog();
    // Cancel: posts the cancel notification, then ends the sheet unless installing.
    void push_Cancel();

    // Changes the phase: its message, cancel, bar mode and the installing flag. Setting the
    // current phase again changes nothing.
    void setProgressState(std::int32_t state);
    std::int32_t progressState() const { return int_ProgressState; }
    bool isInstall() const { return bool_isInstall; }

    // Non-finite numbers are ignored.
    void setProgressMinValue(double value);
    void setProgressMaxValue(double value);
    // v is the current item's progress, 0 to 100; the bar holds 100 per finished item plus
    // the current item's part and only ever advances.
    void setProgressIncrementValue(double value);
    double progressMinValue() const { return minValue_; }
    double progressMaxValue() const { return maxValue_; }
    double progressValue() const { return value_; }

    FwlProgressView& progressDialogPanel() { return view_; }
    void setShowSheet(bool show) { bool_isShowSheet = show; }
    bool isShowSheet() const { return bool_isShowSheet; }
    bool isSheetRunning() const { return sheetRunning_; }

private:
    void PDC_LocalizeWindowItems();
    void PDC_EndSheet();
    void setValue(double value);

    FwlProgressView& view_;
    const FwlLocalizer& localizer_;
    platform::NotificationCenter& center_;

    std::int32_t int_ProgressState = 0;
    bool bool_isInstall = false;
    bool bool_isShowSheet = false;
    bool sheetRunning_ = false;
    SheetDidEnd didEnd_;
    double minValue_ = 0;
    double maxValue_ = 100;
    double value_ = 0;
};

} // namespace navigator
