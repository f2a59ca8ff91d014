// Settling a write whose reply never came (the connection broke, or the clerk cancelled the wait after
// it went out). It is never sent again: the row is read back on a new connection, at the key it had and,
// when the write changed the key, at the key the write gave it, and compared in the server's own terms
// with the values the clerk started from and with the values written as the columns store them.
#include "platform/pg/query.h"

#include "platform/pg/error.h"
#include "platform/pg/query_sql.h"
#include "platform/pg/wait.h"

#include <libpq-fe.h>
#include <algorithm>

namespace korvat::pg {

using namespace querysql;

// What became of a write, as far as the server's rows tell.
struct Query::ReadBack {
    enum class Outcome {
        Stored,        // the row holds what was written, and no longer sits at a key it left
        NotStored,     // the row sits at the key it had, with the values the clerk started from
        Gone,          // no row at the key, which the write did not change: another user deleted it
        Unknown,       // anything else: the row changed otherwise, or which row is the one is unclear
    };
    Outcome outcome = Outcome::Unknown;
    // The written columns as the server holds them, in the order of the changes, where one row is the
    // one written: the row at its key, or, once the write is stored, at its new key. Never another
    // row's, so that the grid's row cannot take another row's key.
    std::optional<std::vector<std::optional<QString>>> values;

    bool gone() const { return outcome == Outcome::Gone; }
};

// The type of each column of the update table as it stores values, modifiers included
// ("numeric(5,2)", "character varying(23)"), as the server names it.
std::map<QString, QByteArray> Query::columnTypes(Connection::Lease &lease)
{
    const ResultHandle result = lease.exec(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) FROM pg_catalog.pg_attribute a"
        " WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped",
        {wireCell(QString::fromUtf8(quoteIdent(m_updateTable)))}, Connection::Lease::Resend::IfIdle);
    std::map<QString, QByteArray> types;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        types[QString::fromUtf8(PQgetvalue(result.get(), row, 0))] = QByteArray(PQgetvalue(result.get(), row, 1));
    return types;
}

Query::ReadBack Query::readBack(const SentWrite &write)
{
    Connection::Lease lease(*m_connection);
    const std::map<QString, QByteArray> types = write.changes.empty() ? std::map<QString, QByteArray>()
                                                                      : columnTypes(lease);
    std::vector<WireParam> wire;
    const auto param = [&wire](const std::optional<QString> &value) {
        wire.push_back(wireCell(value));
        return "$" + QByteArray::number(wire.size());
    };
    // A value written, as its column stores it: a numeric(5,2) column keeps 4.76 of a written 4.755.
    const auto asStored = [&types](const QString &column, const QByteArray &value) {
        const auto type = types.find(column);
        return type == types.end() ? value : "CAST(" + value + " AS " + type->second + ")";
    };

    QByteArray columns, asBefore = "true", asWritten = "true";
    for (const auto &[field, value] : write.changes) {
        const QString &name = m_fields[size_t(field)].column;
        const QByteArray column = quoteIdent(name);
        columns += column + ", ";
        asBefore += " AND " + column + " IS NOT DISTINCT FROM " + param(write.before.at(field));
        asWritten += " AND " + column + " IS NOT DISTINCT FROM " + asStored(name, param(value));
    }
    QByteArray oldKey, newKey;
    bool keyChanged = false;
    for (qsizetype i = 0; i < m_keyColumns.size(); ++i) {
        const QString &key = m_keyColumns[i];
        const QByteArray column = quoteIdent(key);
        const QByteArray was = param(write.key[size_t(i)]);
        const auto changed = write.changes.find(fieldIndex(key));
        keyChanged = keyChanged || changed != write.changes.end();
        const QByteArray joiner = i == 0 ? "" : " AND ";
        oldKey += joiner + column + " = " + was;
        newKey += joiner + column + " = " + (changed == write.changes.end() ? was : asStored(key, param(changed->second)));
    }
    QByteArray sql = "SELECT " + columns + asBefore + ", " + asWritten + ", " + oldKey + " FROM "
                     + quoteIdent(m_updateTable) + " WHERE (" + oldKey + ")";
    if (keyChanged)
        sql += " OR (" + newKey + ")";
    // The statement whose reply was lost may still be running on the server: the row lock makes the
    // read wait for its end, committed or not, instead of reading the row as it was before it. Once
    // it has committed, the row it moved to a new key is read there.
    sql += " FOR SHARE";
    const ResultHandle result = lease.exec(sql, wire, Connection::Lease::Resend::IfIdle);

    struct Row {
        std::vector<std::optional<QString>> values;
        bool asBefore;
        bool asWritten;
    };
    std::vector<Row> atOldKey, atNewKey;
    const int n = int(write.changes.size());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        Row row{{}, isTrue(result.get(), r, n), isTrue(result.get(), r, n + 1)};
        for (int c = 0; c < n; ++c)
            row.values.push_back(textAt(result.get(), r, c));
        (isTrue(result.get(), r, n + 2) ? atOldKey : atNewKey).push_back(std::move(row));
    }

    ReadBack back;
    using Outcome = ReadBack::Outcome;
    if (atOldKey.size() == 1) {
        // A row at the key the write started from cannot hold a write that moved it to another key.
        const Row &row = atOldKey.front();
        back.values = row.values;
        back.outcome = row.asWritten ? Outcome::Stored : row.asBefore ? Outcome::NotStored : Outcome::Unknown;
    } else if (atOldKey.empty() && keyChanged && atNewKey.size() == 1 && atNewKey.front().asWritten) {
        back.values = atNewKey.front().values;
        back.outcome = Outcome::Stored;
    } else if (atOldKey.empty() && !keyChanged) {
        back.outcome = Outcome::Gone;
    }
    return back;
}

