// The TLS key exchange of the program's connections: the client's first flight carries a key share
// the server accepts, so that the server never asks for another one (a HelloRetryRequest, one round
// trip more), and the system's TLS policy stays whole.
#include "platform/pg/query.h"
#include "platform/pg/trust.h"
#include "support/faultproxy.h"
#include "support/sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/ssl.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace korvat::pg;
using korvat::test::FaultProxy;
using korvat::test::Sandbox;
using korvat::test::TestDatabase;

namespace {

// ---------------------------------------------------------------------------------------------
// What a new TLS context offers, with and without the program's setting, under a system
// configuration of the test's own (korvat_tls_child).

QString tlsChild()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvat_tls_child.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvat_tls_child");
#endif
}

// The child's lines under the OpenSSL configuration file config.
QStringList describe(const char *mode, const QString &config, const char *set)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), QDir::toNativeSeparators(config));
    child.setProcessEnvironment(environment);
    QStringList arguments{QString::fromLatin1(mode)};
    if (*set)
        arguments << QString::fromLatin1(set);
    child.start(tlsChild(), arguments);
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << mode << ": " << child.errorString().toStdString() << "\n"
                      << child.readAllStandardError().toStdString();
        return {};
    }
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput()).remove(QLatin1Char('\r'));
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The text after "prefix: " of the line that starts so; "<none>" when no line does.
QString value(const QStringList &lines, const QString &prefix)
{
    for (const QString &line : lines)
        if (line.startsWith(prefix + QStringLiteral(":")))
            return line.mid(prefix.size() + 1).trimmed();
    return QStringLiteral("<none>");
}

const QString groupsLine = QStringLiteral("groups");
const QString keySharesLine = QStringLiteral("key shares");

QStringList withoutGroups(QStringList lines)
{
    lines.removeIf([](const QString &line) {
        return line.startsWith(groupsLine + QLatin1Char(':')) || line.startsWith(keySharesLine + QLatin1Char(':'));
    });
    return lines;
}

QString p256FirstOf(const QString &groups)
{
    QStringList names = groups.split(QLatin1Char(' '));
    if (names.removeAll(QStringLiteral("secp256r1")) != 1)
        return QStringLiteral("<P-256 not offered by the system: %1>").arg(groups);
    names.prepend(QStringLiteral("secp256r1"));
    return names.join(QLatin1Char(' '));
}

struct PolicyCase {
    const char *label;
    // The system's OpenSSL configuration file ("%1" stands for the folder it is in, which holds a
    // policy.cnf as well); nullptr: there is none.
    const char *config;
    // A line the context shows only because the configuration was read ("" when there is none to read).
    const char *showsPolicy;
    // A named set of the configuration's TLS commands applied on top ("" for none).
    const char *set;
    // The system chose the groups itself: they stay as they are.
    bool systemChoosesGroups;
};

const PolicyCase policyCases[] = {
    {"no configuration file", nullptr, "", "", false},
    {"a file that loads providers and sets nothing for TLS", R"(
openssl_conf = init
[init]
providers = providers
[providers]
default = default_provider
[default_provider]
activate = 1
)",
     "", "", false},
    {"a system policy: minimum protocol, cipher string with security level", R"(
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = policy
[policy]
MinProtocol = TLSv1.2
CipherString = DEFAULT:@SECLEVEL=3
)",
     "security level: 3", "", false},
    {"a strict one: TLS 1.3 alone, its suites, signature algorithms and options chosen", R"(
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = policy
[policy]
MinProtocol = TLSv1.3
Ciphersuites = TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256
SignatureAlgorithms = ECDSA+SHA384:RSA-PSS+SHA384:ed25519
Options = -SessionTicket
)",
     "protocol versions: 304 0", "", false},
    {"the policy in a file the configuration includes, spelled through a variable", R"(
level = 3
openssl_conf = init
[init]
ssl_conf = ssl
.include %1/policy.cnf
)",
     "security level: 3", "", false},
    {"the system chose its groups", R"(
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = policy
[policy]
CipherString = DEFAULT:@SECLEVEL=2
Groups = X25519:P-384
)",
     "groups: x25519 secp384r1", "", true},
    {"the system chose them under the command's older name, in other letters", R"(
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = policy
[policy]
curves = P-384:P-256
)",
     "groups: secp384r1 secp256r1", "", true},
    {"a named set besides the system default stays what it was", R"(
openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = policy
strict = strict_policy
[policy]
CipherString = DEFAULT:@SECLEVEL=2
[strict_policy]
MinProtocol = TLSv1.3
CipherString = DEFAULT:@SECLEVEL=3
)",
     "protocol versions: 304 0", "strict", false},
};

} // namespace

