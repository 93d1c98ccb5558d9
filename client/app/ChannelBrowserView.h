#pragma once

#include <string>

namespace client {

// The three-column browser as its delegate sees it: columns 0 (channels), 1 (topics) and
// 2 (messages), each a list of rows. The cells' texts and fonts are asked of the delegate; a Qt
// widget implements this interface, tests use a fake.
class ChannelBrowserView {
public:
    virtual ~ChannelBrowserView() = default;

    // The selected row of a column; -1 when the column has no selection.
    virtual int selectedRowInColumn(int column) const = 0;
    // The column of the selection's deepest cell; -1 when nothing is selected.
    virtual int selectedColumn() const = 0;
    // The number of rows a column shows (0 for a column that is not shown).
    virtual int numberOfRowsShownInColumn(int column) const = 0;
    // Selects the cell at row of a column, without loading further columns or sending the
    // action.
    virtual void selectCell(int row, int column) = 0;
    virtual void setTitle(const std::string& title, int column) = 0;
    // The selected cell of the deepest column is drawn again (its text and font asked anew).
    virtual void setSelectedCellNeedsDisplay() = 0;
};

} // namespace client
