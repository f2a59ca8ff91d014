/*
 * Drives the login dialog end to end against the sandbox directory and company databases. Each
 * test builds a World, opens a Session on it, types into the three boxes and presses Login, then
 * checks four things: the error texts the World's presenter collected, the eight context fields of
 * dmCon, where conZub points, and the last-login file. Most looped cases get a fresh World, so SQL
 * that one case runs to break a table does not reach the next. A press saves the last-login file
 * before any lookup, and a later showing of the dialog reads it back, so the order of presses and
 * showings within a test matters.
 */
#include "login_world.h"

#include "platform/memtable/memtable.h"
#include "platform/pg/error.h"
#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace login_test;
using korvat::forms::Application;
using korvat::pg::SslMode;

namespace {

// Eight distinct values, one per context field in Session::context order, so a check can tell
// exactly which fields a failing press overwrote.
const QStringList earlier{"earlier company", "earlier user", "earlier pass", "earlier db",
                          "earlier role",    "earlier pl",   "earlier jas",  "earlier protocol"};

// conZub at its stored settings, as no login has moved it.
void expectConZubUntouched(const TdmCon &dm, const char *label)
{
    // The host and port expected are the ones settingsFor gives. The Require mode sets this state
    // apart from the Prefer that a found company leaves behind.
    EXPECT_EQ(dm.conZub.server(), initialCompanyServer) << label;
    EXPECT_EQ(dm.conZub.port(), initialCompanyPort) << label;
    EXPECT_EQ(dm.conZub.database(), "zub1") << label;
    EXPECT_EQ(dm.conZub.sslMode(), SslMode::Require) << label;
}

void expectConZubAt(const TdmCon &dm, const TestDatabase &db, const char *label)
{
    // Once a login has found the company, conZub carries the host, port and database of that
    // company's directory row, and its mode has been lowered to Prefer.
    EXPECT_EQ(dm.conZub.server(), db.server().host) << label;
    EXPECT_EQ(dm.conZub.port(), db.server().port) << label;
    EXPECT_EQ(dm.conZub.database(), db.name()) << label;
    EXPECT_EQ(dm.conZub.sslMode(), SslMode::Prefer) << label;
}

// The error a query on a connection like conZubMob raises against the directory.
QString directoryError(const World &world)
{
    // A separate connection with the directory's settings and Require mode. The message it fails
    // with is therefore the very text the dialog shows when the directory server offers no TLS.
    korvat::pg::Connection probe(QStringLiteral("conZubMob"));
    world.directory.configure(probe);
    probe.setSslMode(SslMode::Require);
    korvat::pg::Query query(QStringLiteral("probe"), &probe);
    query.setSql(QStringLiteral("select 1"));
    try {
        query.open();
    } catch (const korvat::pg::Error &e) {
        return e.message();
    }
    // Returned on success so that no error list can equal it, which keeps a comparison from
    // passing on an empty string.
    return QStringLiteral("<the directory accepted the connection>");
}

} // namespace

TEST(Login, SuccessFillsTheContextAndPointsConZubAtTheCompany)
{
    World world;
    Session s(world);
    // Filling the context first shows that a success overwrites all eight fields, not only empty
    // ones.
    s.setContext(earlier);

    EXPECT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk);

    EXPECT_EQ(world.errors, QStringList());
    // The protocol is http because the jas_ip value that addCompany inserts contains 8080.
    EXPECT_EQ(s.context(), QStringList({"Firma", "ion", "secret", world.erp.name(), "admin", "PL 1", "srv:8080", "http"}));
    expectConZubAt(s.dmCon, world.erp, "success");
    // The three data sets used to decide the login are closed again afterwards, while
    // dsAplicatieMobEmitent and dsEu stay open.
    EXPECT_FALSE(s.dmCon.dsEmitent.isOpen());
    EXPECT_FALSE(s.dmCon.dsAplicatieMob.isOpen());
    EXPECT_FALSE(s.frmLogin.dsZubMobil.isOpen());
    EXPECT_TRUE(s.dmCon.dsAplicatieMobEmitent.isOpen());
    EXPECT_TRUE(s.dmCon.dsEu.isOpen());
    // Success empties the password box, and the saved row holds only company and user.
    EXPECT_EQ(s.frmLogin.Edit3->text(), "");
    EXPECT_EQ(world.savedRows(), QStringList{"Firma|ion"});
}

