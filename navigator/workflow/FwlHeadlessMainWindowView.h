#pragma once

#include "navigator/workflow/FwlMainWindowView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

// A button without a window: it keeps its title and frame; the text measure is the frame.
class FwlHeadlessButton : public FwlButtonView {
public:
    void setTitle(const std::string& title) override { title_ = title; }
    FwlRect frame() const override { return frame_; }
    void setFrame(const FwlRect& frame) override { frame_ = frame; }
    FwlSize sizeFittingTitle() const override { return {frame_.width, frame_.height}; }
    void setHidden(bool /*hidden*/) override {}
    const std::string& title() const { return title_; }

private:
    std::string title_;
    FwlRect frame_;
};

// The progress sheet without a window: it only remembers whether it is up.
class FwlHeadlessProgressView : public FwlProgressView {
public:
    void setMessage(const std::string& text) override { message_ = text; }
    FwlButtonView& cancelButton() override { return cancel_; }
    void setCancelEnabled(bool /*enabled*/) override {}
    void setCancelAction(std::function<void()> /*action*/) override {}
    void setIndeterminate(bool /*indeterminate*/) override {}
    void setAnimating(bool /*animating*/) override {}
    void setRange(double /*minimum*/, double /*maximum*/) override {}
    void setValue(double /*value*/) override {}
    void showSheet() override { shown_ = true; }
    void hideSheet() override { shown_ = false; }

    bool isShown() const { return shown_; }
    const std::string& message() const { return message_; }

private:
    FwlHeadlessButton cancel_;
    std::string message_;
    bool shown_ = false;
};

// The terms sheet without a window. Nothing installs from a headless run, so it never opens.
class FwlHeadlessLicenseAgreementView : public FwlLicenseAgreementView {
public:
    void setMessage(const std::string& /*text*/) override {}
    FwlButtonView& agreeButton() override { return agree_; }
    FwlButtonView& disagreeButton() override { return disagree_; }
    void setActions(FwlLicenseAgreementViewActions /*actions*/) override {}
    void loadURL(const std::string& /*url*/) override {}
    void redraw() override {}
    void showSheet() override { shown_ = true; }
    void hideSheet() override { shown_ = false; }
    bool isShown() const { return shown_; }

private:
    FwlHeadlessButton agree_;
    FwlHeadlessButton disagree_;
    bool shown_ = false;
};

// The main window without a window: the controller drives it exactly as it drives the real
// one, and it keeps what a user would see: the guide line, the Install button's state and the
// sort order. The rows are read from the controller, as the real table reads them.
class FwlHeadlessMainWindowView : public FwlMainWindowView {
public:
    FwlHeadlessMainWindowView();
    ~FwlHeadlessMainWindowView() override;

    void setGuideString(const std::string& text) override { guide_ = text; }
    void setInfoText(const std::string& /*text*/) override {}
    void reloadTable() override { ++reloads_; }
    std::optional<std::size_t> selectedRow() const override { return std::nullopt; }
    void selectRow(std::size_t /*row*/) override {}
    void setSortDescriptors(const std::vector<FwlSortDescriptor>& descriptors) override {
        sortDescriptors_ = descriptors;
    }
    // No header cells: the column titles are not needed.
    FwlTableColumnView* tableColumn(std::string_view /*identifier*/) override { return nullptr; }
    FwlButtonView& installButton() override { return install_; }
    FwlButtonView& closeButton() override { return close_; }
    void setInstallButtonEnabled(bool enabled) override { installEnabled_ = enabled; }
    std::string windowTitle() const override { return title_; }
    void setWindowTitle(const std::string& title) override { title_ = title; }
    void centerWindow() override {}
    void showWindow() override { shown_ = true; }
    bool hasAttachedSheet() const override { return progress_.isShown() || license_.isShown(); }
    std::vector<FwlMenuItemView*> menuItems() override { return {}; }
    FwlProgressView& progressView() override { return progress_; }
    FwlLicenseAgreementView& licenseAgreementView() override { return license_; }

    // The guide line's text; absent until the controller has set one.
    const std::optional<std::string>& guideString() const { return guide_; }
    bool isInstallButtonEnabled() const { return installEnabled_; }
    bool isShown() const { return shown_; }
    bool isProgressSheetShown() const { return progress_.isShown(); }
    int reloadCount() const { return reloads_; }
    const std::vector<FwlSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }

private:
    std::optional<std::string> guide_;
    std::string title_;
    bool installEnabled_ = false;
    bool shown_ = false;
    int reloads_ = 0;
    std::vector<FwlSortDescriptor> sortDescriptors_;
    FwlHeadlessButton install_;
    FwlHeadlessButton close_;
    FwlHeadlessProgressView progress_;
    FwlHeadlessLicenseAgreementView license_;
};

} // namespace navigator
