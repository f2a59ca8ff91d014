#include "platform/pg/connection.h"

#include "platform/pg/error.h"
#include "platform/pg/tlsgroups.h"
#include "platform/pg/trust.h"
#include "platform/pg/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <thread>
#include <utility>
#include <libpq-fe.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

namespace korvat::pg {

namespace {

// The depth of the clerk's action, and the connections it keeps for its end. One GUI thread uses them.
int s_actionDepth = 0;
std::vector<Connection *> s_heldForAction;

QString &applicationName()
{
    static QString name;
    return name;
}

QString resultMessage(const PGresult *result, const PGconn *conn)
{
    const char *text = result ? PQresultErrorMessage(result) : "";
    if (!text || !*text)
        text = PQerrorMessage(conn);
    return QString::fromUtf8(text).trimmed();
}

bool isIpLiteral(const QString &host)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (const auto m = ipv4.match(host); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i)
            if (m.captured(i).toInt() > 255)
                return false;
        return true;
    }
    return host.contains(QLatin1Char(':')) && ipv6.match(host).hasMatch();
}

// One wait for the server: at first a plain wait on the socket with the wait cursor; once it has
// lasted past the moment the application set, the wait window shows, the application's events flow
// again (the window is modal, so they reach no other window) and the socket is looked at between
// them until it is ready or the clerk cancels.
class ServerWait {
public:
    enum class Outcome { Ready, Cancelled, TimedOut };

    explicit ServerWait(const char *what) : m_what(what), m_limit(WaitLimit::current())
    {
        m_clock.start();
    }

    // Until the socket can be read (or written), the clerk cancels, or limitMs after the wait began
    // (a negative limit: none).
    Outcome until(int socket, bool read, bool write, qint64 limitMs = -1)
    {
        static const WaitWindowFactory none;
        const WaitWindowFactory &factory = m_limit < 0 ? waitWindowFactory() : none;
        if (m_limit >= 0)
            limitMs = limitMs < 0 ? m_limit : std::min<qint64>(limitMs, m_limit);
        for (;;) {
            const qint64 elapsed = m_clock.elapsed();
            if (!m_window && factory && elapsed >= waitWindowDelay())
                m_window = factory(QString::fromLatin1(m_what));
            qint64 timeout = -1;
            if (m_window)
                timeout = 25;
            else if (factory)
                timeout = waitWindowDelay() - elapsed;
            if (limitMs >= 0) {
                if (elapsed >= limitMs)
                    return Outcome::TimedOut;
                timeout = timeout < 0 ? limitMs - elapsed : std::min(timeout, limitMs - elapsed);
            }
            if (pollSocket(socket, read, write, int(std::max<qint64>(timeout, -1))))
                return Outcome::Ready;
            if (m_window) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (m_window->cancelled())
                    return Outcome::Cancelled;
            }
        }
    }

