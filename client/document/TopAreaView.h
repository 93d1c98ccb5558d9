#pragma once

#include <optional>
#include <string>

namespace client {

// The message window's top area: the URL line, the two status texts, the check-for-messages
// indicator and the web history buttons.
class TopAreaView {
public:
    virtual ~TopAreaView() = default;

    virtual void setURLText(const std::string& url) = 0;
    // The frame status ("Loading...", an error's description) and the resource status
    // ("Loaded 5 of 8"); absent hides the text.
    virtual void setFrameStatus(const std::optional<std::string>& status) = 0;
    virtual void setResourceStatus(const std::optional<std::string>& status) = 0;
    // Shows and animates, or stops and hides, the check-for-messages indicator.
    virtual void setCheckIndicatorRunning(bool running) = 0;
    // Enables the web view's back and forward buttons.
    virtual void setHistoryButtonsEnabled(bool back, bool forward) = 0;
};

} // namespace client
