/*
 * Answers a panel equal to the consented one with 0; any other is recorded, written out, flushed
 * at once and answered with kNoButton.
 */
#include "navigator/workflow/FwlHeadlessAlertPresenter.h"

namespace navigator {

int FwlHeadlessAlertPresenter::runAlertPanel(const FwlAlertPanelContent& content) {
    if (consented_ && content == *consented_) {
        return 0;
    }
    reported_.push_back(content);
    errors_ << content.title;
    if (!content.message.empty()) {
        errors_ << (content.title.empty() ? "" : ": ") << content.message;
    }
    errors_ << '\n';
    errors_.flush();
    return kNoButton;
}

} // namespace navigator