// The program's setting changes what a new context offers first, and nothing else: not the protocol
// versions, options, security level, cipher suites or any other part of the ClientHello the system's
// configuration gives, and not the groups a system chose itself.
TEST(TlsGroups, P256GoesFirstAndTheSystemPolicyStaysWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QFile included(folder.filePath(QStringLiteral("policy.cnf")));
        ASSERT_TRUE(included.open(QIODevice::WriteOnly));
        included.write("[ssl]\nsystem_default = policy\n[policy]\nCipherString = DEFAULT:@SECLEVEL=$level\n");
    }
    for (const PolicyCase &c : policyCases) {
        SCOPED_TRACE(c.label);
        const QString config = folder.filePath(QStringLiteral("openssl-%1.cnf").arg(&c - policyCases));
        if (c.config) {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QString::fromLatin1(c.config).arg(QDir::fromNativeSeparators(folder.path())).toUtf8());
        }
        const QStringList system = describe("system", config, c.set);
        const QStringList program = describe("program", config, c.set);
        ASSERT_FALSE(system.isEmpty());
        if (*c.showsPolicy) {
            EXPECT_TRUE(system.contains(QString::fromLatin1(c.showsPolicy)))
                << system.join(QLatin1Char('\n')).toStdString();
        }

        EXPECT_EQ(withoutGroups(program), withoutGroups(system));
        const QString groups = value(system, groupsLine);
        if (c.systemChoosesGroups) {
            EXPECT_EQ(value(program, groupsLine), groups);
            EXPECT_EQ(value(program, keySharesLine), value(system, keySharesLine));
        } else {
            EXPECT_EQ(value(program, groupsLine), p256FirstOf(groups));
            EXPECT_EQ(value(program, keySharesLine), QStringLiteral("secp256r1"));
        }
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Handshakes with the sandbox server, watched message by message.

// The random of a ServerHello that is a HelloRetryRequest: the server's request for another key share.
constexpr unsigned char retryRandom[32] = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C,
                                           0x02, 0x1E, 0x65, 0xB8, 0x91, 0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB,
                                           0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

struct Handshake {
    int serverHellos = 0;
    int retryRequests = 0;
    // The group the key exchange used (an OpenSSL NID).
    int group = 0;
    QString error;
};

void watch(int sent, int, int contentType, const void *buf, size_t len, SSL *, void *arg)
{
    const auto *bytes = static_cast<const unsigned char *>(buf);
    // type (1), length (3), legacy version (2), random (32)
    if (sent || contentType != SSL3_RT_HANDSHAKE || len < 38 || bytes[0] != SSL3_MT_SERVER_HELLO)
        return;
    auto *seen = static_cast<Handshake *>(arg);
    ++seen->serverHellos;
    if (std::memcmp(bytes + 6, retryRandom, sizeof retryRandom) == 0)
        ++seen->retryRequests;
}

void watchFromNowOn(SSL *ssl, Handshake *seen)
{
    SSL_set_msg_callback(ssl, watch);
    SSL_set_msg_callback_arg(ssl, seen);
}