// The row read back after a write or delete whose reply never came. After a cancel the clerk is not
// kept waiting again: the row is read only if the server answers within a second.
Query::ReadBack Query::readBackAfter(const Error &cause, const SentWrite &write)
{
    WaitLimit quick(cause.sqlState() == QLatin1String(sqlstate::cancelled) ? 1000 : -1);
    return readBack(write);
}

// The row shows the written columns as the server holds them.
void Query::adoptServerValues(const SentWrite &write, const ReadBack &row)
{
    auto &overlay = m_overlay[resultRow(m_current)];
    size_t column = 0;
    for (const auto &change : write.changes)
        overlay[change.first] = (*row.values)[column++];
}

// The clerk's write went out and no reply came back. The row says whether it was stored: as written,
// the row shows what the server holds and leaves editing; as before, nothing was stored and it stays
// in editing with the clerk's values. Either way the clerk is told. A row that cannot be read back
// now, or that holds neither, stays in editing and is settled before it leaves editing, so that the
// write is not made twice and the row never shows what the server does not hold.
void Query::settleAfterLostReply(const SentWrite &write, const Error &cause)
{
    const QString reason = whatHappened(cause);
    ReadBack row;
    try {
        row = readBackAfter(cause, write);
    } catch (const Error &) {
        row.outcome = ReadBack::Outcome::Unknown;
    }
    switch (row.outcome) {
    case ReadBack::Outcome::Stored:
        adoptServerValues(write, row);
        leaveEditing();
        throw Error(reason + QLatin1String(texts::outcomeWritten), cause.sqlState(), m_name);
    case ReadBack::Outcome::NotStored:
        throw Error(reason + QLatin1String(texts::outcomeNotWritten), cause.sqlState(), m_name);
    case ReadBack::Outcome::Gone:
        throw Error(reason + QLatin1String("; ") + QLatin1String(texts::rowChangedByOther), cause.sqlState(), m_name);
    case ReadBack::Outcome::Unknown:
        break;
    }
    m_unsettled[resultRow(m_current)] = write;
    throw Error(reason + QLatin1String(texts::outcomeUnknown), cause.sqlState(), m_name);
}

// The clerk's delete went out and no reply came back: the row is still there or it is gone, and the
// clerk is told which.
void Query::settleLostDelete(const SentWrite &write, const Error &cause)
{
    const QString reason = whatHappened(cause);
    bool gone = false;
    try {
        gone = readBackAfter(cause, write).gone();
    } catch (const Error &) {
        throw Error(reason + QLatin1String(texts::deleteOutcomeUnknown), cause.sqlState(), m_name);
    }
    if (!gone)
        throw Error(reason + QLatin1String(texts::deleteOutcomeNotDeleted), cause.sqlState(), m_name);
    removeCurrentRow();
    throw Error(reason + QLatin1String(texts::deleteOutcomeDeleted), cause.sqlState(), m_name);
}

// The current row leaves editing (posting says whether by a post): if its earlier write has no known
// outcome, what the server holds decides first. Not stored: the row leaves editing as it would have.
// Stored: the row shows the stored values; a post that repeats that write goes on with the clerk's
// other changes, and anything else ends here with the clerk told. Neither: the row shows what the
// server holds where its key still finds it, and the clerk is told. Not readable now: the row stays in
// editing, still unsettled, and the clerk is told.
void Query::settleEarlierWrite(bool posting)
{
    const auto unsettled = m_unsettled.find(resultRow(m_current));
    if (unsettled == m_unsettled.end())
        return;
    const SentWrite write = unsettled->second;
    ReadBack row;
    try {
        row = readBack(write);
    } catch (const Error &) {
        throw Error(QLatin1String(texts::earlierWriteUnknown), {}, m_name);
    }
    m_unsettled.erase(unsettled);
    switch (row.outcome) {
    case ReadBack::Outcome::NotStored:
        return;
    case ReadBack::Outcome::Stored: {
        adoptServerValues(write, row);
        const bool repeated = posting && std::all_of(write.changes.begin(), write.changes.end(), [&](const auto &change) {
            const auto typed = m_editBuffer.find(change.first);
            return typed != m_editBuffer.end() && typed->second == change.second;
        });
        if (repeated) {
            for (const auto &change : write.changes)
                m_editBuffer.erase(change.first);
            return;
        }
        leaveEditing();
        throw Error(QLatin1String(texts::earlierWriteStored) + QLatin1String(posting ? texts::editsNotWritten : ""),
                    {}, m_name);
    }
    case ReadBack::Outcome::Gone:
    case ReadBack::Outcome::Unknown:
        break;
    }
    if (row.values)
        adoptServerValues(write, row);
    leaveEditing();
    throw Error(QLatin1String(row.values ? texts::earlierWriteOtherValues : texts::earlierWriteRowLost), {}, m_name);
}

} // namespace korvat::pg