// Each check of the sequence, with what the steps before it leave behind.
TEST(Login, EachFailureShowsItsMessageAndKeepsWhatTheEarlierStepsDid)
{
    // How far a failing press got. BeforeCompany leaves conZub untouched, CompanyFound has moved
    // conZub to the company, and ContextFilled has also written the first six context fields.
    enum Reached { BeforeCompany, CompanyFound, ContextFilled };
    const QString title = Application::titleFromExecutable(QCoreApplication::applicationFilePath());
    const struct {
        const char *label;
        const char *directorySql;
        const char *erpSql;
        const char *company;
        const char *user;
        const char *password;
        // Compared through Application::errorText, which in the other tests yields these words
        // with a final period.
        QString message;
        Reached reached;
    } cases[] = {
        {"directory query fails", "alter table m_firma drop column pw_hash_type", nullptr, "Firma", "ion", "secret",
         "dsZubMobil: Field 'pw_hash_type' not found", BeforeCompany},
        {"company typed with a trailing blank", nullptr, nullptr, "Firma ", "ion", "secret", "Companie inexistenta",
         BeforeCompany},
        {"company query fails", nullptr, "alter table emitent drop column cnp", "Firma", "ion", "secret",
         "dsEmitent: Field 'cnp' not found", CompanyFound},
        {"wrong password", nullptr, nullptr, "Firma", "ion", "Secret", "User, Password eronate", CompanyFound},
        {"user in other letter case", nullptr, nullptr, "Firma", "Ion", "secret", "User, Password eronate",
         CompanyFound},
        {"application not active", nullptr, "update aplicatie_mob set activ = false", "Firma", "ion", "secret",
         "Aplicatia " + title + " nu este disponibila", CompanyFound},
        {"application not enabled for the user", nullptr, "delete from aplicatie_mob_emitent", "Firma", "ion",
         "secret", "Aplicatia " + title + " nu este disponibila pentru user-ul ion", CompanyFound},
        {"company row without jas_ip", nullptr, "alter table eu drop column jas_ip", "Firma", "ion", "secret",
         "dsEu: Field 'jas_ip' not found", ContextFilled},
    };
    // A fresh World per case, because its SQL drops columns or rows that the next case needs.
    for (const auto &c : cases) {
        World world;
        if (c.directorySql)
            world.directory.exec(c.directorySql);
        if (c.erpSql)
            world.erp.exec(c.erpSql);
        Session s(world);
        s.setContext(earlier);

        // A failed press leaves the dialog open, so login returns 0 rather than a modal result.
        EXPECT_EQ(s.login(c.company, c.user, c.password), 0) << c.label;

        EXPECT_EQ(world.errors, QStringList{Application::errorText(c.message)}) << c.label;
        // The row is saved even though the login failed, with the company exactly as typed,
        // trailing blank included.
        EXPECT_EQ(world.savedRows(), QStringList{QString(c.company) + "|" + c.user}) << c.label;
        QStringList expected = earlier;
        expected[0] = c.company;
        if (c.reached == ContextFilled)
            expected = QStringList{c.company, c.user, c.password, world.erp.name(), "admin", "PL 1"} + earlier.mid(6);
        EXPECT_EQ(s.context(), expected) << c.label;
        if (c.reached == BeforeCompany)
            expectConZubUntouched(s.dmCon, c.label);
        else
            expectConZubAt(s.dmCon, world.erp, c.label);
        // Whichever step failed, the three lookup data sets are closed again.
        EXPECT_FALSE(s.dmCon.dsEmitent.isOpen()) << c.label;
        EXPECT_FALSE(s.dmCon.dsAplicatieMob.isOpen()) << c.label;
        EXPECT_FALSE(s.frmLogin.dsZubMobil.isOpen()) << c.label;
        // Unlike a success, a failure leaves all three boxes filled, the password included.
        EXPECT_EQ(QStringList({s.frmLogin.Edit1->text(), s.frmLogin.Edit2->text(), s.frmLogin.Edit3->text()}),
                  QStringList({c.company, c.user, c.password}))
            << c.label;
    }
}

