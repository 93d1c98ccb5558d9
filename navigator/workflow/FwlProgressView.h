#pragma once

#include "navigator/workflow/FwlNibUtility.h"

#include <functional>
#include <string>

namespace navigator {

// The progress sheet's window: a message line, a bar and a cancel button, shown as a sheet on
// the view's parent window.
class FwlProgressView {
public:
    virtual ~FwlProgressView() = default;

    virtual void setMessage(const std::string& text) = 0;
    virtual FwlButtonView& cancelButton() = 0;
    virtual void setCancelEnabled(bool enabled) = 0;
    // Called when the user presses cancel (or otherwise asks the sheet to close).
    virtual void setCancelAction(std::function<void()> action) = 0;

    // An indeterminate bar shows activity while animating; a determinate one shows its value.
    virtual void setIndeterminate(bool indeterminate) = 0;
    virtual void setAnimating(bool animating) = 0;
    virtual void setRange(double minimum, double maximum) = 0;
    virtual void setValue(double value) = 0;

    // Shows the sheet modal to its parent window and brings it to the front; hides it.
    virtual void showSheet() = 0;
    virtual void hideSheet() = 0;
};

} // namespace navigator
