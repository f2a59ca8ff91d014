// What Ctrl+C puts on the clipboard from a grid: rows as tab-separated text that a spreadsheet
// pastes into cells, the column captions as the first line and each cell as the grid shows it.
#pragma once

#include <QString>
#include <vector>

class QTableView;

namespace korvat::grid {

// The given model rows of the view, in the order the view shows them, with its visible columns.
QString rowsAsTabText(const QTableView &view, std::vector<int> rows);

// The selected rows of the view, or its current row where none is selected, onto the clipboard.
// False when there is no row to copy.
bool copyRowsToClipboard(const QTableView &view);

} // namespace korvat::grid
