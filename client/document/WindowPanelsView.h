#pragma once

#include <functional>
#include <string>

namespace client {

// The panels the message window puts up: the welcome (terms of use) panel, alerts and the
// record adder sheet.
class WindowPanelsView {
public:
    virtual ~WindowPanelsView() = default;

    // What the welcome panel's buttons do.
    struct WelcomeActions {
        std::function<void()> accept;
        std::function<void()> refuse;
        std::function<void()> showTerms;
        std::function<void()> hideTerms;
    };
    // Shows the welcome panel with the page at pageURL (a file URL) in its own web view, as
    // an application-modal panel not attached to the message window. Returns at once; the
    // panel's buttons call the actions, and the panel stays up until closeWelcomePanel.
    // Whether the terms text shows follows the window value "bLicenseIsVisible".
    virtual void showWelcomePanel(const std::string& pageURL, WelcomeActions actions) = 0;
    virtual void closeWelcomePanel() = 0;

    // An alert with one button. Title and message are shown literally as plain text.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::string& button) = 0;

    // What the record adder sheet's buttons do: save hands over the entered record string.
    struct RecordAdderActions {
        std::function<void(const std::string& recordString)> save;
        std::function<void()> close;
    };
    // Shows the record adder as a sheet on the message window with the text to edit.
    // Returns at once; the sheet stays up until closeRecordAdder.
    virtual void showRecordAdder(const std::string& recordString, RecordAdderActions actions) = 0;
    virtual void closeRecordAdder() = 0;
};

} // namespace client
