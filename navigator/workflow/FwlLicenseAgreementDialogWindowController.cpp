#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"

FwlLicenseAgreementDialogWindowController::FwlLicenseAgreementDialogWindowController(
    FwlLicenseAgreementView& view, const FwlLocalizer& localizer,
    const FwlAlertPanelManager& alerts, std::function<void()> terminate)
    : view_(view), localizer_(localizer), alerts_(alerts), terminate_(std::move(terminate)) {
    LAWC_LocalizeWindowItems();
    view_.setActions(FwlLicenseAgreementViewActions{
        [this] { push_OK(); }, [this] { push_Cancel(); }, [this] { webViewDidFailLoad(); }});
}

FwlLicenseAgreementDialogWindowController::~FwlLicenseAgreementDialogWindowController() {
    view_.setActions({});
}

void FwlLicenseAgreementDialogWindowController::LAWC_LocalizeWindowItems() {
    const std::string style = localizer_.localizedString(kButtonStyleKey);
    view_.setMessage(localizer_.localizedString(kMessageKey));
    FwlButtonView& agree = view_.agreeButton();
    agree.setTitle(localizer_.localizedString(kAgreeTitleKey));
    FwlNibUtility::sizeToFitLicenseButton(agree, nullptr, style);
    FwlButtonView& disagree = view_.disagreeButton();
    disagree.setTitle(localizer_.localizedString(kDisagreeTitleKey));
    FwlNibUtility::sizeToFitLicenseButton(disagree, &agree, style);
    view_.redraw();
}

void FwlLicenseAgreementDialogWindowController::startLicenseAgreementDialog(SheetDidEnd didEnd) {
    sheetRunning_ = true;
    didEnd_ = std::move(didEnd);
    view_.showSheet();
}

void FwlLicenseAgreementDialogWindowController::LAWC_EndSheet(int returnCode) {
    if (!sheetRunning_) {
        return;
    }
    sheetRunning_ = false;
    view_.hideSheet();
    auto didEnd = std::move(didEnd_);
    didEnd_ = nullptr;
    if (didEnd) {
        didEnd(returnCode);
    }
}

void FwlLicenseAgreementDialogWindowController::push_OK() {
    LAWC_EndSheet(kReturnAgree);
}

void FwlLicenseAgreementDialogWindowController::push_Cancel() {
    LAWC_EndSheet(kReturnDisagree);
}

void FwlLicenseAgreementDialogWindowController::setLicenseAgreementURL(
    const std::optional<std::string>& url) {
    if (url == url_licenseURL) {
        return;
    }
    url_licenseURL = url;
    LAWC_LoadLicenseURL(url_licenseURL);
}

void FwlLicenseAgreementDialogWindowController::LAWC_LoadLicenseURL(
    const std::optional<std::string>& url) {
    if (url) {
        view_.loadURL(*url);
    }
}

void FwlLicenseAgreementDialogWindowController::webViewDidFailLoad() {
    alerts_.showAlertPanel(kLoadFailureAlert);
    if (terminate_) {
        terminate_();
    }
}
