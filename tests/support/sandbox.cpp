#include "support/sandbox.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdexcept>
#include <string_view>

namespace korvat::test {
namespace {

QString readSetting(const QString &dir, const char *name)
{
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("sandbox setting missing: " + file.fileName().toStdString());
    return QString::fromUtf8(file.readAll()).trimmed();
}

Sandbox load(const char *variable, const char *builtIn)
{
    const QString dir = qEnvironmentVariable(variable, QString::fromUtf8(builtIn));
    Sandbox s;
    s.dir = dir;
    s.host = readSetting(dir, "host");
    s.port = readSetting(dir, "port").toInt();
    s.user = readSetting(dir, "user");
    s.password = readSetting(dir, "password");
    QFile auth(dir + QStringLiteral("/auth"));
    if (auth.open(QIODevice::ReadOnly))
        s.auth = QString::fromUtf8(auth.readAll()).trimmed();
    return s;
}

pg_conn *connectTo(const Sandbox &s, const QString &database)
{
    const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = database.toUtf8(),
                     user = s.user.toUtf8(), password = s.password.toUtf8();
    // The tests' SQL is UTF-8 whatever the database's encoding.
    const char *keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "gssencmode", "client_encoding",
                          nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                            password.constData(), "prefer", "disable", "UTF8", nullptr};
    pg_conn *conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to the sandbox: " + message);
    }
    return conn;
}

void run(pg_conn *conn, const QString &sql)
{
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const auto status = PQresultStatus(res);
    const std::string message = PQresultErrorMessage(res);
    PQclear(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("sandbox SQL failed: " + message + "\n" + sql.toStdString());
}

} // namespace

const Sandbox &sandbox(bool tls)
{
    // Each read when first asked for: a run against one server alone has no folder of the other.
    if (tls) {
        static const Sandbox withTls = load("KORVAT_SANDBOX_TLS", KORVAT_SANDBOX_TLS_DIR);
        return withTls;
    }
    static const Sandbox plain = load("KORVAT_SANDBOX_PLAIN", KORVAT_SANDBOX_PLAIN_DIR);
    return plain;
}

QByteArray sandboxCertificate()
{
    static const QByteArray pem = [] {
        QFile file(sandbox(true).dir + QStringLiteral("/server.crt"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("sandbox certificate missing: " + file.fileName().toStdString());
        return file.readAll();
    }();
    return pem;
}

TestDatabase::TestDatabase(Kind kind, bool tls) : m_server(&sandbox(tls))
{
    const char *templ = kind == Kind::Directory ? "directory_template"
                        : kind == Kind::Erp     ? "erp_template"
                                                : "template0";
    create(QStringLiteral("template %1").arg(QLatin1String(templ)));
}

TestDatabase::TestDatabase(Kind kind, const QString &encoding, bool tls) : m_server(&sandbox(tls))
{
    create(QStringLiteral("encoding %1 lc_collate 'C' lc_ctype 'C' template template0").arg(sqlLiteral(encoding)));
    QStringList files;
    if (kind == Kind::Directory)
        files << QStringLiteral("directory_schema.sql");
    else if (kind == Kind::Erp)
        files << QStringLiteral("erp_schema.sql") << QStringLiteral("anexa19.sql");
    for (const QString &name : files) {
        QFile file(QStringLiteral(KORVAT_SOURCE_DIR "/db/") + name);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("schema file missing: " + file.fileName().toStdString());
        exec(QString::fromUtf8(file.readAll()));
    }
}

void TestDatabase::create(const QString &clause)
{
    // A random name rather than one made of the process id: under Wine a process id can come again
    // while an earlier test's database is still there. The name stays short and of one length, as a
    // company database's would, so windows that show it lay out alike in every run.
    pg_conn *maintenance = connectTo(*m_server, QStringLiteral("postgres"));
    try {
        for (int attempt = 1;; ++attempt) {
            m_name = QStringLiteral("t_%1").arg(QRandomGenerator::global()->bounded(10000000), 7, 10, QLatin1Char('0'));
            try {
                run(maintenance, QStringLiteral("create database %1 %2").arg(m_name, clause));
                break;
            } catch (const std::runtime_error &e) {
                if (attempt == 5 || std::string_view(e.what()).find("already exists") == std::string_view::npos)
                    throw;
            }
        }
    } catch (...) {
        PQfinish(maintenance);
        throw;
    }
    PQfinish(maintenance);
}

TestDatabase::~TestDatabase()
{
    if (m_conn)
        PQfinish(m_conn);
    try {
        // The sessions still on the database go first: a pooler in front of the server keeps its
        // connections to it open after the test's own are closed, and DROP DATABASE ... WITH (FORCE)
        // exists only from PostgreSQL 13. A pooler may hand a session one more statement meanwhile:
        // then once more.
        pg_conn *maintenance = connectTo(*m_server, QStringLiteral("postgres"));
        const QByteArray terminate =
            QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' "
                           "and pid <> pg_backend_pid()").arg(m_name).toUtf8();
        const QByteArray drop = QStringLiteral("drop database if exists %1").arg(m_name).toUtf8();
        for (int attempt = 0; attempt < 3; ++attempt) {
            PQclear(PQexec(maintenance, terminate));
            PGresult *res = PQexec(maintenance, drop);
            const bool dropped = PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
            if (dropped || PQstatus(maintenance) != CONNECTION_OK)
                break;
        }
        PQfinish(maintenance);
    } catch (...) {
        // A server stopped by the test itself: the whole sandbox goes at the end of the run.
    }
}

pg_conn *TestDatabase::admin()
{
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    if (!m_conn)
        m_conn = connectTo(*m_server, m_name);
    return m_conn;
}

void TestDatabase::exec(const QString &sql)
{
    run(admin(), sql);
}

QStringList TestDatabase::rows(const QString &sql)
{
    PGresult *res = PQexec(admin(), sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        const std::string message = PQresultErrorMessage(res);
        PQclear(res);
        throw std::runtime_error("sandbox query failed: " + message + "\n" + sql.toStdString());
    }
    QStringList out;
    for (int r = 0; r < PQntuples(res); ++r) {
        QStringList cols;
        for (int c = 0; c < PQnfields(res); ++c)
            cols << (PQgetisnull(res, r, c) ? QStringLiteral("<null>")
                                            : QString::fromUtf8(PQgetvalue(res, r, c)));
        out << cols.join(QLatin1Char('|'));
    }
    PQclear(res);
    return out;
}

QString TestDatabase::scalar(const QString &sql)
{
    const QStringList r = rows(sql);
    return r.isEmpty() ? QString() : r.first().section(QLatin1Char('|'), 0, 0);
}

void TestDatabase::configure(korvat::pg::Connection &connection) const
{
    connection.setServer(m_server->host);
    connection.setPort(m_server->port);
    connection.setDatabase(m_name);
    connection.setUsername(m_server->user);
    connection.setPassword(m_server->password);
}

QString sqlLiteral(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace korvat::test
