#pragma once

#include "navigator/app/FwlButtonRow.h"
#include "navigator/app/FwlQtSheet.h"
#include "navigator/workflow/FwlProgressView.h"

#include <functional>

class QProgressBar;

namespace navigator {

// The progress sheet: a window-modal dialog over its parent window with the phase message, a
// bar (determinate or busy) and a Cancel button. Escape and closing the window count as an
// enabled Cancel, so the controller alone decides whether the sheet goes away.
class FwlQtProgressSheet : public FwlQtSheet<FwlProgressView> {
    Q_OBJECT

public:
    explicit FwlQtProgressSheet(QWidget* parentWindow);

    QProgressBar* progressBar() const { return bar_; }
    QPushButton* cancelPushButton() { return &cancel_->button(); }

    FwlButtonView& cancelButton() override { return *cancel_; }
    void setCancelEnabled(bool enabled) override;
    void setCancelAction(std::function<void()> action) override;
    void setIndeterminate(bool indeterminate) override;
    void setAnimating(bool animating) override;
    void setRange(double minimum, double maximum) override;
    void setValue(double value) override;

public slots:
    void reject() override;

private:
    void updateBar();

    QProgressBar* bar_;
    FwlQtButton* cancel_;
    std::function<void()> cancelAction_;
    bool indeterminate_ = false;
    bool animating_ = false;
    double minimum_ = 0;
    double maximum_ = 100;
    double value_ = 0;
};

} // namespace navigator