TEST(Login, PasswordValueFollowsTheDirectorysHashType)
{
    // A single World serves every case. Each case rewrites the hash type and the stored password
    // before making a new Session, and the error list is cleared by hand.
    World world;
    const struct {
        const char *hashType;   // SQL
        const char *stored;     // operator_parola
        const char *typed;
    } cases[] = {
        {"null", "secret", "secret"},
        {"''", "secret", "secret"},
        {"'HashSHA2'", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "abc"},
        {"'hashsha2'", "abc", "abc"},
        {"'HashSHA2 '", "abc", "abc"},
        {"'HashSHA2'", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", ""},
        {"'HashSHA2'", "6dcf62a2bd7eb90cf724ffdf5279d2be3df6b159f80f7d080c5448131195bc0d", "parolă"},
    };
    // Only the exact spelling 'HashSHA2' pairs with a stored value that differs from the typed
    // text. Null, empty, another letter case and a trailing blank all store the typed text itself
    // and still log in, so hashing is chosen by an exact match of the type name.
    for (const auto &c : cases) {
        const QString label = QStringLiteral("%1, typed \"%2\"").arg(c.hashType, QString::fromUtf8(c.typed));
        world.directory.exec(QStringLiteral("update m_firma set pw_hash_type = %1").arg(c.hashType));
        world.erp.exec(QStringLiteral("update emitent set operator_parola = %1").arg(sqlLiteral(c.stored)));
        world.errors.clear();
        Session s(world);

        EXPECT_EQ(s.login("Firma", "ion", QString::fromUtf8(c.typed)), korvat::forms::Dialog::mrOk) << label.toStdString();
        EXPECT_EQ(world.errors, QStringList()) << label.toStdString();
        // The context keeps the typed password, not the value compared against operator_parola.
        EXPECT_EQ(s.dmCon.glUserPass, QString::fromUtf8(c.typed)) << label.toStdString();
    }
}

TEST(Login, JasProtocolIsHttpOnlyForAnAddressContaining8080)
{
    World world;
    const struct {
        const char *jasIp;  // SQL
        const char *protocol;
    } cases[] = {
        {"'srv:8080'", "http"}, {"'10.1.1.1:18080'", "http"}, {"''", "https"}, {"null", "https"}, {"'srv:443'", "https"},
    };
    for (const auto &c : cases) {
        world.erp.exec(QStringLiteral("update eu set jas_ip = %1").arg(c.jasIp));
        Session s(world);
        ASSERT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk) << c.jasIp;
        // A null jas_ip reaches the context as an empty string, hence the coalesce in the expected
        // value.
        EXPECT_EQ(s.dmCon.glJasIP, world.erp.scalar("select coalesce(jas_ip, '') from eu")) << c.jasIp;
        EXPECT_EQ(s.dmCon.glJasProtocol, c.protocol) << c.jasIp;
    }
}

TEST(Login, DirectoryMustBeEncryptedTheCompanyDatabaseNeedNotBe)
{
    {
        // Directory without TLS: the press fails with the error a Require connection gets, nothing
        // past the directory runs, and only the company field of the context is written.
        World plainDirectory(false, true);
        Session s(plainDirectory);
        s.setContext(earlier);
        EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
        EXPECT_EQ(plainDirectory.errors, QStringList{Application::errorText(directoryError(plainDirectory))});
        EXPECT_FALSE(s.dmCon.conZubMob.isConnected());
        expectConZubUntouched(s.dmCon, "plain directory");
        EXPECT_EQ(s.context(), QStringList{"Firma"} + earlier.mid(1));
    }
    {
        // Company database without TLS: the login succeeds, since conZub asks only for Prefer.
        World plainCompany(true, false);
        Session s(plainCompany);
        EXPECT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk);
        EXPECT_EQ(plainCompany.errors, QStringList());
        EXPECT_EQ(s.dmCon.glDataBase, plainCompany.erp.name());
    }
}

