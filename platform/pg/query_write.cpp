// Writing rows back: the edit buffer, one UPDATE of the changed columns or one DELETE, found by the
// row's key and guarded against another user's change, and the read-back of what the server stored.
#include "platform/pg/query.h"

#include "platform/pg/error.h"
#include "platform/pg/wait.h"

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
    if (!changes.empty() && m_unsettledWrite && settleEarlierWrite(changes))
        changes.clear();
    if (!changes.empty())
        writeRow(changes);
    leaveEditing();
}

void Query::leaveEditing()
{
    m_unsettledWrite = false;
    m_editBuffer.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged();
}

// What the row holds on the server, read back after a write whose reply never came.
struct Query::ReadBack {
    bool found = false;
    bool asBefore = false;     // every changed column still holds the value the clerk started from
    bool asWritten = false;    // every changed column holds the value written
    std::vector<std::optional<QString>> values;
};

namespace {

bool lostOrCancelled(const Error &error)
{
    return error.sqlState() == QLatin1String(sqlstate::connectionLost)
           || error.sqlState() == QLatin1String(sqlstate::cancelled);
}

QString whatHappened(const Error &error)
{
    return QLatin1String(error.sqlState() == QLatin1String(sqlstate::cancelled) ? texts::waitCancelled
                                                                                 : texts::connectionBroke);
}

} // namespace

// One UPDATE of the changed columns, found by the row's key and by the values the clerk started from,
// so that a row another user changed or deleted meanwhile is not overwritten. Exactly one row must
// change, or nothing is stored. The row then shows the written columns as the server stored them,
// which is what the next post of the row compares with: a numeric(5,2) column keeps 4.76 of a typed
// 4.755, a trigger may rewrite a value.
//
// Where the reply never comes (the connection broke, or the clerk cancelled the wait), the write is
// not sent again: the row is read back on a new connection and the clerk is told what it holds.
void Query::writeRow(const std::map<int, std::optional<QString>> &changes)
{
    QByteArray sql = "UPDATE " + quoteIdent(m_updateTable) + " SET ";
    std::vector<WireParam> wire;
    // The field each parameter carries, so that a refused parameter names its column.
    std::vector<int> carried;
    bool firstItem = true;
    for (const auto &[field, value] : changes) {
        wire.push_back(wireCell(value));
        carried.push_back(field);
        sql += (firstItem ? "" : ", ") + quoteIdent(m_fields[size_t(field)].column) + " = $"
               + QByteArray::number(wire.size());
        firstItem = false;
    }
    appendKeyCondition(sql, wire);
    for (const QString &key : m_keyColumns)
        carried.push_back(fieldIndex(key));
    for (const auto &[field, value] : changes) {
        wire.push_back(wireCell(storedCell(m_current, field)));
        carried.push_back(field);
        sql += " AND " + quoteIdent(m_fields[size_t(field)].column) + " IS NOT DISTINCT FROM $"
               + QByteArray::number(wire.size());
    }
    firstItem = true;
    for (const auto &[field, value] : changes) {
        sql += (firstItem ? " RETURNING " : ", ") + quoteIdent(m_fields[size_t(field)].column);
        firstItem = false;
    }
    ResultHandle result;
    bool sent = false;
    try {
        result = changeOneRow(sql, wire, sent);
    } catch (Error &error) {
        if (sent && lostOrCancelled(error)) {
            settleAfterLostReply(changes, error);
            return;
        }
        error.setRowChange({false, m_current, refusedColumn(error, changes, carried), m_updateTable});
        throw;
    }
    auto &overlay = m_overlay[resultRow(m_current)];
    int column = 0;
    for (const auto &change : changes)
        overlay[change.first] = textAt(result.get(), 0, column++);
}

