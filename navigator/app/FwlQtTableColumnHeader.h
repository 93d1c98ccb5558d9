#pragma once

#include "navigator/workflow/FwlNibUtility.h"

#include <QPointer>
#include <QTableView>

namespace navigator {

// One column header of a table view: the title goes into the model's header data, in the
// header's font; a truncating paragraph style elides the header titles accordingly.
class FwlQtTableColumnHeader : public FwlTableColumnView {
public:
    FwlQtTableColumnHeader(QTableView& table, int column) : table_(&table), column_(column) {}

    bool hasHeaderCell() const override;
    std::optional<std::string> headerFont() const override;
    void setHeaderTitle(const std::string& title, const FwlTextAttributes& attributes) override;

private:
    QPointer<QTableView> table_;
    int column_;
};

} // namespace navigator