// A program built with CA certificates for a connection verifies that connection's server through
// the whole login: the company connection stays at verify-full where the login asks for prefer, and
// a server that cannot prove itself ends the login with libpq's reason. The sandbox's certificate
// names localhost, so the servers are reached by that name.
TEST(Login, CaCertificatesBuiltInKeepEachServerVerified)
{
    // Two roots of trust: the sandbox's own, which signed the servers' certificates, and an
    // unrelated one from the source tree, which did not.
    const QByteArray sandboxCa = korvat::test::sandboxCertificate();
    QFile unrelatedFile(QStringLiteral(KORVAT_SOURCE_DIR "/tests/platform/pg/unrelated-ca.pem"));
    ASSERT_TRUE(unrelatedFile.open(QIODevice::ReadOnly));
    const QByteArray unrelatedCa = unrelatedFile.readAll();
    const struct Case {
        const char *label;
        QByteArray directoryCa;
        QByteArray companyCa;
        bool companyTls;
        // "" when the login succeeds; else a part of the error shown.
        const char *error;
    } cases[] = {
        {"company CA: verified in spite of the login's prefer", {}, sandboxCa, true, ""},
        {"company CA, company server without TLS: no fallback to plain text", {}, sandboxCa, false,
         "server does not support SSL"},
        {"company CA that did not sign the server's certificate", {}, unrelatedCa, true, "certificate verify failed"},
        {"directory CA", sandboxCa, {}, true, ""},
        {"directory CA that did not sign the server's certificate", unrelatedCa, {}, true, "certificate verify failed"},
    };
    for (const Case &c : cases) {
        // A fresh World per case, since company TLS can only be chosen in the constructor.
        World world(true, c.companyTls);
        // Both the company row and conZubMob are pointed at localhost, the name on the sandbox
        // certificate, so verify-full can fail only through the CA chosen.
        world.directory.exec("update m_firma set ip = 'localhost'");
        TdmCon::Settings settings = Session::settingsFor(world);
        settings.directoryRootCertificates = c.directoryCa;
        settings.companyRootCertificates = c.companyCa;
        Session s(world, settings);
        // Set after construction, because the Session constructor configures conZubMob from the
        // directory and would overwrite an earlier change.
        s.dmCon.conZubMob.setServer(QStringLiteral("localhost"));

        const int result = s.login("Firma", "ion", "secret");
        // Checked after the press, whether it passed or failed, so the login's own request for
        // prefer has not lowered the mode.
        if (!c.directoryCa.isEmpty()) {
            EXPECT_EQ(s.dmCon.conZubMob.sslMode(), SslMode::VerifyFull) << c.label;
        }
        if (!c.companyCa.isEmpty()) {
            EXPECT_EQ(s.dmCon.conZub.sslMode(), SslMode::VerifyFull) << c.label;
        }
        // An empty error text marks a case that must succeed.
        if (*c.error == 0) {
            EXPECT_EQ(result, korvat::forms::Dialog::mrOk) << c.label;
            EXPECT_EQ(world.errors, QStringList()) << c.label;
            EXPECT_EQ(s.dmCon.glDataBase, world.erp.name()) << c.label;
        } else {
            EXPECT_EQ(result, 0) << c.label;
            ASSERT_EQ(world.errors.size(), 1) << c.label;
            EXPECT_TRUE(world.errors[0].contains(QLatin1String(c.error))) << c.label << "\n" << world.errors[0].toStdString();
            // No setContext here, so an empty database field shows the login never reached filling
            // the context.
            EXPECT_EQ(s.dmCon.glDataBase, "") << c.label;
        }
    }
}

