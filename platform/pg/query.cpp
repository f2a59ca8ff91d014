// Running the statement: opening, closing and refreshing a query.
#include "platform/pg/query.h"

#include "platform/pg/error.h"

#include <libpq-fe.h>

namespace korvat::pg {

Query::Query(QString name, Connection *connection, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_connection(connection)
{
    setObjectName(m_name);
}

Query::~Query() = default;

void Query::setUpdateTable(const QString &table, const QStringList &keyColumns)
{
    m_updateTable = table;
    m_keyColumns = keyColumns;
}

void Query::fetch()
{
    ResultHandle result;
    {
        // The lease ends with this block, before adopt checks the fields and may raise.
        Connection::Lease lease(*m_connection);
        result = runStatement(lease);
    }
    adopt(std::move(result));
}

// Keeps the result before checking, because checkFields reads it from m_result. On a failed check
// the query ends up inactive with no rows, and the error goes on to the caller. The row index,
// overlay, edit buffer and unsettled writes are all keyed by the old result's row numbers, so they
// are cleared. The cursor is left for opened() to place.
void Query::adopt(ResultHandle result)
{
    m_result = std::move(result);
    try {
        checkFields();
    } catch (...) {
        m_result.reset();
        m_state = State::Inactive;
        throw;
    }
    m_resultRows = PQntuples(m_result.get());
    m_rowIndex.reset();
    m_overlay.clear();
    m_editBuffer.clear();
    m_unsettled.clear();
    m_state = State::Browse;
}

void Query::open()
{
    // An open query is not run again; refresh() is the way to reread it.
    if (isOpen())
        return;
    fetch();
    opened();
}

void Query::opened()
{
    // The cursor goes to the first row, or to -1 when there are none. bof is always true here, and
    // eof is true only for an empty result.
    m_current = m_resultRows > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_resultRows == 0;
    // rowsReset goes out before currentRowChanged, so views rebuild their rows before they follow
    // the cursor. afterScroll runs last and may raise while the query is already open.
    emit rowsReset();
    emit stateChanged();
    emit currentRowChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

void Query::openTogether(const std::vector<Query *> &queries)
{
    std::vector<Query *> closed;
    std::vector<WireStatement> statements;
    bool onlyReads = true;
    for (Query *query : queries) {
        // Already open queries are skipped. The connection check compares every closed query with
        // the first query in the list, even when that first one is open, and it raises before
        // anything is sent.
        if (query->isOpen())
            continue;
        if (query->m_connection != queries.front()->m_connection)
            throw ProgrammingError::about(query->m_name, QStringLiteral("opened together with a query of another connection"));
        closed.push_back(query);
        statements.push_back(query->wireStatement());
        onlyReads = onlyReads && query->onlyReads();
    }
    if (closed.empty())
        return;
    std::vector<ResultHandle> results;
    {
        Connection::Lease lease(*closed.front()->m_connection);
        // The statements may be sent again only when every one of them only reads. results[i]
        // belongs to closed[i].
        results = lease.execTogether(statements, onlyReads ? Connection::Lease::Resend::IfIdle
                                                           : Connection::Lease::Resend::Never);
    }
    size_t adopted = 0;
    try {
        for (; adopted < closed.size(); ++adopted)
            closed[adopted]->adopt(std::move(results[adopted]));
    } catch (...) {
        // The query whose adopt raised has already reset itself. Those adopted before it are
        // closed again, so opened() runs, and signals go out, only once every query holds its
        // rows.
        for (size_t i = 0; i < adopted; ++i)
            closed[i]->close();
        throw;
    }
    for (Query *query : closed)
        query->opened();
}

void Query::close()
{
    if (!isOpen())
        return;
    // m_columns is cleared here, while adopt leaves it to checkFields to replace.
    m_result.reset();
    m_resultRows = 0;
    m_rowIndex.reset();
    m_overlay.clear();
    m_editBuffer.clear();
    m_unsettled.clear();
    m_columns.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    emit rowsReset();
    emit stateChanged();
}

// The fields of the key columns the query selects.
std::vector<int> Query::keyFields() const
{
    // Key columns that no declared field selects are skipped, so the list can be shorter than
    // m_keyColumns.
    std::vector<int> fields;
    for (const QString &column : m_keyColumns)
        if (const int field = fieldIndex(column); field >= 0)
            fields.push_back(field);
    return fields;
}

int Query::rowOfKey(const std::vector<std::optional<QString>> &key) const
{
    const std::vector<int> fields = keyFields();
    // The key must have exactly one value per selected key field, and there must be at least one
    // such field.
    if (fields.empty() || fields.size() != key.size())
        throw ProgrammingError::about(m_name, QStringLiteral("a key of %1 values for %2 key columns")
                                                  .arg(key.size()).arg(fields.size()));
    // A linear scan over the visible rows. It compares the posted or read values, never the edit
    // buffer. A NULL in the key matches only a NULL cell.
    for (int row = 0; row < recordCount(); ++row) {
        bool same = true;
        for (size_t i = 0; i < fields.size() && same; ++i) {
            const std::optional<QAnyStringView> cell = storedView(row, fields[i]);
            same = cell.has_value() == key[i].has_value() && (!cell || QAnyStringView::equal(*cell, *key[i]));
        }
        if (same)
            return row;
    }
    return -1;
}

// The row the cursor was on stays current where the new rows still hold its key, else the first row
// does; a query without key columns keeps the row number.
void Query::refresh()
{
    requireOpen();
    // Posting comes first so an edit is written before the rows are replaced. If post raises,
    // nothing is fetched.
    post();
    const int keep = m_current;
    std::vector<std::optional<QString>> key;
    // The key is read from the old rows, before fetch replaces them.
    if (m_current >= 0)
        for (const int field : keyFields())
            key.push_back(storedCell(m_current, field));
    fetch();
    const int count = recordCount();
    // Without key columns the row number is kept within range: with the cursor on row 5 and 3 new
    // rows, it goes to row 2. A key that is no longer found gives -1 from rowOfKey, which becomes
    // row 0.
    if (count == 0)
        m_current = -1;
    else if (key.empty())
        m_current = qBound(0, keep, count - 1);
    else
        m_current = std::max(0, rowOfKey(key));
    m_bof = m_current <= 0;
    m_eof = count == 0;
    emit rowsReset();
    emit stateChanged();
    emit currentRowChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

} // namespace korvat::pg
