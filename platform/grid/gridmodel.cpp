/*
 * Shows one query's rows as a Qt table over the columns a window declares. Model rows map to query
 * rows through an optional index that the filters and the sort build. setQuery and setColumns
 * resolve each column to a field index. rebuildRows then applies the filter conditions, and
 * sortRowsShown orders the rows shown and builds the reverse map that modelRow reads. The query's
 * reset, row-changed and two-step removal signals keep that index and the views in step; the two
 * removal handlers share m_removing. Edits pass through setData to the query's current row, and
 * any failure is turned into text and emitted as errorOccurred.
 */
#include "platform/grid/gridmodel.h"

#include "platform/error/refusal.h"
#include "platform/grid/gridsort.h"
#include "platform/pg/error.h"

#include <algorithm>
#include <numeric>

namespace korvat::grid {

namespace {

bool isNumeric(pg::FieldKind kind)
{
    return kind == pg::FieldKind::Integer || kind == pg::FieldKind::Float;
}

} // namespace

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

void GridModel::setQuery(pg::Query *query)
{
    if (m_query == query)
        return;
    beginResetModel();
    // Drops every connection from the old query to this model, so its later signals cannot reach
    // an index built for the new query.
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    if (m_query) {
        connect(m_query, &pg::Query::rowsReset, this, &GridModel::queryReset);
        connect(m_query, &pg::Query::rowChanged, this, &GridModel::queryRowChanged);
        connect(m_query, &pg::Query::rowAboutToBeRemoved, this, &GridModel::queryRowAboutToBeRemoved);
        connect(m_query, &pg::Query::rowRemoved, this, &GridModel::queryRowRemoved);
    }
    resolveFields();
    // Each new query starts from a fresh display format, so no formatting carries over from the
    // previous query.
    m_format = DisplayFormat();
    rebuildRows();
    endResetModel();
}

void GridModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    // Filters are kept one per column, and the sort is dropped, because the old column numbers no
    // longer mean the same columns.
    m_filters.assign(m_columns.size(), FilterCondition());
    m_sortColumn = -1;
    try {
        resolveFields();
    } catch (...) {
        m_columns.clear();
        m_fieldIndexes.clear();
        m_filters.clear();
        rebuildRows();
        endResetModel();
        throw;
    }
    rebuildRows();
    endResetModel();
}

void GridModel::resolveFields()
{
    m_fieldIndexes.clear();
    for (const GridColumn &column : m_columns) {
        // Without a query every column gets -1, which rebuildRows' filter loop stops at, so no
        // cell is read.
        const int index = m_query ? m_query->fieldIndex(column.field) : -1;
        if (m_query && index < 0)
            throw pg::Error::about(m_query->name(), QString::fromLatin1(pg::texts::fieldNotFound).arg(column.field));
        m_fieldIndexes.push_back(index);
    }
}

int GridModel::columnOf(const QString &field) const
{
    // Field names match without regard to letter case, and the first matching column wins.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const pg::FieldDef &GridModel::fieldDef(int column) const { return m_query->fieldDef(fieldIndex(column)); }

QString GridModel::caption(int column) const
{
    const GridColumn &c = m_columns.at(size_t(column));
    return c.caption.isEmpty() ? c.field : c.caption;
}

bool GridModel::isEditable(int column) const
{
    // A cell is editable only when the query allows edits, the grid column is not read-only, and
    // the field itself is not read-only.
    return m_query && m_query->isEditable() && !m_columns.at(size_t(column)).readOnly
           && !fieldDef(column).readOnly;
}

int GridModel::queryRowCount() const { return m_query && m_query->isOpen() ? m_query->recordCount() : 0; }

int GridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // While an index exists its length is the row count; otherwise every query row counted at the
    // last rebuild is shown.
    return m_rows ? int(m_rows->size()) : m_count;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_query ? 0 : int(m_columns.size());
}

// Without an index, model rows and query rows are the same numbers.
int GridModel::queryRow(int row) const { return m_rows ? m_rows->at(size_t(row)) : row; }

int GridModel::modelRow(int queryRow) const
{
    if (queryRow < 0)
        return -1;
    if (!m_rows)
        return queryRow < m_count ? queryRow : -1;
    // Sorted, the reverse map answers directly. Unsorted, the index is in ascending query order,
    // so a binary search finds the row: with {2, 5, 9}, query row 5 gives model row 1, and 6 lands
    // on 9 and gives -1.
    if (m_sortColumn >= 0)
        return size_t(queryRow) < m_modelRows.size() ? m_modelRows[size_t(queryRow)] : -1;
    const auto it = std::lower_bound(m_rows->begin(), m_rows->end(), queryRow);
    return it != m_rows->end() && *it == queryRow ? int(it - m_rows->begin()) : -1;
}