TEST(Login, LastLoginFileRemembersCompanyAndUserButNeverThePassword)
{
    World world;
    // A new account whose roaming folder does not exist yet.
    world.folder = world.home.filePath("config");
    {
        Session s(world);
        s.show();
        // A folder that does not exist counts as no file: the boxes start empty and no error is
        // shown.
        EXPECT_EQ(s.frmLogin.Edit1->text(), "");
        EXPECT_EQ(s.frmLogin.Edit2->text(), "");

        // Nothing typed: a table without a row is saved, and the empty name is looked up.
        QTest::mouseClick(s.frmLogin.Button1, Qt::LeftButton);
        // Even with all boxes empty the press writes the file, with no row, and then looks up the
        // empty company, which is not found.
        EXPECT_EQ(world.errors, QStringList{"Companie inexistenta."});
        // An empty list rather than "<no file>" shows the missing config folder was created for
        // the save.
        EXPECT_EQ(world.savedRows(), QStringList());

        EXPECT_EQ(s.login("Frima", "ion", "pa55word"), 0);
        EXPECT_EQ(world.errors, QStringList({"Companie inexistenta.", "Companie inexistenta."}));
        EXPECT_EQ(world.savedRows(), QStringList{"Frima|ion"});
        // The raw bytes are searched, not just the parsed rows, so the password appears nowhere in
        // the file.
        EXPECT_FALSE(world.savedBytes().contains("pa55word"));

        // The close box cancels; the next showing offers the mistyped company again and keeps the
        // password as typed.
        s.frmLogin.close();
        EXPECT_EQ(s.frmLogin.result(), korvat::forms::Dialog::mrCancel);
        // This edit is discarded: the next showing refills the company and user boxes from the
        // saved row. The password is not in the file, so it comes back only because the box itself
        // still holds it.
        s.frmLogin.Edit1->setText("changed after the press");
        s.show();
        EXPECT_EQ(s.frmLogin.Edit1->text(), "Frima");
        EXPECT_EQ(s.frmLogin.Edit2->text(), "ion");
        EXPECT_EQ(s.frmLogin.Edit3->text(), "pa55word");

        EXPECT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk);
        EXPECT_FALSE(world.savedBytes().contains("secret"));
    }
    // The next run of the program.
    Session next(world);
    // A new Session over the same folder: the boxes come from the file and the password box starts
    // empty.
    next.show();
    EXPECT_EQ(next.frmLogin.Edit1->text(), "Firma");
    EXPECT_EQ(next.frmLogin.Edit2->text(), "ion");
    EXPECT_EQ(next.frmLogin.Edit3->text(), "");
    // Showing a good file adds no error to the two from the failed presses.
    EXPECT_EQ(world.errors.size(), 2);
}

TEST(Login, FolderThatCannotBeWrittenFailsEveryPressBeforeAnyLookup)
{
    World world;
    // Root ignores permission bits; a folder below a regular file can be neither made nor written.
    QFile blocker(world.home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    world.folder = world.home.filePath("blocker/roaming");
    QString saveError;
    {
        // The expected message comes from MemTable itself saving to the same path, so the test
        // does not depend on the wording of the system's error.
        korvat::memtable::MemTable probe(QStringLiteral("dsLogin"));
        probe.open();
        try {
            probe.saveToFile(world.lastLoginPath());
        } catch (const korvat::memtable::Error &e) {
            saveError = Application::errorText(e.message());
        }
    }
    ASSERT_FALSE(saveError.isEmpty());

    Session s(world);
    s.setContext(earlier);
    // Two presses give the same error twice. The save is tried before the directory is queried, so
    // the context stays as it was and conZubMob never connects.
    EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
    EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);

    EXPECT_EQ(world.errors, QStringList({saveError, saveError}));
    EXPECT_EQ(s.context(), earlier);
    EXPECT_FALSE(s.dmCon.conZubMob.isConnected());
    expectConZubUntouched(s.dmCon, "unwritable folder");
}

// A file that cannot be read: its error once per showing, empty boxes, and the next press saves a
// good file over it.
#ifdef Q_OS_WIN
TEST(Login, LastLoginFileAnotherProcessHoldsOpenStaysWholeAndEveryPressFails)
{
    World world;
    {
        Session first(world);
        // A first successful login leaves a good file, whose bytes are compared at the end.
        ASSERT_EQ(first.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk);
    }
    const QByteArray saved = world.savedBytes();
    ASSERT_FALSE(saved.isEmpty());
    {
        const korvat::test::HeldOpenByAnotherProcess holder(world.lastLoginPath());
        ASSERT_EQ(holder.failure(), QString());
        Session s(world);
        s.setContext(earlier);
        EXPECT_EQ(s.login("Alta", "ana", "secret"), 0);
        const QString prefix =
            QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(world.lastLoginPath()));
        ASSERT_EQ(world.errors.size(), 1);
        // Requiring more than two characters after the prefix demands some reason from the system
        // without depending on its wording.
        EXPECT_TRUE(world.errors[0].startsWith(prefix) && world.errors[0].size() > prefix.size() + 2)
            << world.errors[0].toStdString();
        EXPECT_EQ(s.context(), earlier);
        EXPECT_FALSE(s.dmCon.conZubMob.isConnected());
    }
    // Once the holder is gone the file is byte for byte the first run's, and no other file lies
    // beside it in the folder.
    EXPECT_EQ(world.savedBytes(), saved);
    EXPECT_EQ(QDir(world.folder).entryList(QDir::Files), QStringList{"ZubPirel.json"});
}
#endif

