/*
 * Builds the clipboard text for a grid: rowsAsTabText orders the visible columns as the header
 * shows them, sorts and deduplicates the requested model rows, then writes a caption line and one
 * line per row. copyRowsToClipboard gathers the selected rows, or the current row, and passes them
 * in.
 */
#include "platform/grid/gridcopy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace korvat::grid {

namespace {

// A tab or line break inside a value would start another cell or row of the spreadsheet.
QString cellText(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

} // namespace

QString rowsAsTabText(const QTableView &view, std::vector<int> rows)
{
    const QAbstractItemModel *model = view.model();
    std::vector<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!view.isColumnHidden(c))
            columns.push_back(c);
    // Sorted by visual index, so a dragged column keeps its place: logical 0,1,2 shown as 2,0,1
    // come out as 2,0,1.
    std::sort(columns.begin(), columns.end(), [&](int a, int b) {
        return view.horizontalHeader()->visualIndex(a) < view.horizontalHeader()->visualIndex(b);
    });
    // Rows come out in ascending model order, each once: {5,2,5} gives 2 then 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QString text;
    // Caption line and row lines go through the same loop, so every line has the same column
    // order.
    const auto appendLine = [&](const auto &cell) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += u'\t';
            text += cellText(cell(columns[i]));
        }
        text += u'\n';
    };
    appendLine([&](int c) { return model->headerData(c, Qt::Horizontal).toString(); });
    for (const int row : rows)
        appendLine([&](int c) { return model->index(row, c).data(Qt::DisplayRole).toString(); });
    return text;
}

bool copyRowsToClipboard(const QTableView &view)
{
    if (!view.model() || !view.selectionModel())
        return false;
    std::vector<int> rows;
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows lists only wholly selected rows; with none, the current cell's row is copied.
    if (rows.empty() && view.currentIndex().isValid())
        rows.push_back(view.currentIndex().row());
    if (rows.empty())
        return false;
    QGuiApplication::clipboard()->setText(rowsAsTabText(view, std::move(rows)));
    return true;
}

} // namespace korvat::grid