QString GridModel::displayText(int row, int column) const
{
    const int field = fieldIndex(column);
    return m_format.text(m_query->fieldDef(field).kind, m_query->cell(queryRow(row), field));
}

QString GridModel::errorText(std::exception_ptr error) const
{
    try {
        // Rethrows only to inspect the type. Any other exception, or a korvat::Error without both
        // a server report and a row change, falls through to clerkText.
        std::rethrow_exception(error);
    } catch (const korvat::Error &e) {
        if (e.serverReport() && e.rowChange() && m_query) {
            const korvat::Error::RowChange &change = *e.rowChange();
            RefusalPlace place;
            place.change = change.deletion ? RefusalPlace::Change::Delete : RefusalPlace::Change::Write;
            place.table = change.table;
            if (!change.field.isEmpty()) {
                const int column = columnOf(change.field);
                // The refused field is named by its grid caption when a column shows it, else by
                // its raw field name.
                place.column = column >= 0 ? caption(column) : change.field;
            }
            place.row = rowKeyText(change.row);
            return refusalText(*e.serverReport(), place);
        }
    } catch (...) {
    }
    return clerkText(error);
}

// The key of a query row as the grid shows its values, joined by spaces; "" for a row it has not.
QString GridModel::rowKeyText(int queryRow) const
{
    if (queryRow < 0 || queryRow >= queryRowCount())
        return {};
    QStringList values;
    // Key columns the query does not have are skipped rather than shown as empty values.
    for (const QString &key : m_query->keyColumns()) {
        const int field = m_query->fieldIndex(key);
        if (field >= 0)
            values << m_format.text(m_query->fieldDef(field).kind, m_query->cell(queryRow, field));
    }
    return values.join(QLatin1Char(' '));
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A view may ask between the query changing its rows and the signal that tells the model.
    if (queryRow(index.row()) >= queryRowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_query->value(queryRow(index.row()), fieldIndex(index.column()));
    case Qt::TextAlignmentRole:
        // Integer and Float fields align right, every other kind aligns left, and all cells are
        // vertically centred.
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (isNumeric(fieldDef(index.column()).kind) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < columnCount())
        return caption(section);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isEditable(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = queryRow(index.row());
    try {
        // The view keeps the query on its current row; this covers a caller that does not.
        if (m_query->currentRow() != row)
            m_query->moveTo(row);
        // If the query did not reach the row, the edit is dropped without an error message.
        if (m_query->currentRow() != row)
            return false;
        m_query->setFieldValue(fieldIndex(index.column()), value);
    } catch (...) {
        // Errors from moving or writing become the clerk's text; no dataChanged is emitted for a
        // failed write.
        emit errorOccurred(errorText(std::current_exception()));
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void GridModel::queryReset()
{
    beginResetModel();
    // A reload resets formatting but keeps the filters and the sort column, so the new rows are
    // filtered and sorted again.
    m_format = DisplayFormat();
    rebuildRows();
    endResetModel();
}

void GridModel::queryRowChanged(int queryRow)
{
    const int row = modelRow(queryRow);
    // A hidden row emits nothing; a shown row is repainted across all its columns.
    if (row >= 0 && !m_columns.empty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void GridModel::queryRowAboutToBeRemoved(int queryRow)
{
    m_removing = modelRow(queryRow);
    if (m_removing >= 0)
        beginRemoveRows({}, m_removing, m_removing);
    else
        m_removing = HiddenRemoval;
}

void GridModel::queryRowRemoved(int queryRow)
{
    const bool announced = m_removing != NoRemoval;
    // If no announcement came (NoRemoval), the row's place is looked up now, before the index
    // changes.
    const int row = announced ? m_removing : modelRow(queryRow);
    m_removing = NoRemoval;
    if (!announced && row >= 0)
        beginRemoveRows({}, row, row);
    if (m_rows) {
        if (row >= 0)
            m_rows->erase(m_rows->begin() + row);
        // Rows after the deleted one move up in the query's numbering.
        if (m_sortColumn >= 0) {
            for (int &r : *m_rows)
                if (r > queryRow)
                    --r;
            // Rebuilt at the query's new, smaller row count, so the map's size matches the query
            // again.
            mapModelRows();
        } else {
            // After the erase, every remaining entry at or above queryRow moves down by one. With
            // {2, 5, 9} and query row 5 removed: the erase leaves {2, 9}, upper_bound(4) finds 9,
            // and the result is {2, 8}.
            for (auto it = std::upper_bound(m_rows->begin(), m_rows->end(), queryRow - 1); it != m_rows->end(); ++it)
                --*it;
        }
    } else if (row >= 0) {
        --m_count;
    }
    if (row >= 0)
        endRemoveRows();
}

void GridModel::setFilterText(int column, const QString &text)
{
    FilterCondition &condition = m_filters.at(size_t(column));
    if (condition.text() == text)
        return;
    FilterCondition next(text);
    // The shown rows are only narrowed when there was a previous condition, an index exists and
    // the new condition can only drop rows; any other change filters from scratch.
    const bool narrowing = !condition.isEmpty() && m_rows && next.narrows(condition);
    condition = std::move(next);
    beginResetModel();
    if (narrowing)
        narrowRows(column);
    else
        rebuildRows();
    endResetModel();
}

bool GridModel::cellMatches(int queryRow, int column, const FilterCondition &condition) const
{
    const int field = m_fieldIndexes[size_t(column)];
    // Reuses m_scratch across calls, which is why that field is mutable.
    return condition.matches(m_query->fieldDef(field).kind, m_query->cellView(queryRow, field), m_format, m_scratch);
}

void GridModel::rebuildRows()
{
    m_count = queryRowCount();
    struct Active {
        int field;
        pg::FieldKind kind;
        const FilterCondition *condition;
    };
    std::vector<Active> active;
    // The loop stops at the first column without a resolved field, which without a query is the
    // first column.
    for (size_t c = 0; c < m_filters.size() && m_fieldIndexes[c] >= 0; ++c)
        if (!m_filters[c].isEmpty())
            active.push_back({m_fieldIndexes[c], m_query->fieldDef(m_fieldIndexes[c]).kind, &m_filters[c]});
    if (active.empty()) {
        // With no active condition the index is dropped, unless a sort needs one and rebuilds it.
        m_rows.reset();
        sortRowsShown();
        return;
    }
    std::vector<int> rows;
    rows.reserve(size_t(m_count));
    for (int r = 0; r < m_count; ++r) {
        const bool shown = std::all_of(active.begin(), active.end(), [&](const Active &a) {
            return a.condition->matches(a.kind, m_query->cellView(r, a.field), m_format, m_scratch);
        });
        if (shown)
            rows.push_back(r);
    }
    // Gives back the capacity reserved for all m_count rows when the filter hides many of them.
    rows.shrink_to_fit();
    m_rows = std::move(rows);
    sortRowsShown();
}

// A longer condition on the same column can only drop rows: test the rows still shown.
void GridModel::narrowRows(int column)
{
    const FilterCondition &condition = m_filters[size_t(column)];
    std::vector<int> &rows = *m_rows;
    // remove_if keeps the survivors' order, so a sorted order stays sorted, but their positions
    // shift, so the map is redone.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int r) { return !cellMatches(r, column, condition); }),
               rows.end());
    if (m_sortColumn >= 0)
        mapModelRows();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column >= columnCount())
        column = -1;
    beginResetModel();
    // Any negative column, and a column past the last one, both mean no sort. The rows are rebuilt
    // from the query's order before sorting.
    m_sortColumn = std::max(-1, column);
    m_sortOrder = order;
    rebuildRows();
    endResetModel();
}

// Unsorted, the rows shown cost nothing beyond the filter's index; sorted, every row shown is in
// m_rows, and m_modelRows finds a query row's place without a search.
void GridModel::sortRowsShown()
{
    m_modelRows.clear();
    if (m_sortColumn < 0 || !m_query)
        return;
    if (!m_rows) {
        // Unfiltered, an index of every query row, 0 up to m_count - 1, is made so the sort has
        // something to reorder.
        std::vector<int> all(static_cast<size_t>(m_count));
        std::iota(all.begin(), all.end(), 0);
        m_rows = std::move(all);
    }
    sortRows(*m_rows, *m_query, m_fieldIndexes[size_t(m_sortColumn)], m_sortOrder, m_format);
    mapModelRows();
}

void GridModel::mapModelRows()
{
    // Hidden query rows stay -1. With m_rows {9, 2, 5}, entries 9, 2 and 5 become 0, 1 and 2.
    m_modelRows.assign(size_t(queryRowCount()), -1);
    for (size_t i = 0; i < m_rows->size(); ++i)
        m_modelRows[size_t((*m_rows)[i])] = int(i);
}

} // namespace korvat::grid
