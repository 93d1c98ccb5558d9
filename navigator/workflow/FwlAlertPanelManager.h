#pragma once

#include "navigator/workflow/FwlAlertPresenter.h"
#include "navigator/workflow/FwlLocalizer.h"
#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace navigator {

// The navigator's numbered alert panels: each code has a fixed look, title, message and one or
// two buttons, all texts looked up by key. The 1000 series are questions, the 3000 series
// warnings and the 5000 series errors.
class FwlAlertPanelManager {
public:
    struct Alert {
        std::int32_t code;
        FwlAlertPanelKind kind;
        std::string_view titleKey;
        std::string_view messageKey;
        std::string_view firstButtonKey;
        std::optional<std::string_view> secondButtonKey;
        // The title may name the application through "%@".
        bool titleNamesApplication;
    };

    // Answers of showAlertPanel.
    static constexpr int kAnswerFirstButton = 1;
    static constexpr int kAnswerOther = 0;

    static std::span<const Alert> alertTable();
    // The table entry of a code; null for a code outside the table.
    static const Alert* alertForCode(std::int32_t code);

    FwlAlertPanelManager(const FwlLocalizer& localizer, FwlAlertPresenter& presenter,
                         std::string applicationName);

    // The panel of a code with localised texts; absent for a code outside the table.
    std::optional<FwlAlertPanelContent> panelContent(std::int32_t code) const;

    // Shows the panel of a code modally and answers 1 for the first button and 0 otherwise; a
    // code outside the table shows nothing and answers 0. messageInfo is accepted and unused.
    int showAlertPanel(std::int32_t code,
                       const std::optional<platform::Value>& messageInfo = std::nullopt) const;

private:
    const FwlLocalizer& localizer_;
    FwlAlertPresenter& presenter_;
    std::string applicationName_;
};

} // namespace navigator
