#pragma once

#include "navigator/workflow/FwlAlertPresenter.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace navigator {

// Alert panels as application-modal message boxes: an information icon, a warning icon or
// none; the title as the main text and the message as the informative text; the buttons in
// order, the first one the default.
class FwlQtAlertPresenter : public FwlAlertPresenter {
public:
    explicit FwlQtAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}

    // The box for a panel, not yet shown. Its buttons, in the panel's order, are
    // buttonsOf(box); Escape presses the last one.
    static std::unique_ptr<QMessageBox> makeMessageBox(const FwlAlertPanelContent& content,
                                                       QWidget* parent = nullptr);
    static QList<QAbstractButton*> buttonsOf(const QMessageBox& box);

    int runAlertPanel(const FwlAlertPanelContent& content) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace navigator
