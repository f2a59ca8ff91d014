#include "platform/pg/connection.h"

#include "platform/pg/connectparams.h"
#include "platform/pg/error.h"
#include "platform/pg/exchange.h"
#include "platform/pg/refusal.h"
#include "platform/pg/resolve.h"
#include "platform/pg/serverwait.h"
#include "platform/pg/tlsgroups.h"
#include "platform/pg/trust.h"
#include "platform/pg/wait.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <libpq-fe.h>

namespace korvat::pg {

namespace {

// The depth of the clerk's action, and the connections it keeps for its end. One GUI thread uses them.
int s_actionDepth = 0;
std::vector<Connection *> s_heldForAction;


// The connection's notices: a warning that the server is ending the session is kept for the statement
// the session ends under; the others go nowhere, as the program keeps no log. libpq calls it from C,
// which nothing may be thrown through.
void noteGoodbye(void *goodbye, const PGresult *notice) noexcept
{
    const char *state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
    if (!state || qstrncmp(state, "57P", 3) != 0)
        return;
    try {
        static_cast<std::optional<ServerReport> *>(goodbye)->emplace(reportOf(notice, nullptr));
    } catch (...) {
        // Without the warning the refusal is told as libpq's lost connection.
    }
}

Error cancelledError(const QString &component)
{
    return Error(QString::fromLatin1(texts::cancelled), QString::fromLatin1(sqlstate::cancelled), component);
}

} // namespace

QString sslModeName(SslMode mode)
{
    switch (mode) {
    case SslMode::Disable: return QStringLiteral("disable");
    case SslMode::Allow: return QStringLiteral("allow");
    case SslMode::Prefer: return QStringLiteral("prefer");
    case SslMode::Require: return QStringLiteral("require");
    case SslMode::VerifyCa: return QStringLiteral("verify-ca");
    case SslMode::VerifyFull: return QStringLiteral("verify-full");
    }
    return QStringLiteral("prefer");
}

Connection::Connection(QString name) : m_name(std::move(name)) {}

Connection::~Connection()
{
    std::erase(s_heldForAction, this);
    close();
}

void Connection::setApplicationName(const QString &name)
{
    applicationNameSetting() = name;
}

void Connection::setServer(const QString &server)
{
    if (server == m_server)
        return;
    close();
    m_server = server;
}

void Connection::setPort(int port)
{
    if (port == m_port)
        return;
    close();
    m_port = port;
}

void Connection::setDatabase(const QString &database)
{
    if (database == m_database)
        return;
    close();
    m_database = database;
}

void Connection::setSslMode(SslMode mode)
{
    if (mode == m_sslMode)
        return;
    // With root certificates the mode in use stays verify-full whatever is asked.
    if (isConnected() && m_rootCertificates.isEmpty())
        throw Error::about(m_name, QLatin1String(texts::openedConnection));
    m_sslMode = mode;
}

void Connection::setRootCertificates(const QByteArray &pem)
{
    if (pem == m_rootCertificates)
        return;
    close();
    m_rootCertificates = pem;
}

void Connection::setDisconnectedMode(bool on)
{
    m_disconnected = on;
    releaseIfIdle();
}

void Connection::Finish::operator()(pg_conn *conn) const { PQfinish(conn); }

void Connection::close() { m_conn.reset(); }

int Connection::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn.get()) : 0;
}

bool Connection::usesSsl() const
{
    return m_conn && PQsslInUse(m_conn.get());
}

void Connection::connect()
{
    preferServerKeyShare();
    isolateFromEnvironment();
    ConnectParams params = connectParams();

    // Connecting without blocking, so that a long wait shows the wait window and can be cancelled;
    // libpq applies connect_timeout only to a blocking connect, so the time limit is kept here, over
    // the name lookup and the connect together.
    WaitScope cursor;
    ServerWait wait(texts::waitingForConnection);
    const qint64 limit = m_connectTimeout > 0 ? qint64(m_connectTimeout) * 1000 : -1;
    const auto giveUp = [&](ServerWait::Outcome outcome) {
        if (outcome == ServerWait::Outcome::Cancelled)
            throw cancelledError(m_name);
        throw Error(QString::fromLatin1(texts::connectTimedOut), QStringLiteral("08001"), m_name);
    };
    // libpq would look a name up inside its connect calls, where nothing can interrupt it. Looked up
    // here instead, the addresses go to libpq as hostaddr, and the name stays its host, which TLS
    // checks the certificate against.
    if (!m_server.isEmpty() && !isIpLiteral(m_server) && !m_server.startsWith(QLatin1Char('/'))) {
        Resolution found;
        if (const ServerWait::Outcome outcome = resolveHost(m_server, m_port, wait, limit, found);
            outcome != ServerWait::Outcome::Ready)
            giveUp(outcome);
        if (found.count == 0)
            throw Error(QStringLiteral("could not translate host name \"%1\" to address: %2").arg(m_server, found.error),
                        QStringLiteral("08001"), m_name);
        QByteArray hosts = m_server.toUtf8();
        for (int i = 1; i < found.count; ++i)
            hosts += "," + m_server.toUtf8();
        params.set("host", hosts);
        params.set("hostaddr", found.addresses);
    }
    params.seal();
    std::unique_ptr<pg_conn, Finish> conn(PQconnectStartParams(params.keys(), params.values(), 0));
    if (!conn)
        throw Error(QStringLiteral("out of memory"), {}, m_name);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        if (const ServerWait::Outcome outcome = wait.until(PQsocket(conn.get()), polling == PGRES_POLLING_READING,
                                                           polling == PGRES_POLLING_WRITING, limit);
            outcome != ServerWait::Outcome::Ready)
            giveUp(outcome);
        polling = PQconnectPoll(conn.get());
    }
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw Error::refusal(reportOfConnectFailure(conn.get()), QStringLiteral("08001"), m_name);
    // From here on nothing the program sends blocks: a statement is sent and awaited as above.
    PQsetnonblocking(conn.get(), 1);
    PQsetNoticeReceiver(conn.get(), noteGoodbye, &m_goodbye);
    m_conn = std::move(conn);
    m_fresh = true;
    ++m_connects;
}

