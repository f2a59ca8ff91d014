// Writing rows back: the edit buffer, one UPDATE of the changed columns or one DELETE, found by the
// row's key and guarded against another user's change, and the read-back of what the server stored.
#include "platform/pg/query.h"

#include "platform/pg/error.h"

#include <libpq-fe.h>

namespace korvat::pg {
namespace {

QByteArray quoteIdent(const QString &identifier)
{
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

// A cell of a result as text; std::nullopt for NULL.
std::optional<QString> textAt(const pg_result *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return std::nullopt;
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

WireParam wireCell(const std::optional<QString> &cell)
{
    WireParam p;
    if (cell)
        p.text = cell->toUtf8();
    return p;
}

} // namespace

void Query::edit()
{
    requireRow();
    if (m_state == State::Edit)
        return;
    if (!isEditable())
        throw Error::about(m_name, QLatin1String(texts::notEditable));
    m_state = State::Edit;
    m_editBuffer.clear();
    emit stateChanged();
}

void Query::setFieldValue(int fieldIndex, const QVariant &value)
{
    requireRow();
    const FieldDef &def = m_fields.at(size_t(fieldIndex));
    if (def.readOnly)
        throw Error::about(m_name, QString::fromLatin1(texts::readOnlyField).arg(def.name));
    edit();
    std::optional<QString> text;
    if (value.isValid() && !value.isNull())
        text = convert::toText(def.kind, value);
    m_editBuffer[fieldIndex] = text;
    emit rowChanged(m_current);
}

bool Query::isModified() const
{
    if (m_state != State::Edit)
        return false;
    for (const auto &[field, value] : m_editBuffer)
        if (value != storedCell(m_current, field))
            return true;
    return false;
}

void Query::post()
{
    if (m_state != State::Edit)
        return;
    if (beforePost)
        beforePost(*this);
    std::map<int, std::optional<QString>> changes;
    for (const auto &[field, value] : m_editBuffer)
        if (value != storedCell(m_current, field))
            changes[field] = value;
    if (!changes.empty())
        writeRow(changes);
    m_editBuffer.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged();
}

// One UPDATE of the changed columns, found by the row's key and by the values the clerk started from,
// so that a row another user changed or deleted meanwhile is not overwritten. Exactly one row must
// change, or nothing is committed. The row then shows the written columns as the server stored them,
// which is what the next post of the row compares with: a numeric(5,2) column keeps 4.76 of a typed
// 4.755, a trigger may rewrite a value.
void Query::writeRow(const std::map<int, std::optional<QString>> &changes)
{
    QByteArray sql = "UPDATE " + quoteIdent(m_updateTable) + " SET ";
    std::vector<WireParam> wire;
    bool firstItem = true;
    for (const auto &[field, value] : changes) {
        wire.push_back(wireCell(value));
        sql += (firstItem ? "" : ", ") + quoteIdent(m_fields[size_t(field)].column) + " = $"
               + QByteArray::number(wire.size());
        firstItem = false;
    }
    appendKeyCondition(sql, wire);
    for (const auto &[field, value] : changes) {
        wire.push_back(wireCell(storedCell(m_current, field)));
        sql += " AND " + quoteIdent(m_fields[size_t(field)].column) + " IS NOT DISTINCT FROM $"
               + QByteArray::number(wire.size());
    }
    firstItem = true;
    for (const auto &[field, value] : changes) {
        sql += (firstItem ? " RETURNING " : ", ") + quoteIdent(m_fields[size_t(field)].column);
        firstItem = false;
    }
    const ResultHandle result = changeOneRow(sql, wire);
    auto &overlay = m_overlay[resultRow(m_current)];
    int column = 0;
    for (const auto &change : changes)
        overlay[change.first] = textAt(result.get(), 0, column++);
}

// " WHERE key = $n AND ..." with the current row's key as it was read or last posted.
void Query::appendKeyCondition(QByteArray &sql, std::vector<WireParam> &wire) const
{
    sql += " WHERE ";
    const char *joiner = "";
    for (const QString &key : m_keyColumns) {
        const int f = fieldIndex(key);
        if (f < 0)
            throw Error::about(m_name, QString::fromLatin1(texts::fieldNotFound).arg(key));
        wire.push_back(wireCell(storedCell(m_current, f)));
        sql += joiner + quoteIdent(key) + " = $" + QByteArray::number(wire.size());
        joiner = " AND ";
    }
}

// Runs one UPDATE or DELETE in a transaction of its own, committed only when it changed exactly one
// row; anything else is rolled back and reported as a row another user changed or deleted.
ResultHandle Query::changeOneRow(const QByteArray &sql, const std::vector<WireParam> &wire)
{
    Connection::Lease lease(*m_connection);
    lease.exec("BEGIN");
    try {
        ResultHandle result = lease.exec(sql, wire);
        if (Connection::Lease::affectedRows(result) != 1)
            throw Error(QString::fromLatin1(texts::rowChangedByOther), {}, m_name);
        lease.exec("COMMIT");
        return result;
    } catch (...) {
        if (m_connection->isConnected()) {
            try {
                lease.exec("ROLLBACK");
            } catch (const Error &) {
                m_connection->close();
            }
        }
        throw;
    }
}

void Query::cancel()
{
    if (m_state != State::Edit)
        return;
    m_editBuffer.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged();
}

void Query::deleteRecord()
{
    requireRow();
    if (!isEditable())
        throw Error::about(m_name, QLatin1String(texts::notEditable));
    cancel();
    QByteArray sql = "DELETE FROM " + quoteIdent(m_updateTable);
    std::vector<WireParam> wire;
    appendKeyCondition(sql, wire);
    changeOneRow(sql, wire);
    const int removed = m_current;
    emit rowAboutToBeRemoved(removed);
    if (!m_rowIndex) {
        m_rowIndex.emplace(size_t(m_resultRows));
        for (int i = 0; i < m_resultRows; ++i)
            (*m_rowIndex)[size_t(i)] = i;
    }
    m_overlay.erase(resultRow(removed));
    m_rowIndex->erase(m_rowIndex->begin() + removed);
    const int count = recordCount();
    m_current = count == 0 ? -1 : qMin(removed, count - 1);
    m_eof = count == 0;
    emit rowRemoved(removed);
    emit currentRowChanged(m_current);
    if (afterScroll)
        afterScroll(*this);
}

} // namespace korvat::pg
