/*
 * Writes a column's title and font through the table's model, and the elide mode through its
 * horizontal header. Fonts travel in QFont's text form, so what headerFont answers can be handed
 * back in the attributes of setHeaderTitle. Both check hasHeaderCell first and change nothing
 * without a cell.
 */
#include "navigator/app/FwlQtTableColumnHeader.h"

#include <QFont>
#include <QHeaderView>

namespace navigator {

namespace {

Qt::TextElideMode elideModeFor(FwlParagraphStyle::LineBreakMode mode) {
    using Mode = FwlParagraphStyle::LineBreakMode;
    switch (mode) {
    case Mode::TruncatingHead:
        return Qt::ElideLeft;
    case Mode::TruncatingMiddle:
        return Qt::ElideMiddle;
    case Mode::TruncatingTail:
        return Qt::ElideRight;
    case Mode::WordWrapping:
    case Mode::CharWrapping:
    case Mode::Clipping:
        break;
    }
    return Qt::ElideNone;
}

} // namespace

bool FwlQtTableColumnHeader::hasHeaderCell() const {
    // The QPointer turns null once the table is destroyed, so it is tested before anything is
    // reached through it.
    return table_ && table_->model() && table_->horizontalHeader() && column_ >= 0 &&
           column_ < table_->model()->columnCount();
}

std::optional<std::string> FwlQtTableColumnHeader::headerFont() const {
    if (!hasHeaderCell()) {
        return std::nullopt;
    }
    return table_->horizontalHeader()->font().toString().toStdString();
}

void FwlQtTableColumnHeader::setHeaderTitle(const std::string& title,
                                            const FwlTextAttributes& attributes) {
    if (!hasHeaderCell()) {
        return;
    }
    QAbstractItemModel* model = table_->model();
    model->setHeaderData(column_, Qt::Horizontal, QString::fromStdString(title));
    QFont font;
    // Text that QFont cannot parse leaves the column's earlier font in place.
    if (font.fromString(QString::fromStdString(attributes.font))) {
        model->setHeaderData(column_, Qt::Horizontal, font, Qt::FontRole);
    }
    if (attributes.paragraphStyle) {
        // The mode belongs to the whole header view, so the last styled title decides it for every
        // column.
        table_->horizontalHeader()->setTextElideMode(
            elideModeFor(attributes.paragraphStyle->lineBreakMode));
    }
}

} // namespace navigator