// Reads the changed columns of the current row back, and compares them in the server's own terms
// with the values the clerk started from and with the values written.
Query::ReadBack Query::readBack(const std::map<int, std::optional<QString>> &changes)
{
    QByteArray sql = "SELECT ";
    std::vector<WireParam> wire;
    QByteArray asBefore = "true";
    QByteArray asWritten = "true";
    for (const auto &[field, value] : changes) {
        const QByteArray column = quoteIdent(m_fields[size_t(field)].column);
        sql += column + ", ";
        wire.push_back(wireCell(storedCell(m_current, field)));
        asBefore += " AND " + column + " IS NOT DISTINCT FROM $" + QByteArray::number(wire.size());
        wire.push_back(wireCell(value));
        asWritten += " AND " + column + " IS NOT DISTINCT FROM $" + QByteArray::number(wire.size());
    }
    sql += asBefore + ", " + asWritten + " FROM " + quoteIdent(m_updateTable);
    appendKeyCondition(sql, wire, &changes);
    // The statement whose reply was lost may still be running on the server: the row lock makes the
    // read wait for its end, committed or not, instead of reading the row as it was before it.
    sql += " FOR SHARE";

    Connection::Lease lease(*m_connection);
    const ResultHandle result = lease.exec(sql, wire, Connection::Lease::Resend::IfIdle);
    ReadBack row;
    if (PQntuples(result.get()) != 1)
        return row;
    const int columns = int(changes.size());
    row.found = true;
    for (int c = 0; c < columns; ++c)
        row.values.push_back(textAt(result.get(), 0, c));
    row.asBefore = *PQgetvalue(result.get(), 0, columns) == 't';
    row.asWritten = *PQgetvalue(result.get(), 0, columns + 1) == 't';
    return row;
}

// The row read back after a write or delete whose reply never came. After a cancel the clerk is not
// kept waiting again: the row is read only if the server answers within a second.
Query::ReadBack Query::readBackAfter(const Error &cause, const std::map<int, std::optional<QString>> &changes)
{
    WaitLimit quick(cause.sqlState() == QLatin1String(sqlstate::cancelled) ? 1000 : -1);
    return readBack(changes);
}

// The row shows the changed columns as the server holds them.
void Query::adoptServerValues(const std::map<int, std::optional<QString>> &changes, const ReadBack &row)
{
    auto &overlay = m_overlay[resultRow(m_current)];
    size_t column = 0;
    for (const auto &change : changes)
        overlay[change.first] = row.values[column++];
}

// The clerk's write went out and no reply came back. The row says whether it was stored: as written,
// the row shows what the server holds and leaves editing; as before, nothing was stored and it stays
// in editing with the clerk's values. Either way the clerk is told. A row that cannot be read back
// now is checked again before its next write, so that the write is not made twice.
void Query::settleAfterLostReply(const std::map<int, std::optional<QString>> &changes, const Error &cause)
{
    const QString reason = whatHappened(cause);
    ReadBack row;
    try {
        row = readBackAfter(cause, changes);
    } catch (const Error &) {
        m_unsettledWrite = true;
        throw Error(reason + QLatin1String(texts::outcomeUnknown), cause.sqlState(), m_name);
    }
    if (!row.found)
        throw Error(reason + QLatin1String("; ") + QLatin1String(texts::rowChangedByOther), cause.sqlState(), m_name);
    if (row.asWritten) {
        adoptServerValues(changes, row);
        leaveEditing();
        throw Error(reason + QLatin1String(texts::outcomeWritten), cause.sqlState(), m_name);
    }
    if (row.asBefore)
        throw Error(reason + QLatin1String(texts::outcomeNotWritten), cause.sqlState(), m_name);
    throw Error(reason + QLatin1String(texts::outcomeOtherValues), cause.sqlState(), m_name);
}

// Before the next write of a row whose earlier write was left unsettled: if the server holds what the
// clerk now posts, that write was stored, and the row takes the server's values without another one.
bool Query::settleEarlierWrite(const std::map<int, std::optional<QString>> &changes)
{
    const ReadBack row = readBack(changes);
    if (!row.found || !row.asWritten)
        return false;
    adoptServerValues(changes, row);
    return true;
}

