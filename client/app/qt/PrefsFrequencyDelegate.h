#pragma once

#include <QStyledItemDelegate>

namespace client {

// Edits a topic's check frequency with a pop-up of the frequency table's words. The editor
// is made for the cell it is asked for and reads and writes that cell's index only, so it
// always edits the topic of the row it covers; a word is taken as soon as it is chosen.
class PrefsFrequencyDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit PrefsFrequencyDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace client
