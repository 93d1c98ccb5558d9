#pragma once

#include <optional>
#include <string>

namespace navigator {

// Geometry of a control in its window, x growing to the right.
struct FwlRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const FwlRect&) const = default;
};

struct FwlSize {
    double width = 0;
    double height = 0;
    bool operator==(const FwlSize&) const = default;
};

// A push button as the layout operations see it.
class FwlButtonView {
public:
    virtual ~FwlButtonView() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual FwlRect frame() const = 0;
    virtual void setFrame(const FwlRect& frame) = 0;
    // The size that fits the current title with the button's own padding (the text measure).
    virtual FwlSize sizeFittingTitle() const = 0;
    virtual void setHidden(bool hidden) = 0;
};

// How a header title is broken when it does not fit.
struct FwlParagraphStyle {
    enum class LineBreakMode {
        WordWrapping,
        CharWrapping,
        Clipping,
        TruncatingHead,
        TruncatingTail,
        TruncatingMiddle,
    };
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    bool operator==(const FwlParagraphStyle&) const = default;
};

// The attributes of a header title: the header cell's own font, and a paragraph style.
struct FwlTextAttributes {
    std::string font;
    std::optional<FwlParagraphStyle> paragraphStyle;
    bool operator==(const FwlTextAttributes&) const = default;
};

// One column of a table, as far as its header title goes.
class FwlTableColumnView {
public:
    virtual ~FwlTableColumnView() = default;
    virtual bool hasHeaderCell() const = 0;
    // The header cell's font (a description the view understands); absent without one.
    virtual std::optional<std::string> headerFont() const = 0;
    virtual void setHeaderTitle(const std::string& title, const FwlTextAttributes& attributes) = 0;
};

// Layout helpers for localised texts in buttons and table headers.
class FwlNibUtility {
public:
    // Extra width given to a button beyond the size that fits its title.
    static constexpr double kButtonTitlePadding = 20.0;

    // The frame of a button fitted to its title. `fitted` is the button's frame after it sized
    // itself to the title. The button never becomes narrower, keeps its right edge and grows
    // to the left; with a right neighbour its right edge meets the neighbour's left edge
    // (computed in single precision).
    static FwlRect fittedButtonFrame(const FwlRect& old, const FwlRect& fitted,
                                     const std::optional<FwlRect>& rightButton);

    // Fits a button to its title, hidden while it changes.
    static void sizeToFitButton(FwlButtonView& button, const FwlButtonView* rightButton);

    // The terms sheet's variant: the button stays visible, and the right neighbour is used
    // only when the localisation's button style text is exactly "NO".
    static void sizeToFitLicenseButton(FwlButtonView& button, const FwlButtonView* rightButton,
                                       const std::string& buttonStyle);

    // Sets a column's header title in the header cell's font, with the paragraph style when
    // one is given. Nothing happens without a column, a title, a header cell or its font.
    static void localizedTableColumnItem(FwlTableColumnView* column,
                                         const std::optional<std::string>& title,
                                         const std::optional<FwlParagraphStyle>& style);

private:
    static FwlRect fitToTitle(FwlButtonView& button, const FwlButtonView* rightButton);
};

} // namespace navigator
