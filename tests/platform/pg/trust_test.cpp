#include "platform/pg/error.h"
#include "platform/pg/query.h"
#include "platform/pg/trust.h"
#include "support/sandbox.h"
#include "test_rootcerts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace korvat::pg;
using korvat::test::TestDatabase;
using korvat::test::sandboxCertificate;

namespace {

enum class Ca { None, Sandbox, Unrelated };

QByteArray certificates(Ca ca)
{
    switch (ca) {
    case Ca::None: return {};
    case Ca::Sandbox: return sandboxCertificate();
    case Ca::Unrelated: return QByteArray(korvat::test::unrelatedCaCertificates);
    }
    return {};
}

// Runs one statement on the connection: the error it raised ("" when none) and whether the
// session it ran on was encrypted.
struct Outcome {
    QString error;
    bool encrypted = false;
};

Outcome runOnce(Connection &con)
{
    Query q(QStringLiteral("dsX"), &con);
    q.setSql(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"));
    q.addField({"ssl", FieldKind::Boolean});
    try {
        q.open();
    } catch (const Error &e) {
        return {e.message(), false};
    }
    return {QString(), q.field("ssl").asBoolean()};
}

// What a verified connection to the sandbox under its certificate's name says with these CAs: "" once
// it is made.
QString connectVerified(const QByteArray &pem)
{
    TestDatabase db(TestDatabase::Kind::Empty);
    Connection con(QStringLiteral("conZub"));
    db.configure(con);
    con.setServer(QStringLiteral("localhost"));
    con.setRootCertificates(pem);
    return runOnce(con).error;
}

QByteArray contents(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

} // namespace

// With CA certificates a connection proves its server, whatever mode it is asked for: the server's
// certificate must chain to one of them and name the host as the connection is given it. Without,
// the asked mode applies as it always did, and no file of the user's becomes a CA.
TEST(RootCertificates, ASetCaMeansVerifyFullWhateverModeIsAsked)
{
    TestDatabase tlsDb(TestDatabase::Kind::Empty, true);
    TestDatabase plainDb(TestDatabase::Kind::Empty, false);
    const struct Case {
        const char *label;
        TestDatabase *db;
        const char *host;
        Ca ca;
        SslMode asked;
        SslMode used;
        // "" when it connects; else a part of the error.
        QString error;
        bool encrypted;
    } cases[] = {
        {"the server's CA, its name", &tlsDb, "localhost", Ca::Sandbox, SslMode::Prefer, SslMode::VerifyFull, "", true},
        {"asking for no TLS at all changes nothing", &tlsDb, "localhost", Ca::Sandbox, SslMode::Disable,
         SslMode::VerifyFull, "", true},
        {"a CA that did not sign the server's certificate", &tlsDb, "localhost", Ca::Unrelated, SslMode::Prefer,
         SslMode::VerifyFull, "certificate verify failed", false},
        {"the certificate names localhost, not the address", &tlsDb, "127.0.0.1", Ca::Sandbox, SslMode::Require,
         SslMode::VerifyFull, "does not match host name \"127.0.0.1\"", false},
        {"no fallback to plain text", &plainDb, "localhost", Ca::Sandbox, SslMode::Prefer, SslMode::VerifyFull,
         "server does not support SSL", false},
        {"unset: prefer takes what the TLS server offers, unchecked", &tlsDb, "127.0.0.1", Ca::None, SslMode::Prefer,
         SslMode::Prefer, "", true},
        {"unset: prefer connects to a server without TLS", &plainDb, "127.0.0.1", Ca::None, SslMode::Prefer,
         SslMode::Prefer, "", false},
        {"unset: require encrypts, unchecked", &tlsDb, "localhost", Ca::None, SslMode::Require, SslMode::Require, "",
         true},
        {"unset: verify-full finds no CA, none of the user's either", &tlsDb, "localhost", Ca::None,
         SslMode::VerifyFull, SslMode::VerifyFull,
         QStringLiteral("root certificate file \"%1\" does not exist").arg(QString::fromUtf8(noFile)), false},
    };
    for (const Case &c : cases) {
        Connection con(QStringLiteral("conZub"));
        c.db->configure(con);
        con.setServer(QString::fromLatin1(c.host));
        con.setSslMode(c.asked);
        con.setRootCertificates(certificates(c.ca));
        EXPECT_EQ(con.sslMode(), c.used) << c.label;

        const Outcome outcome = runOnce(con);
        if (c.error.isEmpty()) {
            EXPECT_EQ(outcome.error, "") << c.label;
            EXPECT_EQ(outcome.encrypted, c.encrypted) << c.label;
        } else {
            EXPECT_TRUE(outcome.error.contains(c.error)) << c.label << "\n" << outcome.error.toStdString();
            EXPECT_FALSE(con.isConnected()) << c.label;
        }
    }
}

#ifdef Q_OS_WIN
// Any user may create folders in C:\. The path that names no file has a character Windows allows in
// no name, so no user can put a file there for libpq to find.
TEST(RootCertificates, NoUserCanCreateThePathThatNamesNoFile)
{
    const QString path = QFile::decodeName(noFile);
    EXPECT_FALSE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(QFileInfo::exists(path));
}
#endif

TEST(RootCertificates, ChangingTheTrustClosesAnOpenConnectionAndTheModeInUseNeverLeavesVerifyFull)
{
    TestDatabase db(TestDatabase::Kind::Empty);
    Connection con(QStringLiteral("conZub"));
    db.configure(con);
    con.setServer(QStringLiteral("localhost"));
    con.setRootCertificates(sandboxCertificate());
    ASSERT_EQ(runOnce(con).error, "");
    ASSERT_TRUE(con.isConnected());

    // The login asks for prefer on an open connection: allowed, since the mode in use stays.
    con.setSslMode(SslMode::Prefer);
    con.setSslMode(SslMode::Disable);
    EXPECT_EQ(con.sslMode(), SslMode::VerifyFull);
    con.setRootCertificates(sandboxCertificate());
    EXPECT_TRUE(con.isConnected());

    con.setRootCertificates(certificates(Ca::Unrelated));
    EXPECT_FALSE(con.isConnected());
    EXPECT_TRUE(runOnce(con).error.contains("certificate verify failed"));

    con.setRootCertificates({});
    EXPECT_EQ(con.sslMode(), SslMode::Disable);
    const Outcome plain = runOnce(con);
    EXPECT_EQ(plain.error, "");
    EXPECT_FALSE(plain.encrypted);
}

// A bundle built in from a PEM file at configure time (the test build builds in a throwaway CA the
// way the program builds in its own) is the file's certificate to the byte, and libpq reads it as a
// CA: the refusal is about the server's certificate, not about an unreadable file.
TEST(RootCertificates, ABuiltInBundleIsTheFilesCertificateAndACaToLibpq)
{
    QFile file(QStringLiteral(KORVAT_SOURCE_DIR "/tests/platform/pg/unrelated-ca.pem"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray(korvat::test::unrelatedCaCertificates), file.readAll());

    TestDatabase db(TestDatabase::Kind::Empty);
    Connection con(QStringLiteral("conZub"));
    db.configure(con);
    con.setServer(QStringLiteral("localhost"));
    con.setRootCertificates(certificates(Ca::Unrelated));
    const QString error = runOnce(con).error;
    EXPECT_TRUE(error.contains("certificate verify failed")) << error.toStdString();
    EXPECT_FALSE(error.contains("root certificate file")) << error.toStdString();
}

TEST(RootCertificates, EachSetIsWrittenOnceIntoAFileOfTheProcessOwnAndRenewedWhenItChanges)
{
    const QByteArray pem = sandboxCertificate();
    const QByteArray path = rootCertificateFile(pem);
    EXPECT_EQ(rootCertificateFile(pem), path);
    EXPECT_EQ(contents(path), pem);
    EXPECT_EQ(QFileInfo(QFile::decodeName(path)).canonicalPath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    const QByteArray other = rootCertificateFile(certificates(Ca::Unrelated));
    EXPECT_NE(other, path);
    EXPECT_EQ(contents(other), certificates(Ca::Unrelated));
    EXPECT_EQ(rootCertificateFile({}), QByteArray(noFile));

#ifdef Q_OS_WIN
    // Held open for the process's life: no program removes it meanwhile. The user's temporary
    // folder is the user's alone.
    EXPECT_FALSE(QFile::remove(QFile::decodeName(path)));
    EXPECT_EQ(rootCertificateFile(pem), path);
#else
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile(QFile::decodeName(path)).permissions() & others, QFileDevice::Permissions());
    // Removed from under the process (a cleaner of old temporary files): written anew.
    ASSERT_TRUE(QFile::remove(QFile::decodeName(path)));
    const QByteArray renewed = rootCertificateFile(pem);
    EXPECT_EQ(contents(renewed), pem);
#endif

    // Changed by someone: written anew, the changed file is not trusted.
    const QByteArray current = rootCertificateFile(pem);
    {
        QFile changed(QFile::decodeName(current));
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write(certificates(Ca::Unrelated));
    }
    const QByteArray rewritten = rootCertificateFile(pem);
    EXPECT_EQ(contents(rewritten), pem);

    EXPECT_EQ(connectVerified(pem), "");
}

// A user's temporary folder may be named with letters outside the system's code page (on Windows
// libpq looks files up in that code page): the file still reaches libpq.
TEST(RootCertificates, ATemporaryFolderNamedWithAnyLettersServes)
{
    // Beside the test program: on Windows the file stays until the process ends, so this folder is
    // emptied by the next run.
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("temp \u0218tefan \u021A\u0103ran"));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
#ifdef Q_OS_WIN
    const auto setTemp = [](const QString &value) {
        for (const wchar_t *name : {L"TMP", L"TEMP"})
            SetEnvironmentVariableW(name, value.isEmpty() ? nullptr : reinterpret_cast<const wchar_t *>(value.utf16()));
    };
    const QString before = qEnvironmentVariable("TMP");
#else
    const auto setTemp = [](const QString &value) {
        if (value.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", QFile::encodeName(value));
    };
    const QString before = qEnvironmentVariable("TMPDIR");
#endif
    setTemp(QDir::toNativeSeparators(folder));
    // Bytes this process has not written yet: the file goes into the folder above.
    const QByteArray pem = sandboxCertificate() + "\n";
    QByteArray path;
    try {
        path = rootCertificateFile(pem);
    } catch (const Error &e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    setTemp(before);
    // The path may be the short form of the folder's name: the file is found by its contents.
    const QStringList written = QDir(folder).entryList({QStringLiteral("korvat-rootcerts-*.pem")});
    EXPECT_EQ(written.size(), 1) << path.toStdString();
    EXPECT_EQ(contents(path), pem) << path.toStdString();

    EXPECT_EQ(connectVerified(pem), "");
    QDir(folder).removeRecursively();
}