private:
    // True when the socket is ready or failed (libpq then finds out which); false on a time-out.
    static bool pollSocket(int socket, bool read, bool write, int timeoutMs)
    {
#ifdef Q_OS_WIN
        WSAPOLLFD fd{};
        fd.fd = SOCKET(socket);
        fd.events = short((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
        return WSAPoll(&fd, 1, timeoutMs) != 0;
#else
        pollfd fd{};
        fd.fd = socket;
        fd.events = short((read ? POLLIN : 0) | (write ? POLLOUT : 0));
        const int ready = ::poll(&fd, 1, timeoutMs);
        return ready > 0 || (ready < 0 && errno != EINTR);
#endif
    }

    const char *m_what;
    int m_limit;
    QElapsedTimer m_clock;
    std::unique_ptr<WaitWindow> m_window;
};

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
    applicationName() = name;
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
    const QByteArray host = m_server.toUtf8();
    // hostaddr is given too where the server is an address, so that no PGHOSTADDR redirects it.
    const QByteArray hostaddr = isIpLiteral(m_server) ? host : QByteArray();
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray dbname = m_database.toUtf8();
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray sslmode = sslModeName(sslMode()).toUtf8();
    const QByteArray sslrootcert = rootCertificateFile(m_rootCertificates);
    const QByteArray timeout = QByteArray::number(m_connectTimeout);
    const QByteArray appName = applicationName().toUtf8();

    std::vector<const char *> keys;
    std::vector<const char *> values;
    auto set = [&](const char *key, const char *value) {
        keys.push_back(key);
        values.push_back(value);
    };
    set("host", host.constData());
    if (!hostaddr.isEmpty())
        set("hostaddr", hostaddr.constData());
    set("port", port.constData());
    set("dbname", dbname.constData());
    set("user", user.constData());
    set("password", password.constData());
    set("passfile", noFile);
    set("connect_timeout", timeout.constData());
    set("client_encoding", "UTF8");
    // Floating values then travel as text that reads back to the same double; dates in one form.
    // A session of ours left inside a transaction (a network cut between statements) is ended by the
    // server itself after a minute, so that its locks do not outlive it.
    QByteArray options = "-c extra_float_digits=3 -c DateStyle=ISO,YMD -c IntervalStyle=postgres"
                         " -c idle_in_transaction_session_timeout=60000";
    if (m_lockTimeout > 0)
        options += " -c lock_timeout=" + QByteArray::number(m_lockTimeout);
    set("options", options.constData());
    set("application_name", appName.constData());
    set("fallback_application_name", "Korvat");
    set("sslmode", sslmode.constData());
    set("sslcert", noFile);
    set("sslkey", noFile);
    set("sslrootcert", sslrootcert.constData());
    set("sslcrl", noFile);
    set("sslcrldir", noFile);
    set("sslsni", "1");
    set("gssencmode", "disable");
    set("target_session_attrs", "any");
    // A dead network is noticed within about the dead-link time, not the system's two hours: with the
    // minute it is unless set, the first probe after 20 idle seconds, then every 10 seconds, 4
    // unanswered ones end the connection; unacknowledged data likewise after 60 seconds.
    const int deadLink = std::max(m_deadLinkTime, 3);
    const QByteArray keepalivesIdle = QByteArray::number(deadLink / 3);
    const QByteArray keepalivesInterval = QByteArray::number(std::max(deadLink / 6, 1));
    const QByteArray userTimeout = QByteArray::number(deadLink * 1000);
    set("keepalives", "1");
    set("keepalives_idle", keepalivesIdle.constData());
    set("keepalives_interval", keepalivesInterval.constData());
    set("keepalives_count", "4");
    set("tcp_user_timeout", userTimeout.constData());
    set("channel_binding", "prefer");
    set("requirepeer", "");
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // Connecting without blocking, so that a long wait shows the wait window and can be cancelled;
    // libpq applies connect_timeout only to a blocking connect, so the time limit is kept here.
    WaitScope cursor;
    std::unique_ptr<pg_conn, Finish> conn(PQconnectStartParams(keys.data(), values.data(), 0));
    if (!conn)
        throw Error(QStringLiteral("out of memory"), {}, m_name);
    ServerWait wait(texts::waitingForConnection);
    const qint64 limit = m_connectTimeout > 0 ? qint64(m_connectTimeout) * 1000 : -1;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        switch (wait.until(PQsocket(conn.get()), polling == PGRES_POLLING_READING, polling == PGRES_POLLING_WRITING, limit)) {
        case ServerWait::Outcome::Cancelled:
            throw cancelledError(m_name);
        case ServerWait::Outcome::TimedOut:
            throw Error(QString::fromLatin1(texts::connectTimedOut), QStringLiteral("08001"), m_name);
        case ServerWait::Outcome::Ready:
            break;
        }
        polling = PQconnectPoll(conn.get());
    }
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw Error(QString::fromUtf8(PQerrorMessage(conn.get())).trimmed(), QStringLiteral("08001"), m_name);
    // From here on nothing the program sends blocks: a statement is sent and awaited as above.
    PQsetnonblocking(conn.get(), 1);
    m_conn = std::move(conn);
    m_fresh = true;
    ++m_connects;
}

