#pragma once

#include "navigator/workflow/FwlNibUtility.h"

#include <functional>
#include <string>

namespace navigator {

// What the terms sheet's window reports back.
struct FwlLicenseAgreementViewActions {
    std::function<void()> agree;
    std::function<void()> disagree;
    // The page failed after it had started loading (a failure to reach it is not reported).
    std::function<void()> loadFailed;
};

// The terms sheet's window: an explanatory line, a web view with the agreement page, and the
// Agree and Disagree buttons, shown as a sheet on the view's parent window.
class FwlLicenseAgreementView {
public:
    virtual ~FwlLicenseAgreementView() = default;

    virtual void setMessage(const std::string& text) = 0;
    virtual FwlButtonView& agreeButton() = 0;
    virtual FwlButtonView& disagreeButton() = 0;
    virtual void setActions(FwlLicenseAgreementViewActions actions) = 0;

    // Loads an address into the web view's main frame.
    virtual void loadURL(const std::string& url) = 0;
    // Redraws the window's content after its controls changed.
    virtual void redraw() = 0;

    virtual void showSheet() = 0;
    virtual void hideSheet() = 0;
};

} // namespace navigator
