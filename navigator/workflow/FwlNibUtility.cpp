/*
 * Lays out buttons around titles of varying length and puts titles into table headers. Both button
 * entry points go through fitToTitle, which measures the title and hands plain rectangles to
 * fittedButtonFrame, so the arithmetic itself touches no view. The title must be set before a
 * button is fitted, because the measured size follows from it.
 */
#include "navigator/workflow/FwlNibUtility.h"

#include <algorithm>

namespace navigator {

FwlRect FwlNibUtility::fittedButtonFrame(const FwlRect& old, const FwlRect& fitted,
                                         const std::optional<FwlRect>& rightButton) {
    // For a button at x 100, width 80, whose title fits in 95, the width becomes 115 and x becomes
    // 100 + 80 - 115 = 65, so the right edge stays at 180. With a neighbour at 200, x is 85
    // instead.
    const double width = std::max(old.width, fitted.width + kButtonTitlePadding);
    double x = fitted.x + old.width - width;
    if (rightButton) {
        x = static_cast<float>(static_cast<float>(rightButton->x) - static_cast<float>(width));
    }
    return FwlRect{x, fitted.y, width, fitted.height};
}

FwlRect FwlNibUtility::fitToTitle(FwlButtonView& button, const FwlButtonView* rightButton) {
    const FwlRect old = button.frame();
    const FwlSize size = button.sizeFittingTitle();
    // Sizing to the title keeps the button's origin.
    const FwlRect fitted{old.x, old.y, size.width, size.height};
    std::optional<FwlRect> right;
    if (rightButton) {
        right = rightButton->frame();
    }
    return fittedButtonFrame(old, fitted, right);
}

void FwlNibUtility::sizeToFitButton(FwlButtonView& button, const FwlButtonView* rightButton) {
    button.setHidden(true);
    button.setFrame(fitToTitle(button, rightButton));
    button.setHidden(false);
}

void FwlNibUtility::sizeToFitLicenseButton(FwlButtonView& button, const FwlButtonView* rightButton,
                                           const std::string& buttonStyle) {
    // Without a neighbour the button keeps its own right edge.
    button.setFrame(fitToTitle(button, buttonStyle == "NO" ? rightButton : nullptr));
}

void FwlNibUtility::localizedTableColumnItem(FwlTableColumnView* column,
                                             const std::optional<std::string>& title,
                                             const std::optional<FwlParagraphStyle>& style) {
    if (!column || !title || !column->hasHeaderCell()) {
        return;
    }
    auto font = column->headerFont();
    if (!font) {
        return;
    }
    column->setHeaderTitle(*title, FwlTextAttributes{std::move(*font), style});
}

} // namespace navigator
