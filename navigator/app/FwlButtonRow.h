#pragma once

#include "navigator/workflow/FwlNibUtility.h"

#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

namespace navigator {

class FwlButtonRow;

// A push button of a button row as the fitting operations see it. Its frame is in the row's
// design coordinates; the title is measured with the button's font metrics.
class FwlQtButton : public FwlButtonView {
public:
    FwlQtButton(FwlButtonRow& row, QPushButton& button, const FwlRect& frame);

    QPushButton& button() { return button_; }

    void setTitle(const std::string& title) override;
    FwlRect frame() const override { return frame_; }
    void setFrame(const FwlRect& frame) override;
    FwlSize sizeFittingTitle() const override;
    void setHidden(bool hidden) override;

private:
    FwlButtonRow& row_;
    QPushButton& button_;
    FwlRect frame_;
};

// A row of buttons placed by their frames, designed at a fixed width and kept against the
// row's right edge when it is wider, the way a dialog's buttons stay at its right.
class FwlButtonRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 12;

    explicit FwlButtonRow(int designWidth, QWidget* parent = nullptr);

    // A new button whose right edge sits `rightInset` from the row's right edge, with the
    // standard height; frames given later replace this one.
    FwlQtButton& addButton(const QString& title, double width, double rightInset);

    int designWidth() const { return designWidth_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Puts a button where its frame says, shifted by the row's extra width.
    void place(FwlQtButton& button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int designWidth_;
    int buttonHeight_ = 0;
    std::vector<std::unique_ptr<FwlQtButton>> buttons_;
};

} // namespace navigator
