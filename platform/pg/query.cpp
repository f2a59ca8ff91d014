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
        Connection::Lease lease(*m_connection);
        result = runStatement(lease);
    }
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
    if (isOpen())
        return;
    fetch();
    m_current = m_resultRows > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_resultRows == 0;
    emit rowsReset();
    emit stateChanged();
    emit currentRowChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

void Query::close()
{
    if (!isOpen())
        return;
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

void Query::refresh()
{
    requireOpen();
    post();
    const int keep = m_current;
    fetch();
    const int count = recordCount();
    m_current = count == 0 ? -1 : qBound(0, keep, count - 1);
    m_bof = m_current <= 0;
    m_eof = count == 0;
    emit rowsReset();
    emit stateChanged();
    emit currentRowChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

} // namespace korvat::pg
