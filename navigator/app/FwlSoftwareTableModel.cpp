/*
 * Adapts the main window controller to Qt's table model interface. Row counts, cell values and the
 * enabled state are asked from the controller on every call and not stored; only the header titles
 * and fonts live here. A tick travels from the view through setData to the controller, and changed
 * rows reach the view through a model reset. Without a controller the table has its columns but no
 * rows.
 */
#include "navigator/app/FwlSoftwareTableModel.h"

#include "navigator/workflow/FwlMainWindowController.h"

namespace navigator {

namespace {

// Must stay the position of "install" in kColumnIdentifiers, because it is used both as a column
// number and as an index into that array.
constexpr int kInstallColumn = 0;

bool validSection(int section) {
    return section >= 0 &&
           section < static_cast<int>(FwlSoftwareTableModel::kColumnIdentifiers.size());
}

} // namespace

// The identifiers serve as titles until setHeaderData replaces them. The length is passed along
// because a string_view need not end in a null character.
FwlSoftwareTableModel::FwlSoftwareTableModel(QObject* parent) : QAbstractTableModel(parent) {
    for (std::size_t i = 0; i < kColumnIdentifiers.size(); ++i) {
        titles_[i] = QString::fromUtf8(kColumnIdentifiers[i].data(),
                                       static_cast<qsizetype>(kColumnIdentifiers[i].size()));
    }
}

void FwlSoftwareTableModel::setController(FwlMainWindowController* controller) {
    // The pointer changes between the two reset calls, so views drop everything they hold from the
    // old controller and ask again.
    beginResetModel();
    controller_ = controller;
    endResetModel();
}

// An empty reset is enough, since no row data is cached here. Views also lose their selection and
// current index in a reset.
void FwlSoftwareTableModel::reload() {
    beginResetModel();
    endResetModel();
}

std::optional<int> FwlSoftwareTableModel::columnOfIdentifier(std::string_view identifier) {
    for (std::size_t i = 0; i < kColumnIdentifiers.size(); ++i) {
        if (kColumnIdentifiers[i] == identifier) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int FwlSoftwareTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    if (parent.isValid() || !controller_) {
        return 0;
    }
    const std::size_t rows = controller_->numberOfRowsInTableView();
    // Qt counts rows in int, so a larger count is cut to INT_MAX instead of turning negative in
    // the conversion.
    return rows > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(rows);
}

int FwlSoftwareTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumnIdentifiers.size());
}

QVariant FwlSoftwareTableModel::data(const QModelIndex& index, int role) const {
    if (!controller_ || !index.isValid() || !validSection(index.column()) || index.row() < 0) {
        return {};
    }
    const bool install = index.column() == kInstallColumn;
    // The install column answers only with its check state, so no text appears beside the box. The
    // other columns give the same text for display and tooltip, which lets a cut-off name be read
    // in full.
    if ((install && role != Qt::CheckStateRole) ||
        (!install && role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const FwlMainWindowController::TableCell cell = controller_->tableViewObjectValue(
        kColumnIdentifiers[static_cast<std::size_t>(index.column())],
        static_cast<std::size_t>(index.row()));
    if (!cell.value) {
        return {};
    }
    if (install) {
        return cell.value->boolValue() ? Qt::Checked : Qt::Unchecked;
    }
    return QString::fromStdString(cell.value->stringValue());
}

bool FwlSoftwareTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags here also refuses a tick made by code on a row whose box is disabled, not just
    // one made in the view.
    if (!controller_ || !index.isValid() || index.column() != kInstallColumn ||
        role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsEnabled)) {
        return false;
    }
    // A partially checked state counts as not ticked.
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    controller_->tableViewSetObjectValue(platform::Value(ticked),
                                         kColumnIdentifiers[kInstallColumn],
                                         static_cast<std::size_t>(index.row()));
    return true;
}

Qt::ItemFlags FwlSoftwareTableModel::flags(const QModelIndex& index) const {
    if (!controller_ || !index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Text cells stay enabled even where the controller disables the row's box, so such a row can
    // still be selected.
    if (index.column() != kInstallColumn) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    const FwlMainWindowController::TableCell cell = controller_->tableViewObjectValue(
        kColumnIdentifiers[kInstallColumn], static_cast<std::size_t>(index.row()));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (cell.enabled) {
        flags |= Qt::ItemIsEnabled;
    }
    return flags;
}

QVariant FwlSoftwareTableModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || !validSection(section)) {
        // Vertical headers get the base class's row numbers, counted from 1: section 0 shows 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const auto column = static_cast<std::size_t>(section);
    if (role == Qt::DisplayRole) {
        return titles_[column];
    }
    if (role == Qt::FontRole && fonts_[column]) {
        return *fonts_[column];
    }
    // A column without a font of its own answers with an invalid value, and the header view then
    // uses its own font.
    return {};
}

bool FwlSoftwareTableModel::setHeaderData(int section, Qt::Orientation orientation,
                                          const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || !validSection(section)) {
        return false;
    }
    const auto column = static_cast<std::size_t>(section);
    // EditRole is the default role of this call, so a title set without naming a role arrives
    // under it; both roles write the same title.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        titles_[column] = value.toString();
    } else if (role == Qt::FontRole) {
        fonts_[column] = value.value<QFont>();
    } else {
        return false;
    }
    // The header view repaints the section on this signal; without it the new title or font could
    // stay unseen.
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace navigator