void Connection::abandon()
{
    if (!m_conn)
        return;
    if (PGcancel *request = PQgetCancel(m_conn.get())) {
        std::thread([request] {
            char message[256];
            PQcancel(request, message, int(sizeof message));
            PQfreeCancel(request);
        }).detach();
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

namespace {

// Sends one statement and collects its result: the last one, or the first that failed. Null when the
// connection broke; Cancelled when the clerk gave up waiting.
ServerWait::Outcome roundTrip(PGconn *conn, const QByteArray &sql, const std::vector<WireParam> &params,
                              ResultHandle &result)
{
    std::vector<const char *> values;
    std::vector<unsigned int> types;
    values.reserve(params.size());
    types.reserve(params.size());
    for (const WireParam &p : params) {
        values.push_back(p.text ? p.text->constData() : nullptr);
        types.push_back(p.typeOid);
    }
    ServerWait wait(texts::waitingForServer);
    if (!PQsendQueryParams(conn, sql.constData(), int(params.size()), types.data(), values.data(), nullptr,
                           nullptr, 0))
        return ServerWait::Outcome::Ready;
    for (int flushed; (flushed = PQflush(conn)) != 0;) {
        if (flushed < 0)
            return ServerWait::Outcome::Ready;
        const ServerWait::Outcome outcome = wait.until(PQsocket(conn), true, true);
        if (outcome != ServerWait::Outcome::Ready)
            return outcome;
        if (!PQconsumeInput(conn))
            return ServerWait::Outcome::Ready;
    }
    for (;;) {
        while (PQisBusy(conn)) {
            const ServerWait::Outcome outcome = wait.until(PQsocket(conn), true, false);
            if (outcome != ServerWait::Outcome::Ready)
                return outcome;
            if (!PQconsumeInput(conn))
                break;
        }
        ResultHandle next(PQgetResult(conn), PQclear);
        if (!next)
            return ServerWait::Outcome::Ready;
        const ExecStatusType status = PQresultStatus(next.get());
        if (!result || PQresultStatus(result.get()) == PGRES_COMMAND_OK || PQresultStatus(result.get()) == PGRES_TUPLES_OK)
            result = std::move(next);
        if (status == PGRES_FATAL_ERROR && PQstatus(conn) != CONNECTION_OK)
            return ServerWait::Outcome::Ready;
    }
}

} // namespace

ResultHandle Connection::Lease::exec(const QByteArray &sql, const std::vector<WireParam> &params, Resend resend)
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
        ResultHandle result;
        ServerWait::Outcome outcome;
        {
            WaitScope cursor;
            m_connection.m_busy = true;
            struct Idle {
                bool &busy;
                ~Idle() { busy = false; }
            } idle{m_connection.m_busy};
            outcome = roundTrip(conn, sql, params, result);
        }
        if (outcome != ServerWait::Outcome::Ready) {
            m_connection.abandon();
            throw cancelledError(m_connection.m_name);
        }
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (PQstatus(conn) == CONNECTION_OK && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK))
            return result;

        const QString message = resultMessage(result.get(), conn);
        const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (PQstatus(conn) != CONNECTION_OK) {
            m_connection.close();
            // The server dropped the connection while nobody used it: a statement that only reads
            // can be sent once more on a new connection. Not inside a transaction, where the earlier
            // statements would be lost.
            if (attempt == 0 && wasIdle && !inTransaction && resend == Resend::IfIdle)
                continue;
            throw Error(message, QString::fromLatin1(sqlstate::connectionLost), m_connection.m_name);
        }
        // lock_not_available: another session holds the row; the statement changed nothing.
        if (state && qstrcmp(state, "55P03") == 0)
            throw Error(QString::fromLatin1(texts::lockedByOther), QString::fromLatin1(state), m_connection.m_name);
        throw Error(message, state ? QString::fromLatin1(state) : QString(), m_connection.m_name);
    }
}

long Connection::Lease::affectedRows(const ResultHandle &result)
{
    return result ? QByteArray(PQcmdTuples(result.get())).toLong() : 0;
}

} // namespace korvat::pg
