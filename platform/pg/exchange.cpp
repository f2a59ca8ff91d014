#include "platform/pg/exchange.h"

#include "platform/pg/error.h"

#include <libpq-fe.h>

namespace korvat::pg {

QByteArray sessionSettingsStatement(const SessionSettings &settings)
{
    // Dates in one form and floating values as text that reads back to the same double; a session
    // left inside a transaction (a network cut between statements) is ended by the server after a
    // minute, so that its locks do not outlive it.
    QByteArray sql = "SELECT pg_catalog.set_config('datestyle', 'ISO, YMD', true),"
                     " pg_catalog.set_config('intervalstyle', 'postgres', true),"
                     " pg_catalog.set_config('extra_float_digits', '3', true),"
                     " pg_catalog.set_config('idle_in_transaction_session_timeout', '60000', true)";
    if (settings.lockTimeoutMs > 0)
        sql += ", pg_catalog.set_config('lock_timeout', '" + QByteArray::number(settings.lockTimeoutMs) + "', true)";
    return sql;
}

namespace {

// Sends what the pipeline holds, waiting while the socket takes no more.
ServerWait::Outcome flushAll(pg_conn *conn, ServerWait &wait, bool &broken)
{
    for (int flushed; (flushed = PQflush(conn)) != 0;) {
        if (flushed < 0) {
            broken = true;
            return ServerWait::Outcome::Ready;
        }
        const ServerWait::Outcome outcome = wait.until(PQsocket(conn), true, true);
        if (outcome != ServerWait::Outcome::Ready)
            return outcome;
        if (!PQconsumeInput(conn)) {
            broken = true;
            return ServerWait::Outcome::Ready;
        }
    }
    return ServerWait::Outcome::Ready;
}

// The next result, waiting for it without blocking; null at the end of a statement's results, or when
// the connection broke (broken is then set).
ServerWait::Outcome nextResult(pg_conn *conn, ServerWait &wait, ResultHandle &next, bool &broken)
{
    while (PQisBusy(conn)) {
        const ServerWait::Outcome outcome = wait.until(PQsocket(conn), true, false);
        if (outcome != ServerWait::Outcome::Ready)
            return outcome;
        if (!PQconsumeInput(conn))
            break;
    }
    next = ResultHandle(PQgetResult(conn), PQclear);
    if (PQstatus(conn) != CONNECTION_OK)
        broken = true;
    return ServerWait::Outcome::Ready;
}

bool succeeded(const ResultHandle &result)
{
    const ExecStatusType status = PQresultStatus(result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

ServerWait::Outcome exchange(pg_conn *conn, const SessionSettings &settings, const std::vector<Statement> &statements,
                             std::vector<ResultHandle> &results, ResultHandle &failure)
{
    results.assign(statements.size(), nullptr);
    failure.reset();
    ServerWait wait(texts::waitingForServer);
    const bool withSettings = PQtransactionStatus(conn) == PQTRANS_IDLE;
    const QByteArray settingsSql = withSettings ? sessionSettingsStatement(settings) : QByteArray();
    if (!PQenterPipelineMode(conn))
        return ServerWait::Outcome::Ready;
    struct Leave {
        pg_conn *conn;
        ~Leave()
        {
            if (PQstatus(conn) == CONNECTION_OK)
                PQexitPipelineMode(conn);
        }
    } leave{conn};
    if (withSettings && !PQsendQueryParams(conn, settingsSql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        return ServerWait::Outcome::Ready;
    for (const Statement &statement : statements) {
        std::vector<const char *> values;
        std::vector<unsigned int> types;
        values.reserve(statement.params.size());
        types.reserve(statement.params.size());
        for (const WireParam &p : statement.params) {
            values.push_back(p.text ? p.text->constData() : nullptr);
            types.push_back(p.typeOid);
        }
        if (!PQsendQueryParams(conn, statement.sql.constData(), int(statement.params.size()), types.data(),
                               values.data(), nullptr, nullptr, 0))
            return ServerWait::Outcome::Ready;
    }
    if (!PQpipelineSync(conn))
        return ServerWait::Outcome::Ready;
    bool broken = false;
    if (const ServerWait::Outcome outcome = flushAll(conn, wait, broken);
        outcome != ServerWait::Outcome::Ready || broken)
        return outcome;

    // The results come statement by statement, each closed by a null, then the Sync's. A failed
    // statement aborts the ones after it; the failure is what the caller is told.
    int statement = withSettings ? -1 : 0;
    for (;;) {
        ResultHandle next;
        if (const ServerWait::Outcome outcome = nextResult(conn, wait, next, broken);
            outcome != ServerWait::Outcome::Ready)
            return outcome;
        if (broken) {
            if (!failure)
                failure = std::move(next);
            return ServerWait::Outcome::Ready;
        }
        if (!next) {
            ++statement;
            continue;
        }
        const ExecStatusType status = PQresultStatus(next.get());
        if (status == PGRES_PIPELINE_SYNC)
            break;
        if (status == PGRES_PIPELINE_ABORTED)
            continue;
        if (!succeeded(next)) {
            if (!failure)
                failure = std::move(next);
        } else if (statement >= 0 && size_t(statement) < results.size()) {
            results[size_t(statement)] = std::move(next);
        }
    }
    return ServerWait::Outcome::Ready;
}

} // namespace korvat::pg
