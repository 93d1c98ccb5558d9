/*
 * Turns an alert's content into a modal message box, runs it and reports which button ended it as
 * an index into the content's button list. The index travels as a dynamic property on each button,
 * set when the box is made and read back after exec() or by buttonsOf(), so the result does not
 * depend on how the platform arranges the buttons.
 */
#include "navigator/app/FwlQtAlertPresenter.h"

#include <QPushButton>
#include <QVariant>

namespace navigator {

namespace {

// Where each button keeps its place in the panel's order.
constexpr char kIndexProperty[] = "fwlButtonIndex";

QMessageBox::Icon iconFor(FwlAlertPanelKind kind) {
    switch (kind) {
    case FwlAlertPanelKind::Informational:
        return QMessageBox::Information;
    case FwlAlertPanelKind::Critical:
        return QMessageBox::Warning;
    case FwlAlertPanelKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

std::unique_ptr<QMessageBox>
FwlQtAlertPresenter::makeMessageBox(const FwlAlertPanelContent& content, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(iconFor(content.kind));
    box->setText(QString::fromStdString(content.title));
    box->setInformativeText(QString::fromStdString(content.message));
    // The title is shown as plain text, never as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* last = nullptr;
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        last = box->addButton(QString::fromStdString(content.buttons[i]), role);
        last->setProperty(kIndexProperty, static_cast<int>(i));
        if (i == 0) {
            box->setDefaultButton(last);
        }
    }
    // A single button is both default and escape button, so Return and Escape both give index 0.
    if (last) {
        box->setEscapeButton(last);
    }
    return box;
}

QList<QAbstractButton*> FwlQtAlertPresenter::buttonsOf(const QMessageBox& box) {
    QList<QAbstractButton*> ordered;
    for (QAbstractButton* button : box.buttons()) {
        const QVariant index = button->property(kIndexProperty);
        if (index.isValid()) {
            // The list grows to fit the index, so buttons may arrive in another order: index 1
            // first makes two entries, and index 0 then fills the empty one.
            ordered.resize(std::max<qsizetype>(ordered.size(), index.toInt() + 1));
            ordered[index.toInt()] = button;
        }
    }
    return ordered;
}

int FwlQtAlertPresenter::runAlertPanel(const FwlAlertPanelContent& content) {
    const auto box = makeMessageBox(content, parent_);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    if (!clicked) {
        return kNoButton;
    }
    const QVariant index = clicked->property(kIndexProperty);
    // A button without the property, such as the OK that QMessageBox supplies when it has none,
    // counts as no button.
    return index.isValid() ? index.toInt() : kNoButton;
}

} // namespace navigator
