/*
 * Places push buttons by hand: each keeps a frame in the coordinates of a fixed design width, and
 * the row turns it into widget geometry, shifted so that the distance to the right edge holds.
 * Both setFrame() and a resize of the row go through place(), which leaves the stored frame as it
 * is.
 */
#include "navigator/app/FwlButtonRow.h"

#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace navigator {

FwlQtButton::FwlQtButton(FwlButtonRow& row, QPushButton& button, const FwlRect& frame)
    : row_(row), button_(button), frame_(frame) {}

void FwlQtButton::setTitle(const std::string& title) {
    button_.setText(QString::fromStdString(title));
}

// The frame is stored first because place() reads it back; the layout is told too, since the
// left-most frame decides minimumSizeHint().
void FwlQtButton::setFrame(const FwlRect& frame) {
    frame_ = frame;
    row_.place(*this);
    row_.updateGeometry();
}

FwlSize FwlQtButton::sizeFittingTitle() const {
    const QFontMetrics metrics(button_.font());
    const QStyle* style = button_.style();
    const int padding = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button_) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button_);
    const int textWidth = metrics.horizontalAdvance(button_.text());
    return FwlSize{static_cast<double>(textWidth + padding),
                   static_cast<double>(button_.sizeHint().height())};
}

void FwlQtButton::setHidden(bool hidden) {
    button_.setHidden(hidden);
}

FwlButtonRow::FwlButtonRow(int designWidth, QWidget* parent)
    : QWidget(parent), designWidth_(designWidth) {
    const QPushButton probe(QStringLiteral("X"), this);
    buttonHeight_ = probe.sizeHint().height();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(sizeHint());
}

// With a design width of 560, a width of 96 and an inset of 12, x is 452. The row owns the
// QPushButton as its child; the wrapper sits behind a unique_ptr, so the returned reference stays
// valid when buttons_ grows.
FwlQtButton& FwlButtonRow::addButton(const QString& title, double width, double rightInset) {
    auto* button = new QPushButton(title, this);
    const double height = buttonHeight_;
    const FwlRect frame{designWidth_ - rightInset - width, kMargin, width, height};
    buttons_.push_back(std::make_unique<FwlQtButton>(*this, *button, frame));
    place(*buttons_.back());
    updateGeometry();
    return *buttons_.back();
}

QSize FwlButtonRow::sizeHint() const {
    return QSize(designWidth_, buttonHeight_ + 2 * kMargin);
}

QSize FwlButtonRow::minimumSizeHint() const {
    // Wide enough that the left-most button stays inside the row.
    double left = designWidth_;
    for (const auto& button : buttons_) {
        left = std::min(left, button->frame().x);
    }
    // A left-most x of 348 in a design width of 560 gives 560 - 348 + 12 = 224.
    const int width = designWidth_ - static_cast<int>(std::floor(left)) + kMargin;
    return QSize(std::max(width, 0), buttonHeight_ + 2 * kMargin);
}

void FwlButtonRow::place(FwlQtButton& button) {
    const FwlRect f = button.frame();
    // A row 700 wide with a design width of 560 shifts by 140, so x 452 becomes 592; a narrower
    // row shifts to the left.
    const double shift = width() > 0 ? width() - designWidth_ : 0;
    button.button().setGeometry(static_cast<int>(std::lround(f.x + shift)),
                                static_cast<int>(std::lround(f.y)),
                                static_cast<int>(std::lround(std::max(f.width, 0.0))),
                                static_cast<int>(std::lround(std::max(f.height, 0.0))));
}

void FwlButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& button : buttons_) {
        place(*button);
    }
}

} // namespace navigator