struct FreeContext {
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
struct FreeSsl {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
struct Finish {
    void operator()(pg_conn *conn) const { PQfinish(conn); }
};

// A TLS handshake with the server in a context the test makes, offering groups in this order: the
// PostgreSQL request for TLS, then OpenSSL's handshake on a socket of OpenSSL's own.
Handshake ownContext(const char *groups)
{
    Handshake seen;
    const std::unique_ptr<SSL_CTX, FreeContext> context(SSL_CTX_new(TLS_client_method()));
    if (SSL_CTX_set1_groups_list(context.get(), groups) != 1) {
        seen.error = QStringLiteral("groups refused");
        return seen;
    }
    const Sandbox &server = korvat::test::sandbox(true);
    const QByteArray address = (server.host + QLatin1Char(':') + QString::number(server.port)).toLatin1();
    BIO *socket = BIO_new_connect(address.constData());
    // The SSLRequest: its length, 8, and the request code 80877103. The server answers 'S'.
    static const unsigned char request[] = {0, 0, 0, 8, 0x04, 0xD2, 0x16, 0x2F};
    char answer = 0;
    if (BIO_do_connect(socket) != 1 || BIO_write(socket, request, sizeof request) != int(sizeof request)
        || BIO_read(socket, &answer, 1) != 1 || answer != 'S') {
        BIO_free_all(socket);
        seen.error = QStringLiteral("no TLS from the server");
        return seen;
    }
    const std::unique_ptr<SSL, FreeSsl> ssl(SSL_new(context.get()));
    SSL_set_bio(ssl.get(), socket, socket);
    watchFromNowOn(ssl.get(), &seen);
    if (SSL_connect(ssl.get()) != 1)
        seen.error = QStringLiteral("handshake failed");
    seen.group = int(SSL_get_negotiated_group(ssl.get()));
    return seen;
}

// Whether bytes wait unread on the socket.
bool unread(int socket)
{
    char byte;
#ifdef Q_OS_WIN
    return ::recv(SOCKET(socket), &byte, 1, MSG_PEEK) == 1;
#else
    return ::recv(socket, &byte, 1, MSG_PEEK) == 1;
#endif
}

// A libpq connection with the TLS settings the program's connections use. libpq makes its TLS object
// and sends the ClientHello in one step, so that the first message the test can watch is the
// server's answer: the fault proxy in between holds the ClientHello until the watch is in place.
Handshake libpqConnection(const TestDatabase &db)
{
    Handshake seen;
    const Sandbox &server = db.server();
    FaultProxy proxy(server.host, server.port);
    const QByteArray host = proxy.host().toUtf8(), port = QByteArray::number(proxy.port()), dbname = db.name().toUtf8(),
                     user = server.user.toUtf8(), password = server.password.toUtf8();
    const char *keys[] = {"host",    "hostaddr", "port",   "dbname",      "user",   "password",   "passfile", "sslmode",
                          "sslsni",  "sslcert",  "sslkey", "sslrootcert", "sslcrl", "gssencmode", nullptr};
    const char *values[] = {host.constData(), host.constData(), port.constData(), dbname.constData(),
                            user.constData(), password.constData(), noFile,  "require",
                            "1",              noFile,           noFile,           noFile,
                            noFile,           "disable",        nullptr};
    const std::unique_ptr<pg_conn, Finish> conn(PQconnectStartParams(keys, values, 0));
    SSL *ssl = nullptr;
    QElapsedTimer clock;
    clock.start();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED && clock.elapsed() < 30'000) {
        if (!ssl && PQstatus(conn.get()) == CONNECTION_SSL_STARTUP) {
            // The server's 'S' must be in before the proxy holds everything: the poll that reads it
            // sends the ClientHello.
            if (!unread(PQsocket(conn.get()))) {
                QThread::msleep(1);
                continue;
            }
            proxy.setMode(FaultProxy::Mode::Stall);
        }
        polling = PQconnectPoll(conn.get());
        if (!ssl && (ssl = static_cast<SSL *>(PQsslStruct(conn.get(), "OpenSSL")))) {
            watchFromNowOn(ssl, &seen);
            proxy.setMode(FaultProxy::Mode::Pass);
        }
        QThread::msleep(1);
    }
    if (PQstatus(conn.get()) != CONNECTION_OK || !PQsslInUse(conn.get()))
        seen.error = QString::fromUtf8(PQerrorMessage(conn.get())).trimmed();
    if (ssl)
        seen.group = int(SSL_get_negotiated_group(ssl));
    return seen;
}

} // namespace

// The server takes only P-256. A first flight with X25519's key share alone first is answered with a
// HelloRetryRequest; the program's connections, once the program has connected, send P-256's and
// get none.
TEST(TlsGroups, TheFirstFlightCarriesAKeyShareTheServerTakes)
{
    TestDatabase db(TestDatabase::Kind::Empty);
    Connection con(QStringLiteral("conZub"));
    db.configure(con);
    con.setSslMode(SslMode::Require);
    Query q(QStringLiteral("dsX"), &con);
    q.setSql(QStringLiteral("select 1 as one"));
    q.addField({"one", FieldKind::Integer});
    ASSERT_NO_THROW(q.open());
    EXPECT_TRUE(con.usesSsl());

    const struct Case {
        const char *label;
        // The groups of a context of the test's own; nullptr: a libpq connection.
        const char *groups;
        bool retry;
    } cases[] = {
        {"X25519 first, as OpenSSL's default order has it", "X25519:P-256", true},
        {"P-256 first", "P-256:X25519", false},
        {"libpq, as the program's connections make it", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Handshake seen = c.groups ? ownContext(c.groups) : libpqConnection(db);
        EXPECT_EQ(seen.error, "");
        EXPECT_EQ(seen.group, NID_X9_62_prime256v1);
        // The watch saw the server's answer: a ServerHello, after a HelloRetryRequest where it asked.
        EXPECT_EQ(seen.serverHellos, c.retry ? 2 : 1);
        EXPECT_EQ(seen.retryRequests, c.retry ? 1 : 0);
    }
}