TEST(Login, BadLastLoginFileIsShownOnceAndReplacedByTheNextPress)
{
    const struct {
        const char *label;
        QByteArray content;
    } cases[] = {
        {"cut short", R"({"table": "dsLogin", "fields": [], "rows": [{"company": "Fi)"},
        {"a value that is no text", R"({"table": "dsLogin", "fields": [], "rows": [{"company": 7}]})"},
    };
    for (const auto &c : cases) {
        World world;
        Session s(world);
        // A wrong password still saves the row, and the reshowing proves the good file is read
        // back before it is spoiled.
        EXPECT_EQ(s.login("Firma", "ion", "wrong"), 0) << c.label;
        s.frmLogin.close();
        s.show();
        ASSERT_EQ(s.frmLogin.Edit1->text(), "Firma") << c.label;
        world.errors.clear();
        QFile file(world.lastLoginPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();

        QString loadError;
        // The expected error comes from a MemTable loading the same file with a company field of
        // the dialog's 200-character length, so the message need not be known here.
        korvat::memtable::MemTable probe(QStringLiteral("dsLogin"));
        probe.addStringField(QStringLiteral("company"), 200);
        try {
            probe.loadFromFile(world.lastLoginPath());
        } catch (const korvat::memtable::Error &e) {
            loadError = Application::errorText(e.message());
        }

        // Each showing reads the bad file again and reports it once more, giving one error per
        // showing.
        for (int showing = 1; showing <= 2; ++showing) {
            s.frmLogin.close();
            s.show();
            EXPECT_EQ(world.errors.size(), showing) << c.label;
            EXPECT_EQ(world.errors.value(showing - 1), loadError) << c.label;
            EXPECT_EQ(s.frmLogin.Edit1->text(), "") << c.label;
            EXPECT_EQ(s.frmLogin.Edit2->text(), "") << c.label;
        }

        // The press replaces the bad file without adding an error, so the count stays at two.
        EXPECT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk) << c.label;
        EXPECT_EQ(world.errors.size(), 2) << c.label;
        EXPECT_EQ(world.savedRows(), QStringList{"Firma|ion"}) << c.label;
    }
}

