/*
 * Turns the indeterminate, animating, range and value settings into one state of a QProgressBar.
 * The setters for these store their part and call updateBar, which works the whole state out
 * afresh, so they can be called in any order. The button's click and reject both end in the stored
 * cancel action, and nothing here hides the sheet.
 */
#include "navigator/app/FwlQtProgressSheet.h"

#include <QProgressBar>
#include <algorithm>
#include <climits>
#include <cmath>

namespace navigator {

namespace {

constexpr int kSheetWidth = 420;
constexpr double kCancelWidth = 96;

// The bar counts in whole units; values beyond an int are pinned.
int barUnits(double value) {
    // NaN would pass through clamp unchanged and has no defined rounding. Infinities also give 0
    // here instead of being pinned.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

} // namespace

FwlQtProgressSheet::FwlQtProgressSheet(QWidget* parentWindow)
    : FwlQtSheet(parentWindow), bar_(new QProgressBar(this)) {
    bar_->setTextVisible(false);
    auto* row = new FwlButtonRow(kSheetWidth, this);
    cancel_ = &row->addButton(QString(), kCancelWidth, FwlButtonRow::kMargin);
    connect(&cancel_->button(), &QPushButton::clicked, this, [this] {
        if (cancelAction_) {
            cancelAction_();
        }
    });
    layOutSheet(bar_, 0, row, kSheetWidth);
    updateBar();
}

void FwlQtProgressSheet::setCancelEnabled(bool enabled) {
    cancel_->button().setEnabled(enabled);
}

void FwlQtProgressSheet::setCancelAction(std::function<void()> action) {
    cancelAction_ = std::move(action);
}

void FwlQtProgressSheet::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    updateBar();
}

void FwlQtProgressSheet::setAnimating(bool animating) {
    animating_ = animating;
    updateBar();
}

void FwlQtProgressSheet::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    updateBar();
}

void FwlQtProgressSheet::setValue(double value) {
    value_ = value;
    updateBar();
}

void FwlQtProgressSheet::updateBar() {
    if (indeterminate_) {
        // A busy bar while animating, an empty still one otherwise.
        if (animating_) {
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, 1);
            bar_->setValue(0);
        }
        return;
    }
    const int low = barUnits(minimum_);
    // Keeps high at or above low, as clamp below requires: minimum 10 with maximum 4 gives the
    // range 10 to 10, and the bar then stands at 10 for any value.
    const int high = std::max(low, barUnits(maximum_));
    bar_->setRange(low, high);
    bar_->setValue(std::clamp(barUnits(value_), low, high));
}

// QDialog::reject is not called, so the dialog stays up until it is hidden from outside.
void FwlQtProgressSheet::reject() {
    // Escape and the close box act as the Cancel button, and not while it is disabled.
    if (cancel_->button().isEnabled() && cancelAction_) {
        cancelAction_();
    }
}

} // namespace navigator
