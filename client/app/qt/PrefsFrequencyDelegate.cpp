/*
 * Offers a topic's check frequencies as a pop-up list inside a table cell. The view asks for an
 * editor, fills it from the cell's edit value and places it over the cell. Choosing a word commits
 * the editor, which brings the view back to write that word into the model.
 */
#include "client/app/qt/PrefsFrequencyDelegate.h"

#include "client/document/PrefsController.h"

#include <QComboBox>

namespace client {

PrefsFrequencyDelegate::PrefsFrequencyDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* PrefsFrequencyDelegate::createEditor(QWidget* parent,
                                              const QStyleOptionViewItem& /*option*/,
                                              const QModelIndex& /*index*/) const {
    auto* popup = new QComboBox(parent);
    popup->setObjectName(QStringLiteral("frequencyPopup"));
    for (const std::string& word : PrefsController::scheduleArray()) {
        popup->addItem(QString::fromStdString(word));
    }
    // The choice goes to the model at once, not when the editor closes.
    connect(popup, &QComboBox::activated, this,
            [this, popup] { emit const_cast<PrefsFrequencyDelegate*>(this)->commitData(popup); });
    return popup;
}

void PrefsFrequencyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* popup = qobject_cast<QComboBox*>(editor);
    if (popup == nullptr) {
        return;
    }
    // Filling the editor must not look like a change made by the user. A word missing from the
    // list makes findText give -1, which clears the selection.
    const QSignalBlocker block(popup);
    // A frequency that is not in the table shows nothing selected.
    popup->setCurrentIndex(popup->findText(index.data(Qt::EditRole).toString()));
}

void PrefsFrequencyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
    // With index -1 nothing is written, so a frequency outside the table survives opening and
    // closing the editor.
    if (auto* popup = qobject_cast<QComboBox*>(editor); popup && popup->currentIndex() >= 0) {
        model->setData(index, popup->currentText(), Qt::EditRole);
    }
}

void PrefsFrequencyDelegate::updateEditorGeometry(QWidget* editor,
                                                  const QStyleOptionViewItem& option,
                                                  const QModelIndex& /*index*/) const {
    editor->setGeometry(option.rect);
}

} // namespace client