#ifndef Q_OS_WIN
// What stands where the last-login file is kept but is no regular file of a bounded size is passed
// over as a missing file: the dialog shows at once, with empty boxes and no error. A press replaces a
// file that is only too large; a folder, a link (whose target is the clerk's own file) or a FIFO it
// refuses and leaves standing.
TEST(Login, LastLoginPlaceHoldingNoRegularFileIsPassedOver)
{
    const QByteArray goodFile = R"({"table": "dsLogin", "fields": [], "rows": [{"company": "Alta", "username": "ana"}]})";
    const struct {
        const char *label;
        std::function<void(const World &)> plant;
        const char *refusal; // of the press; none when the press logs in
    } cases[] = {
        {"larger than a last-login file",
         [&](const World &world) {
             QFile file(world.lastLoginPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // A file a reader would otherwise accept, padded with blanks past maxFileSize, so
             // that its size is the only thing against it.
             file.write(goodFile + QByteArray(korvat::memtable::MemTable::maxFileSize, ' '));
         },
         nullptr},
        {"a folder", [](const World &world) { ASSERT_TRUE(QDir().mkdir(world.lastLoginPath())); },
         "Acolo se afla altceva decat un fisier obisnuit."},
        {"a FIFO", [](const World &world) { ASSERT_EQ(mkfifo(QFile::encodeName(world.lastLoginPath()).constData(), 0600), 0); },
         "Acolo se afla altceva decat un fisier obisnuit."},
        {"a link to a good file",
         [&](const World &world) {
             // The link's target lies outside the folder. Its bytes are checked after the refused
             // press to show they were neither overwritten nor loaded into the boxes.
             QFile file(world.home.filePath("clerks-own.json"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(goodFile);
             file.close();
             ASSERT_TRUE(QFile::link(file.fileName(), world.lastLoginPath()));
         },
         "Acolo se afla o legatura simbolica, pe care programul nu o urmeaza."},
    };
    for (const auto &c : cases) {
        World world;
        // A fresh World with an existing folder, so the planted entry is the only difference
        // between cases.
        world.folder = world.home.filePath("roaming");
        QDir().mkpath(world.folder);
        c.plant(world);
        Session s(world);
        s.show();
        EXPECT_EQ(world.errors, QStringList()) << c.label;
        EXPECT_EQ(s.frmLogin.Edit1->text(), "") << c.label;
        EXPECT_EQ(s.frmLogin.Edit2->text(), "") << c.label;

        const int result = s.login("Firma", "ion", "secret");
        if (!c.refusal) {
            EXPECT_EQ(result, korvat::forms::Dialog::mrOk) << c.label;
            EXPECT_EQ(world.savedRows(), QStringList{"Firma|ion"}) << c.label;
            continue;
        }
        EXPECT_EQ(result, 0) << c.label;
        ASSERT_EQ(world.errors.size(), 1) << c.label;
        // The refusal names the path and a reason of the program's own, after Qt's create-file
        // wording.
        EXPECT_TRUE(world.errors[0].contains(QStringLiteral("Cannot create file \"%1\". %2")
                                                 .arg(world.lastLoginPath(), QString::fromUtf8(c.refusal))))
            << c.label << ": " << world.errors[0].toStdString();
        // The planted entry is left standing: no regular file has taken its place.
        EXPECT_FALSE(QFileInfo(world.lastLoginPath()).isFile() && !QFileInfo(world.lastLoginPath()).isSymLink()) << c.label;
        QFile own(world.home.filePath("clerks-own.json"));
        // For cases without this file the comparison holds trivially; for the link it proves the
        // target is unchanged.
        EXPECT_EQ(own.open(QIODevice::ReadOnly) ? own.readAll() : goodFile, goodFile) << c.label;
    }
}
#endif

TEST(Login, SecondPressPointsConZubAtTheSecondCompany)
{
    World world;
    // A second company database with default TLS, registered in the same directory under work
    // point PL 2.
    TestDatabase erp2(TestDatabase::Kind::Erp);
    world.addCompany("Firma Doi", erp2, "PL 2");
    Session s(world);

    EXPECT_EQ(s.login("Firma", "ion", "wrong"), 0);
    // The failed password check has already moved conZub to the first company, so the second press
    // must move it again rather than keep it.
    expectConZubAt(s.dmCon, world.erp, "first press");
    EXPECT_EQ(s.login("Firma Doi", "ion", "secret"), korvat::forms::Dialog::mrOk);

    EXPECT_EQ(world.errors, QStringList{"User, Password eronate."});
    expectConZubAt(s.dmCon, erp2, "second press");
    EXPECT_EQ(s.dmCon.glDataBase, erp2.name());
    EXPECT_EQ(s.dmCon.glEuPL, "PL 2");
    EXPECT_EQ(world.savedRows(), QStringList{"Firma Doi|ion"});
}

TEST(Login, KeyboardFocusEnterEscapeAndMasking)
{
    World world;
    Session s(world);
    TfrmLogin &d = s.frmLogin;
    s.show();

    // Focus starts in the password box, and four Tabs cycle through the button and back round the
    // three boxes.
    EXPECT_EQ(d.focusWidget(), d.Edit3);
    QList<QWidget *> tabbed;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        tabbed << d.focusWidget();
    }
    EXPECT_EQ(tabbed, QList<QWidget *>({d.Button1, d.Edit1, d.Edit2, d.Edit3}));

    QTest::keyClicks(d.Edit3, "abc");
    EXPECT_EQ(d.Edit3->displayText(), "***");

    d.Edit1->setText(QString(250, QLatin1Char('x')));
    // A 250-character company is cut to 200 in the box, and dsLogin's company field follows it at
    // once.
    EXPECT_EQ(d.Edit1->text().size(), 200);
    EXPECT_EQ(d.dsLogin.value("company").size(), 200);

    // Escape does not close the dialog.
    QTest::keyClick(d.Edit3, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());

    // Enter in a box presses Login.
    QTest::keyClick(d.Edit2, Qt::Key_Return);
    // The 200 x's name no company, so the press ends at the directory lookup and the dialog stays
    // open.
    EXPECT_EQ(world.errors, QStringList{"Companie inexistenta."});
    EXPECT_TRUE(d.isVisible());

    d.close();
    EXPECT_EQ(d.result(), korvat::forms::Dialog::mrCancel);
}

namespace {

#ifndef Q_OS_WIN
// A stand-in server on a Unix socket, where libpq looks for a server whose host is a folder: it
// counts the connections made to it and answers none.
class SocketListener {
public:
    // Binds the path libpq uses for a local server, made of the folder, .s.PGSQL. and the port. A
    // host naming that folder, with the erp port, would connect here.
    SocketListener(const QString &folder, int port)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QStringLiteral("%1/.s.PGSQL.%2").arg(folder).arg(port).toLocal8Bit();
        // The copy leaves room for the terminating zero, which the value-initialised address
        // already holds.
        std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
        // True only when both bind and listen succeed. The test asserts this, so that a count of
        // zero has meaning.
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~SocketListener() { ::close(m_fd); }
    bool listening() const { return m_listening; }
    // The connections waiting to be accepted, taken and closed.
    int connections()
    {
        int count = 0;
        // On the non-blocking socket, accept returns -1 once the backlog is empty, which ends the
        // loop. Each call drains the backlog, so a count covers only the time since the previous
        // call.
        for (int fd; (fd = ::accept(m_fd, nullptr, nullptr)) >= 0; ++count)
            ::close(fd);
        return count;
    }

private:
    int m_fd = -1;
    bool m_listening = false;
};
#endif

} // namespace

// A directory row whose address libpq would take for a local socket (where it never offers TLS)
// is refused before anything is sent: no startup packet, no password reaches a process listening
// there, whatever the build's certificates.
TEST(Login, CompanyAddressThatIsNoNetworkHostIsRefusedBeforeConnecting)
{
    World world;
    Session s(world);
    QTemporaryDir sockets;
    ASSERT_TRUE(sockets.isValid());
#ifndef Q_OS_WIN
    // Listens where a connection to the temporary folder on the erp port would land, so any host
    // taken as a socket folder would show in the count.
    SocketListener listener(sockets.path(), world.erp.server().port);
    ASSERT_TRUE(listener.listening());
#endif
    // An existing socket folder, an empty host, an abstract-socket name, a host list that ends in
    // that folder, two Windows-style paths and a host with a leading blank.
    const QString hosts[] = {
        sockets.path(),
        QString(),
        QStringLiteral("@korvat-abstract"),
        world.erp.server().host + QLatin1Char(',') + sockets.path(),
        QStringLiteral("C:\\Temp"),
        QStringLiteral("\\\\server\\share"),
        QStringLiteral(" ") + world.erp.server().host,
    };
    for (const QString &host : hosts) {
        world.directory.exec(QStringLiteral("update m_firma set ip = %1").arg(korvat::test::sqlLiteral(host)));
        world.errors.clear();
        // Each host is refused by the same Session, with the message naming the host exactly as
        // stored.
        EXPECT_EQ(s.login("Firma", "ion", "secret"), 0) << host.toStdString();
        EXPECT_EQ(world.errors, QStringList{QStringLiteral(
                                    "Adresa serverului firmei Firma din registrul de firme nu este valida: \"%1\". "
                                    "Anuntati administratorul registrului de firme.").arg(host)})
            << host.toStdString();
        // The refusal comes before conZub is moved.
        expectConZubUntouched(s.dmCon, "refused host");
#ifndef Q_OS_WIN
        // Checked per host, since connections drains the backlog each time.
        EXPECT_EQ(listener.connections(), 0) << host.toStdString();
#endif
    }
    world.directory.exec(QStringLiteral("update m_firma set ip = %1").arg(korvat::test::sqlLiteral(world.erp.server().host)));
    // With the real host restored, the same Session still logs in after all the refusals.
    EXPECT_EQ(s.login("Firma", "ion", "secret"), korvat::forms::Dialog::mrOk);
}
