/*
 * Drives the terms sheet. The constructor fills in the window's texts and ties the view's three
 * actions to this object, a changed address loads the agreement page, and
 * startLicenseAgreementDialog shows the sheet and keeps the handler for its end. Both buttons lead
 * to LAWC_EndSheet, which hides the sheet and hands that handler 1 or 0. A page that fails while
 * loading raises an alert and then calls the terminate function. View, localizer and alert manager
 * are held by reference, so they must outlive the controller.
 */
#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"

#include "platform/PercentEncoding.h"

#include <filesystem>
#include <system_error>

namespace navigator {

namespace {

// The file a "file:" address names (host empty or "localhost"); absent for other addresses.
std::optional<std::filesystem::path> localFileOf(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    if (rest.substr(0, 9) == "localhost") {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    // Query and fragment are cut before decoding, so an encoded "%23" or "%3F" in a file name
    // stays part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::filesystem::path(platform::percentDecoded(rest));
}

} // namespace

FwlLicenseAgreementDialogWindowController::FwlLicenseAgreementDialogWindowController(
    FwlLicenseAgreementView& view, const FwlLocalizer& localizer,
    const FwlAlertPanelManager& alerts, std::function<void()> terminate)
    : view_(view), localizer_(localizer), alerts_(alerts), terminate_(std::move(terminate)) {
    LAWC_LocalizeWindowItems();
    // The three actions hold this object's address, so the destructor has to take them back from a
    // view that lives on.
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
    // Agree gets its title and size first because Disagree is then laid out with Agree as its
    // neighbour.
    FwlNibUtility::sizeToFitLicenseButton(agree, nullptr, style);
    FwlButtonView& disagree = view_.disagreeButton();
    disagree.setTitle(localizer_.localizedString(kDisagreeTitleKey));
    FwlNibUtility::sizeToFitLicenseButton(disagree, &agree, style);
    view_.redraw();
}

void FwlLicenseAgreementDialogWindowController::startLicenseAgreementDialog(SheetDidEnd didEnd) {
    // Flag and handler are set before the sheet appears, so a button pressed as soon as it shows
    // finds both in place.
    sheetRunning_ = true;
    didEnd_ = std::move(didEnd);
    view_.showSheet();
}

void FwlLicenseAgreementDialogWindowController::LAWC_EndSheet(int returnCode) {
    // A second press, or one without a sheet, ends here, which is what limits the handler to one
    // call per sheet.
    if (!sheetRunning_) {
        return;
    }
    sheetRunning_ = false;
    view_.hideSheet();
    // The handler is moved out and cleared before it is called, so it may start the dialog again
    // without losing the new handler.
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
    if (!url) {
        return;
    }
    // A local agreement page that is not there fails before loading starts, as an address
    // that cannot be reached does: nothing is loaded and nothing is raised.
    if (const auto file = localFileOf(*url)) {
        // With the error code, a path that cannot be examined counts as missing instead of
        // throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) {
            return;
        }
    }
    view_.loadURL(*url);
}

void FwlLicenseAgreementDialogWindowController::webViewDidFailLoad() {
    alerts_.showAlertPanel(kLoadFailureAlert);
    if (terminate_) {
        terminate_();
    }
}

} // namespace navigator
