#pragma once

#include "navigator/workflow/FwlAlertPresenter.h"

#include <optional>
#include <ostream>
#include <vector>

namespace navigator {

// Alert panels without a window. One panel, the question that running the command already
// answered, is answered with its first button and not shown; every other panel is written to
// the error stream (title, then message) and answered as closed without a button, so that no
// question is taken as a yes.
class FwlHeadlessAlertPresenter : public FwlAlertPresenter {
public:
    FwlHeadlessAlertPresenter(std::ostream& errors, std::optional<FwlAlertPanelContent> consented)
        : errors_(errors), consented_(std::move(consented)) {}

    int runAlertPanel(const FwlAlertPanelContent& content) override;
    void setConsented(std::optional<FwlAlertPanelContent> consented) {
        consented_ = std::move(consented);
    }

    // The panels written to the error stream, in order.
    const std::vector<FwlAlertPanelContent>& reported() const { return reported_; }

private:
    std::ostream& errors_;
    std::optional<FwlAlertPanelContent> consented_;
    std::vector<FwlAlertPanelContent> reported_;
};

} // namespace navigator
