// A PostgreSQL client connection with stored settings. It connects lazily, when an operation needs the
// server; in disconnected mode it is released again as soon as no operation needs it.
#pragma once

#include "platform/error/refusal.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace korvat::pg {

class ConnectParams;

// libpq's sslmode words.
enum class SslMode { Disable, Allow, Prefer, Require, VerifyCa, VerifyFull };
QString sslModeName(SslMode mode);

// Whether libpq reaches host over the network, where TLS applies, rather than through a local socket,
// where it never offers TLS: "" (libpq's default socket), a path ("/tmp", on Windows also "\x" or
// "C:\x"), "@name" (an abstract socket) and a list of hosts ("db,/tmp") are not network hosts, nor is
// a text with a blank or a control character, which no host name or address has.
bool isNetworkHost(const QString &host);

// A result that outlives its connection: a PGresult does not depend on the connection it came from.
using ResultHandle = std::shared_ptr<pg_result>;

// A parameter value as it travels to the server: text, or SQL NULL; the type OID 0 leaves the type
// for the server to infer.
struct WireParam {
    std::optional<QByteArray> text;
    unsigned int typeOid = 0;
};

// A statement with its parameters as they travel.
struct WireStatement {
    QByteArray sql;
    std::vector<WireParam> params;
};

// One clerk action: an event handler, or a grid action such as leaving a row. A connection in
// disconnected mode that an operation inside the action connected stays connected until the
// outermost scope ends, and is released then: the action costs one connection, however many
// statements it runs, and between actions none is held. Scopes nest; they live on the GUI thread.
class ActionScope {
public:
    ActionScope();
    ~ActionScope();
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

    static bool active();
};

class Connection {
public:
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }

    // Changing server, port or database to another value closes an open connection.
    void setServer(const QString &server);
    void setPort(int port);
    void setDatabase(const QString &database);
    const QString &server() const { return m_server; }
    int port() const { return m_port; }
    const QString &database() const { return m_database; }

    void setUsername(const QString &user) { m_user = user; }
    void setPassword(const QString &password) { m_password = password; }
    const QString &username() const { return m_user; }

    // Refused on an open connection unless the mode in use stays the same. sslMode() is the mode in
    // use: verify-full while root certificates are set.
    void setSslMode(SslMode mode);
    SslMode sslMode() const { return m_rootCertificates.isEmpty() ? m_sslMode : SslMode::VerifyFull; }

    // The CA certificates (PEM text) the server must prove itself with. While they are set the
    // connection uses TLS, checks that the server's certificate chains to one of them and names the
    // server as it is given here (verify-full), whatever SSL mode is asked, and trusts no other CA:
    // a server that cannot prove itself is refused, never used without TLS. Empty (the default): the
    // asked mode applies, with no CA to check a certificate against. A change closes an open
    // connection.
    void setRootCertificates(const QByteArray &pem);
    const QByteArray &rootCertificates() const { return m_rootCertificates; }

    void setDisconnectedMode(bool on);
    bool disconnectedMode() const { return m_disconnected; }

    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    int connectTimeout() const { return m_connectTimeout; }

    // How long a statement waits for a row another session holds locked before it fails with
    // texts::lockedByOther; 0 waits as long as the server's default. Every statement sets it for its
    // own transaction, so it holds behind a connection pooler too.
    void setLockTimeout(int milliseconds) { m_lockTimeout = milliseconds; }
    int lockTimeout() const { return m_lockTimeout; }

    // How long a dead network may go unnoticed, in seconds (60 unless set): keepalive probes start
    // after a third of it without traffic, and data the server has not acknowledged for that long
    // ends the connection. Applies from the next connect.
    void setDeadLinkTime(int seconds) { m_deadLinkTime = seconds; }
    int deadLinkTime() const { return m_deadLinkTime; }

    // application_name the server sees; the application sets its title here.
    static void setApplicationName(const QString &name);

    bool isConnected() const { return m_conn != nullptr; }
    // How many times this connection has connected to a server since it was made.
    int connectCount() const { return m_connects; }
    void close();

    // Requests to cancel a statement, sent after the clerk gave up a wait, that have not ended yet (a
    // few at most: one that cannot be sent while that many are on their way is not sent; the
    // connection is dropped all the same).
    static int pendingCancelRequests();

    // Server process of the open connection, 0 when closed.
    int backendPid() const;
    bool usesSsl() const;

    // Holds the connection open for one operation: connects if needed, and in disconnected mode
    // releases the connection when the last lease ends.
    class Lease {
    public:
        explicit Lease(Connection &connection);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        // Runs one statement; a failed result raises Error with the server's message and SQLSTATE.
        // A connection that breaks fails with sqlstate::connectionLost, a wait the clerk cancels
        // with sqlstate::cancelled; either way the connection is closed. Only a statement that reads
        // (Resend::IfIdle) is sent once more on a new connection, and only when the old one had
        // been idle, so that it cannot have run: a write or a function call is never sent twice.
        enum class Resend { Never, IfIdle };
        ResultHandle exec(const QByteArray &sql, const std::vector<WireParam> &params = {},
                          Resend resend = Resend::Never);
        // Runs the statements in one round trip and one implicit transaction, and gives their
        // results in order. The first that fails raises as exec does, and none of them is done.
        std::vector<ResultHandle> execTogether(const std::vector<WireStatement> &statements,
                                               Resend resend = Resend::Never);

    private:
        Connection &m_connection;
    };

private:
    friend class ActionScope;
    void connect();
    ConnectParams connectParams() const;
    // Gives up the open connection after the clerk cancelled a wait on it: the server is asked to
    // cancel the statement from a thread of its own, since on a dead network the request may never
    // arrive, and the connection is closed at once.
    void abandon();
    void ensureUsable();
    void releaseIfIdle();

    QString m_name;
    QString m_server;
    int m_port = 5432;
    QString m_database;
    QString m_user;
    QString m_password;
    SslMode m_sslMode = SslMode::Prefer;
    QByteArray m_rootCertificates;
    bool m_disconnected = false;
    int m_connectTimeout = 15;
    int m_lockTimeout = 0;
    int m_deadLinkTime = 60;

    struct Finish {
        void operator()(pg_conn *conn) const;
    };
    std::unique_ptr<pg_conn, Finish> m_conn;
    int m_leases = 0;
    bool m_busy = false;
    int m_connects = 0;
    // Whether the open connection has already served a statement: a connection that was idle may have
    // been dropped by the server, and its first statement, if it only reads, is then sent once more on
    // a new one.
    bool m_fresh = false;
    // Why the server said it was ending the session, where it said so in a warning before it closed
    // the connection (a crash of another server process, an immediate shutdown) and not in a result.
    std::optional<ServerReport> m_goodbye;
};

} // namespace korvat::pg