namespace {
// Cancel requests still on their way. libpq gives the request's socket the connection's user timeout
// and keepalives, so on a dead network each ends within the dead-link time; a server or pooler that
// takes the request and never closes could hold one longer, so only a few are ever outstanding.
std::atomic<int> s_pendingCancels{0};
constexpr int maxPendingCancels = 4;
} // namespace

int Connection::pendingCancelRequests() { return s_pendingCancels.load(); }

void Connection::abandon()
{
    if (!m_conn)
        return;
    if (s_pendingCancels.load() < maxPendingCancels) {
        if (PGcancel *request = PQgetCancel(m_conn.get())) {
            ++s_pendingCancels;
            // The connection stays open until the request has gone: a pooler such as pgbouncer finds
            // the statement to cancel through the client connection that sent it, and forgets the
            // request once that connection has closed.
            std::thread([request, conn = m_conn.release()] {
                char message[256];
                PQcancel(request, message, int(sizeof message));
                PQfreeCancel(request);
                PQfinish(conn);
                --s_pendingCancels;
            }).detach();
        }
    }
    close();
}

// A connection the server dropped while it was idle is noticed here or at its next statement.
void Connection::ensureUsable()
{
    if (m_conn && PQstatus(m_conn.get()) != CONNECTION_OK)
        close();
    if (!m_conn)
        connect();
}

ActionScope::ActionScope() { ++s_actionDepth; }

ActionScope::~ActionScope()
{
    if (--s_actionDepth > 0)
        return;
    const std::vector<Connection *> held = std::exchange(s_heldForAction, {});
    for (Connection *connection : held)
        connection->releaseIfIdle();
}

bool ActionScope::active() { return s_actionDepth > 0; }

void Connection::releaseIfIdle()
{
    if (!m_disconnected || m_leases > 0 || !m_conn)
        return;
    if (ActionScope::active()) {
        if (std::find(s_heldForAction.begin(), s_heldForAction.end(), this) == s_heldForAction.end())
            s_heldForAction.push_back(this);
        return;
    }
    close();
}

Connection::Lease::Lease(Connection &connection) : m_connection(connection)
{
    m_connection.ensureUsable();
    ++m_connection.m_leases;
}

Connection::Lease::~Lease()
{
    --m_connection.m_leases;
    m_connection.releaseIfIdle();
}

ResultHandle Connection::Lease::exec(const QByteArray &sql, const std::vector<WireParam> &params, Resend resend)
{
    return execTogether({WireStatement{sql, params}}, resend).front();
}

std::vector<ResultHandle> Connection::Lease::execTogether(const std::vector<WireStatement> &statements, Resend resend)
{
    if (m_connection.m_busy)
        throw ProgrammingError::about(m_connection.m_name, QStringLiteral("a statement was sent while another one waits"));
    for (int attempt = 0;; ++attempt) {
        if (!m_connection.m_conn)
            m_connection.connect();
        const bool wasIdle = !m_connection.m_fresh;
        m_connection.m_fresh = false;
        PGconn *conn = m_connection.m_conn.get();
        const bool inTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
        std::vector<ResultHandle> results;
        ResultHandle failure;
        ServerWait::Outcome outcome;
        {
            WaitScope cursor;
            m_connection.m_busy = true;
            m_connection.m_goodbye.reset();
            struct Idle {
                bool &busy;
                ~Idle() { busy = false; }
            } idle{m_connection.m_busy};
            outcome = exchange(conn, SessionSettings{m_connection.m_lockTimeout}, statements, results, failure);
        }
        if (outcome != ServerWait::Outcome::Ready) {
            m_connection.abandon();
            throw cancelledError(m_connection.m_name);
        }
        if (PQstatus(conn) == CONNECTION_OK && !failure && results.size() == statements.size())
            return results;
        // Without a result on a connection that still looks fine, libpq could not even send the
        // statement: the connection is in no state to be trusted with the next one.
        if (!failure && PQstatus(conn) == CONNECTION_OK) {
            const ServerReport report = reportOf(nullptr, conn);
            m_connection.close();
            throw Error::refusal(report, QString::fromLatin1(sqlstate::connectionLost), m_connection.m_name);
        }

        ServerReport report = reportOf(failure.get(), conn);
        if (PQstatus(conn) != CONNECTION_OK) {
            if (report.sqlState.isEmpty() && m_connection.m_goodbye)
                report = *m_connection.m_goodbye;
            m_connection.close();
            // The server dropped the connection while nobody used it: a statement that only reads
            // can be sent once more on a new connection. Not inside a transaction, where the earlier
            // statements would be lost.
            if (attempt == 0 && wasIdle && !inTransaction && resend == Resend::IfIdle)
                continue;
            throw Error::refusal(report, QString::fromLatin1(sqlstate::connectionLost), m_connection.m_name);
        }
        // lock_not_available: another session holds the row; the statement changed nothing.
        if (report.sqlState == QLatin1String("55P03"))
            throw Error(QString::fromLatin1(texts::lockedByOther), report.sqlState, m_connection.m_name);
        throw Error::refusal(report, report.sqlState, m_connection.m_name);
    }
}

} // namespace korvat::pg
