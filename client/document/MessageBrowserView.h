#pragma once

#include <string>

namespace client {

// The message window's three-column browser as the document drives it: 0 channels, 1 topics,
// 2 messages (the rows come from the browser's delegate).
class MessageBrowserView {
public:
    virtual ~MessageBrowserView() = default;

    // Reloads columns 0, 1 and 2 from the delegate. Column 0 keeps its selected row while
    // that row still exists; column 1 then shows that row's children with no selection, and
    // column 2 is empty until a row of column 1 is selected.
    virtual void reloadBrowserColumns() = 0;
    // Rows shown in a column (0 for a column that is not shown).
    virtual int browserRowCount(int column) const = 0;
    // The column of the selection's deepest cell; -1 when nothing is selected.
    virtual int browserSelectedColumn() const = 0;
    // The selected row of a column; -1 when the column has no selection.
    virtual int browserSelectedRow(int column) const = 0;
    // The text of the selected cell of a column; empty without one.
    virtual std::string browserSelectedCellText(int column) const = 0;
    // Selects a row of a column; the next column then shows that row's children with no
    // selection, and the columns after it are taken away. Sends no action. A row out of range
    // clears the column's selection.
    virtual void browserSelectRow(int row, int column) = 0;
    // Sends the browser's action: the delegate's handleBrowserClick.
    virtual void sendBrowserAction() = 0;
    // Redraws the selected cell (it is no longer drawn as unread).
    virtual void markSelectedCellReloaded() = 0;
};

} // namespace client
