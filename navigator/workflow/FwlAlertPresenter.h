#pragma once

#include <string>
#include <vector>

namespace navigator {

// The three looks of an alert panel.
enum class FwlAlertPanelKind {
    Informational,
    Critical, // the platform's warning style
    Plain,
};

// One alert panel with its texts resolved. The first button is the default one.
struct FwlAlertPanelContent {
    FwlAlertPanelKind kind = FwlAlertPanelKind::Plain;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    bool operator==(const FwlAlertPanelContent&) const = default;
};

// Shows alert panels modally.
class FwlAlertPresenter {
public:
    static constexpr int kNoButton = -1;

    virtual ~FwlAlertPresenter() = default;
    // Blocks until the panel is dismissed; answers the index of the button pressed (0 for the
    // first) or kNoButton when it was closed without one.
    virtual int runAlertPanel(const FwlAlertPanelContent& content) = 0;
};

} // namespace navigator
