#pragma once

#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlLicenseAgreementView.h"
#include "navigator/workflow/FwlLocalizer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navigator {

// The terms-of-use sheet: shows the agreement page and ends with 1 (Agree) or 0 (Disagree).
class FwlLicenseAgreementDialogWindowController {
public:
    static constexpr std::string_view kMessageKey = "LicenseAgreement.TextField.Message";
    static constexpr std::string_view kAgreeTitleKey = "LicenseAgreement.Button.Title.Agree";
    static constexpr std::string_view kDisagreeTitleKey = "LicenseAgreement.Button.Title.DisAgree";
    static constexpr std::string_view kButtonStyleKey = "Localize.Button.Style.Arbic";

    static constexpr int kReturnAgree = 1;
    static constexpr int kReturnDisagree = 0;
    // Shown when the agreement page fails after it started loading; the program then ends.
    static constexpr int kLoadFailureAlert = 5000;

    using SheetDidEnd = std::function<void(int returnCode)>;

    // Localises the window and places Disagree to the left of Agree. terminate ends the
    // program after a failed page.
    FwlLicenseAgreementDialogWindowController(FwlLicenseAgreementView& view,
                                              const FwlLocalizer& localizer,
                                              const FwlAlertPanelManager& alerts,
                                              std::function<void()> terminate);
    ~FwlLicenseAgreementDialogWindowController();
    FwlLicenseAgreementDialogWindowController(const FwlLicenseAgreementDialogWindowController&) =
        delete;
    FwlLicenseAgreementDialogWindowController&
    operator=(const FwlLicenseAgreementDialogWindowController&) = delete;

    // Shows the sheet; didEnd (the delegate's end handler) receives 1 or 0 once.
    void startLicenseAgreementDialog(SheetDidEnd didEnd);
    void push_OK();
    void push_Cancel();

    // A different address is kept and loaded at once; an absent one loads nothing.
    void setLicenseAgreementURL(const std::optional<std::string>& url);
    const std::optional<std::string>& licenseAgreementURL() const { return url_licenseURL; }

    // The page failed after it had started loading: alert 5000, then the program ends.
    void webViewDidFailLoad();

    bool isSheetRunning() const { return sheetRunning_; }

private:
    void LAWC_LocalizeWindowItems();
    void LAWC_LoadLicenseURL(const std::optional<std::string>& url);
    void LAWC_EndSheet(int returnCode);

    FwlLicenseAgreementView& view_;
    const FwlLocalizer& localizer_;
    const FwlAlertPanelManager& alerts_;
    std::function<void()> terminate_;

    std::optional<std::string> url_licenseURL;
    bool sheetRunning_ = false;
    SheetDidEnd didEnd_;
};

} // namespace navigator
