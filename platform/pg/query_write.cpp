// Writing rows back: the edit buffer, one UPDATE of the changed columns or one DELETE, found by the
// row's key, guarded against another user's change and refused by the server when it would change
// more than one row. What became of a write whose reply never came is settled in query_settle.cpp.
#include "platform/pg/query.h"

#include "platform/pg/error.h"
#include "platform/pg/query_sql.h"

#include <libpq-fe.h>

namespace korvat::pg {

using namespace querysql;

namespace {

// The server's SQLSTATE for a scalar subquery that returned more than one row (cardinality_violation).
const char *const moreThanOneRow = "21000";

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
    settleEarlierWrite(true);
    std::map<int, std::optional<QString>> changes;
    for (const auto &[field, value] : m_editBuffer)
        if (value != storedCell(m_current, field))
            changes[field] = value;
    if (!changes.empty())
        writeRow(changes);
    leaveEditing();
}

void Query::cancel()
{
    if (m_state != State::Edit)
        return;
    settleEarlierWrite(false);
    leaveEditing();
}

void Query::leaveEditing()
{
    m_editBuffer.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged();
}

// The current row's write of changes as it goes out, with what a read-back compares it with.
Query::SentWrite Query::sentWrite(const std::map<int, std::optional<QString>> &changes) const
{
    SentWrite write;
    write.changes = changes;
    for (const auto &change : changes)
        write.before[change.first] = storedCell(m_current, change.first);
    for (const QString &key : m_keyColumns) {
        const int f = fieldIndex(key);
        if (f < 0)
            throw Error::about(m_name, QString::fromLatin1(texts::fieldNotFound).arg(key));
        write.key.push_back(storedCell(m_current, f));
    }
    return write;
}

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
    const SentWrite write = sentWrite(changes);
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
    appendKeyCondition(sql, wire, write.key);
    for (const QString &key : m_keyColumns)
        carried.push_back(fieldIndex(key));
    for (const auto &[field, value] : write.before) {
        wire.push_back(wireCell(value));
        carried.push_back(field);
        sql += " AND " + quoteIdent(m_fields[size_t(field)].column) + " IS NOT DISTINCT FROM $"
               + QByteArray::number(wire.size());
    }
    firstItem = true;
    for (const auto &[field, value] : changes) {
        sql += (firstItem ? " RETURNING " : ", ") + quoteIdent(m_fields[size_t(field)].column);
        firstItem = false;
    }
    // The row as the list shows it, read at its new key after the change in the same round trip:
    // columns another user changed meanwhile and those the list computes from the written ones.
    std::vector<std::optional<QString>> newKey = write.key;
    for (qsizetype i = 0; i < m_keyColumns.size(); ++i)
        if (const auto changed = changes.find(fieldIndex(m_keyColumns[i])); changed != changes.end())
            newKey[size_t(i)] = changed->second;
    const WireStatement reread = rowStatement(newKey);
    ResultHandle result, listed;
    bool sent = false;
    try {
        result = changeOneRow(sql, wire, sent, &reread, &listed);
    } catch (Error &error) {
        if (sent && lostOrCancelled(error)) {
            settleAfterLostReply(write, error);
            return;
        }
        error.setRowChange({false, m_current, refusedColumn(error, changes, carried), m_updateTable});
        throw;
    }
    if (adoptRow(listed))
        return;
    // A row the list no longer holds shows the written columns as stored.
    auto &overlay = m_overlay[resultRow(m_current)];
    int column = 0;
    for (const auto &change : changes)
        overlay[change.first] = textAt(result.get(), 0, column++);
}

// The current row takes every column of the row read back with the list's statement, where that
// found it once; it then shows what the server holds, as if just read.
bool Query::adoptRow(const ResultHandle &listed)
{
    if (!listed || PQntuples(listed.get()) != 1 || PQnfields(listed.get()) != PQnfields(m_result.get()))
        return false;
    auto &overlay = m_overlay[resultRow(m_current)];
    for (size_t field = 0; field < m_fields.size(); ++field)
        overlay[int(field)] = textAt(listed.get(), 0, m_columns[field]);
    return true;
}

// " WHERE key = $n AND ..." with the row's key as it was read or last posted (the key of its SentWrite).
void Query::appendKeyCondition(QByteArray &sql, std::vector<WireParam> &wire,
                               const std::vector<std::optional<QString>> &key) const
{
    sql += " WHERE ";
    for (qsizetype i = 0; i < m_keyColumns.size(); ++i) {
        wire.push_back(wireCell(key[size_t(i)]));
        sql += (i == 0 ? "" : " AND ") + quoteIdent(m_keyColumns[i]) + " = $" + QByteArray::number(wire.size());
    }
}

// Runs one UPDATE or DELETE with RETURNING so that it stores the change of exactly one row or nothing,
// and reports anything else as a row another user changed or deleted. No index is trusted to make the
// key unique (one may be left invalid by a failed build, a table may have none): the change is wrapped
// in a statement whose scalar subquery over the changed rows fails at a second row, which undoes the
// whole statement before it commits. The subquery reads what the change returns, so the server cannot
// decide it before the change has run. It is one statement in autocommit: nothing is held open on the
// server across a network round trip.
// sent tells whether the change went out: a failure before it stored nothing.
// A statement given in then runs after the change in the same round trip and transaction, so that it
// sees the change; its result goes to thenResult.
ResultHandle Query::changeOneRow(const QByteArray &change, const std::vector<WireParam> &wire, bool &sent,
                                 const WireStatement *then, ResultHandle *thenResult)
{
    const QByteArray sql = "WITH changed AS (" + change + ") SELECT * FROM changed WHERE (SELECT true FROM changed)";
    Connection::Lease lease(*m_connection);
    sent = true;
    ResultHandle result;
    try {
        std::vector<WireStatement> statements{WireStatement{sql, wire}};
        if (then)
            statements.push_back(*then);
        std::vector<ResultHandle> results = lease.execTogether(statements);
        result = results.front();
        if (then && thenResult)
            *thenResult = results.back();
    } catch (const Error &error) {
        if (error.sqlState() == QLatin1String(moreThanOneRow))
            throw Error(QString::fromLatin1(texts::rowChangedByOther), {}, m_name);
        throw;
    }
    if (PQntuples(result.get()) != 1)
        throw Error(QString::fromLatin1(texts::rowChangedByOther), {}, m_name);
    return result;
}

void Query::deleteRecord()
{
    requireRow();
    if (!isEditable())
        throw Error::about(m_name, QLatin1String(texts::notEditable));
    cancel();
    const SentWrite write = sentWrite({});
    QByteArray sql = "DELETE FROM " + quoteIdent(m_updateTable);
    std::vector<WireParam> wire;
    appendKeyCondition(sql, wire, write.key);
    sql += " RETURNING true AS deleted";
    bool sent = false;
    try {
        changeOneRow(sql, wire, sent);
    } catch (Error &error) {
        if (!sent || !lostOrCancelled(error)) {
            error.setRowChange({true, m_current, {}, m_updateTable});
            throw;
        }
        settleLostDelete(write, error);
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
    m_unsettled.erase(resultRow(removed));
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