// " WHERE key = $n AND ..." with the current row's key as it was read or last posted; with changes,
// the key the row has once they are stored.
void Query::appendKeyCondition(QByteArray &sql, std::vector<WireParam> &wire,
                               const std::map<int, std::optional<QString>> *changes) const
{
    sql += " WHERE ";
    const char *joiner = "";
    for (const QString &key : m_keyColumns) {
        const int f = fieldIndex(key);
        if (f < 0)
            throw Error::about(m_name, QString::fromLatin1(texts::fieldNotFound).arg(key));
        const auto changed = changes ? changes->find(f) : std::map<int, std::optional<QString>>::const_iterator();
        wire.push_back(wireCell(changes && changed != changes->end() ? changed->second : storedCell(m_current, f)));
        sql += joiner + quoteIdent(key) + " = $" + QByteArray::number(wire.size());
        joiner = " AND ";
    }
}

// Whether the key columns hold a unique index of the update table (its primary key, say), asked of
// the catalogue once per table and program run. A write through such a key changes one row at most.
bool Query::keyIsUnique(Connection::Lease &lease)
{
    static std::map<QString, bool> known;
    const QString id = m_connection->server() + QLatin1Char(':') + QString::number(m_connection->port())
                       + QLatin1Char('/') + m_connection->database() + QLatin1Char('/') + m_updateTable
                       + QLatin1Char('/') + m_keyColumns.join(QLatin1Char(','));
    if (const auto found = known.find(id); found != known.end())
        return found->second;
    // The table as the statements name it, and each key column as a parameter of its own.
    std::vector<WireParam> wire{wireCell(QString::fromUtf8(quoteIdent(m_updateTable)))};
    QByteArray keys;
    for (const QString &key : m_keyColumns) {
        wire.push_back(wireCell(key));
        keys += (keys.isEmpty() ? "$" : ", $") + QByteArray::number(wire.size()) + "::text";
    }
    const ResultHandle result = lease.exec(
        "SELECT EXISTS (SELECT FROM pg_catalog.pg_index i WHERE i.indrelid = $1::regclass AND i.indisunique"
        " AND i.indpred IS NULL AND i.indexprs IS NULL AND (SELECT array_agg(a.attname::text)"
        " FROM pg_catalog.pg_attribute a WHERE a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)) <@ ARRAY["
            + keys + "])",
        wire, Connection::Lease::Resend::IfIdle);
    const bool unique = *PQgetvalue(result.get(), 0, 0) == 't';
    known[id] = unique;
    return unique;
}

// Runs one UPDATE or DELETE so that it stores exactly one row or nothing, and reports anything else as
// a row another user changed or deleted. Through a unique key it is one statement on its own: nothing
// is held open on the server across a network round trip. Otherwise it runs in a transaction that is
// committed only when one row changed.
// sent tells whether the change went out: a failure before it stored nothing.
ResultHandle Query::changeOneRow(const QByteArray &sql, const std::vector<WireParam> &wire, bool &sent)
{
    Connection::Lease lease(*m_connection);
    if (keyIsUnique(lease)) {
        sent = true;
        ResultHandle result = lease.exec(sql, wire);
        if (Connection::Lease::affectedRows(result) != 1)
            throw Error(QString::fromLatin1(texts::rowChangedByOther), {}, m_name);
        return result;
    }
    lease.exec("BEGIN");
    try {
        sent = true;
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
    bool sent = false;
    try {
        changeOneRow(sql, wire, sent);
    } catch (Error &error) {
        if (!sent || !lostOrCancelled(error)) {
            error.setRowChange({true, m_current, {}, m_updateTable});
            throw;
        }
        // No reply: the row is still there or it is gone, and the clerk is told which.
        const QString reason = whatHappened(error);
        bool stillThere = false;
        try {
            stillThere = readBackAfter(error, {}).found;
        } catch (const Error &) {
            throw Error(reason + QLatin1String(texts::deleteOutcomeUnknown), error.sqlState(), m_name);
        }
        if (stillThere)
            throw Error(reason + QLatin1String(texts::deleteOutcomeNotDeleted), error.sqlState(), m_name);
        removeCurrentRow();
        throw Error(reason + QLatin1String(texts::deleteOutcomeDeleted), error.sqlState(), m_name);
    }
    removeCurrentRow();
}

void Query::removeCurrentRow()
{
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
