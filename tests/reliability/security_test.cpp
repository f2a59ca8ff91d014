// The password stays in the program's memory, values reach the server only as bound parameters and
// the names the data-access layer writes into SQL are quoted.
#include "reliability_world.h"

#include "data/login_world.h"
#include "excise/excise_world.h"
#include "excise/u_fEmcsArticole.h"
#include "platform/pg/query.h"

#include <QDirIterator>
#include <QUuid>

using namespace reliability;
using korvat::forms::Dialog;
using korvat::pg::FieldKind;
using korvat::test::TestDatabase;
using korvat::test::sqlLiteral;

namespace {

// The sandbox folder holds a file "data" that names the server's data directory, and that
// directory's "log" file is read whole; a missing file gives an empty result.
QByteArray serverLog()
{
    QFile data(korvat::test::sandbox(true).dir + QStringLiteral("/data"));
    if (!data.open(QIODevice::ReadOnly))
        return {};
    QFile log(QString::fromUtf8(data.readAll().trimmed()) + QStringLiteral("/log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Every byte of every file below folder.
QByteArray filesBelow(const QString &folder)
{
    QByteArray all;
    // Hidden files and subfolders are included, and the contents are concatenated so one
    // contains() checks them all.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace

TEST(Security, ThePasswordReachesNoFileNoLogLineAndNoErrorText)
{
    // A fresh UUID per run, so a hit in a log or a file can only come from this run's values.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    const QString password = QStringLiteral("Pw-") + unique;
    // The value stored when the company's hash type is HashSHA2, which the login sends once
    // pw_hash_type is set below.
    const QString digest = TfrmLogin::passwordValue(QStringLiteral("HashSHA2"), password);
    const QString configured = QStringLiteral("Cfg-") + unique;     // a wrong password of conZub's own
    const QStringList secrets{password, digest, configured};

    // Constructed before the world, so log lines written while the world is built are captured
    // too.
    LogCapture log;
    login_test::World world;
    // Set before the session opens its connections, so they all carry the title checked below; it
    // is cleared at the end.
    korvat::pg::Connection::setApplicationName(world.title);
    login_test::Session s(world);
    world.erp.exec(QStringLiteral("update emitent set operator_parola = %1").arg(sqlLiteral(password)));

    // The appended "x" makes the password wrong, which gives errors[0].
    EXPECT_EQ(s.login("Firma", "ion", password + "x"), 0);
    EXPECT_EQ(world.errors.value(0), "User, Password eronate.");

    // A server error on the statement that carries the password: the statement the server logs
    // holds the placeholder, not the value.
    world.erp.exec("alter table emitent rename to emitent_moved");
    // The renamed table makes the statement that binds the password fail on the server, which
    // gives errors[1].
    EXPECT_EQ(s.login("Firma", "ion", password), 0);
    EXPECT_TRUE(world.errors.value(1).contains("relation \"emitent\" does not exist")) << world.errors.value(1).toStdString();
    world.erp.exec("alter table emitent_moved rename to emitent");
    const QByteArray logged = serverLog();
    // The placeholder shows that the password was sent as the second bound parameter, not in the
    // statement text.
    EXPECT_TRUE(logged.contains("operator_parola = $2"));
    for (const QString &secret : secrets)
        EXPECT_FALSE(logged.contains(secret.toUtf8())) << "in the server's log: " << secret.toStdString();

    // A server error that quotes the refused value, for the password as typed and as its digest.
    world.erp.exec("alter table emitent alter column operator_parola type integer using null");
    // With the column an integer, the server quotes the refused value. The first login sends the
    // password and the second, after the hash type is set, its digest, which gives errors[2] and
    // errors[3].
    EXPECT_EQ(s.login("Firma", "ion", password), 0);
    world.directory.exec("update m_firma set pw_hash_type = 'HashSHA2'");
    EXPECT_EQ(s.login("Firma", "ion", password), 0);
    // "invalid input syntax for type integer", or "out of range" for a digest that starts with ten digits.
    for (const QString &error : world.errors.mid(2, 2))
        EXPECT_TRUE(error.contains("\"***\"") && error.contains("for type integer")) << error.toStdString();
    world.directory.exec("update m_firma set pw_hash_type = null");
    // Restores the column with the password as its value, so the later logins can get past it.
    world.erp.exec(QStringLiteral("alter table emitent alter column operator_parola type varchar(256) using %1").arg(sqlLiteral(password)));

    // The company server refuses conZub's own password.
    s.dmCon.conZub.setPassword(configured);
    // errors[4] comes from the company connection being refused, not from the clerk's password.
    EXPECT_EQ(s.login("Firma", "ion", password), 0);
    EXPECT_TRUE(world.errors.value(4).contains("password authentication failed")) << world.errors.value(4).toStdString();
    s.dmCon.conZub.setPassword(world.erp.server().password);

    EXPECT_EQ(s.login("Firma", "ion", password), Dialog::mrOk);
    // Five errors: one for each failed login above and none from the successful one.
    EXPECT_EQ(world.errors.size(), 5);
    // The server knows each connection by the program's title.
    EXPECT_EQ(world.directory.scalar(QStringLiteral("select application_name from pg_stat_activity where pid = %1")
                                         .arg(s.dmCon.conZubMob.backendPid())),
              world.title);
    korvat::pg::Query probe(QStringLiteral("probe"), &s.dmCon.conZub);
    probe.setSql(QStringLiteral("select current_setting('application_name') as app"));
    probe.addFields({"app S0"});
    probe.open();
    EXPECT_EQ(probe.field("app").asString(), world.title);
    korvat::pg::Connection::setApplicationName({});

    const QByteArray files = filesBelow(world.home.path());
    // The non-empty check shows the search had something to look in.
    EXPECT_FALSE(files.isEmpty());
    for (const QString &secret : secrets) {
        EXPECT_FALSE(files.contains(secret.toUtf8())) << "in a file: " << secret.toStdString();
        for (const QString &line : LogCapture::lines())
            EXPECT_FALSE(line.contains(secret)) << "in a log line: " << line.toStdString();
        for (const QString &error : world.errors)
            EXPECT_FALSE(error.contains(secret)) << "in an error: " << error.toStdString();
    }
}

// A server set to log a statement's parameters on error puts them into the error's CONTEXT, whole
// or cut, and quotes them with their quotes doubled: the login's error shows neither the password
// nor any part of it.
TEST(Security, ThePasswordReachesNoErrorWhereTheServerLogsParameters)
{
    // The apostrophe is doubled when the server quotes the value, so both forms are searched
    // below.
    const QString password = QStringLiteral("it's-my-s3cret-") + QUuid::createUuid().toString(QUuid::Id128);
    login_test::World world;
    login_test::Session s(world);
    world.erp.exec(QStringLiteral("update emitent set operator_parola = %1").arg(sqlLiteral(password)));
    const struct {
        const char *name;
        const char *setting;
        const char *breaking;
        const char *mending;
        const char *error;
    } cases[] = {
        {"a failed statement, every parameter logged", "-1", "alter table emitent rename to emitent_moved",
         "alter table emitent_moved rename to emitent", "relation \"emitent\" does not exist"},
        {"a failed statement, parameters cut", "9", "alter table emitent rename to emitent_moved",
         "alter table emitent_moved rename to emitent", "relation \"emitent\" does not exist"},
        {"a parameter the server cannot take", "-1",
         "alter table emitent alter column operator_parola type integer using null",
         "alter table emitent alter column operator_parola type varchar(256) using null", "for type integer"},
        {"a parameter the server cannot take, cut", "9",
         "alter table emitent alter column operator_parola type integer using null",
         "alter table emitent alter column operator_parola type varchar(256) using null", "for type integer"},
    };
    for (const auto &c : cases) {
        // With -1 the server logs parameters whole, and with 9 it cuts each one to at most 9
        // bytes; "it''s" and "s3cret" catch a cut or doubled fragment.
        world.erp.exec(QStringLiteral("alter database \"%1\" set log_parameter_max_length_on_error = %2")
                           .arg(world.erp.name(), QLatin1String(c.setting)));
        world.erp.exec(QString::fromLatin1(c.breaking));
        // Cleared in each case, so errors[0] is that case's one login error.
        world.errors.clear();
        EXPECT_EQ(s.login("Firma", "ion", password), 0) << c.name;
        // Mended before the assertions, so an ASSERT that ends the test still leaves the schema
        // whole.
        world.erp.exec(QString::fromLatin1(c.mending));
        ASSERT_EQ(world.errors.size(), 1) << c.name;
        const QString error = world.errors[0];
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
        // The word "parameter" also catches a CONTEXT line that introduces logged parameters.
        for (const QString &part : {password, QString(password).replace("'", "''"), QStringLiteral("it''s"),
                                    QStringLiteral("s3cret"), QStringLiteral("parameter")})
            EXPECT_FALSE(error.contains(part)) << c.name << ": " << part.toStdString() << " in " << error.toStdString();
    }
}

TEST(Security, ValuesHoldingSqlAreStoredAsTypedAndGeneratedNamesAreQuoted)
{
    {
        // The inner scope destroys the window and its world before the second part creates its own
        // database.
        excise_test::World world;
        world.db.exec("insert into articol (articol, um) values ('Bere 0.5L', 'buc'), ('Vin 0.75L', 'buc')");
        TfEmcsArticole w(world.dmCon, nullptr);
        w.show();
        // A quote and a comment that would end the statement if pasted into SQL text; stored
        // unchanged, they show the values were bound.
        const QString name = QStringLiteral("Bere'); delete from articol; --");
        const QString code = QStringLiteral("\"; drop table articol;");
        excise_test::typeIntoCell(w.cxGrid1, 0, "articol", name);
        excise_test::typeIntoCell(w.cxGrid1, 0, "cod_nc", code);
        excise_test::clickNavigator(w.cxGrid1, korvat::grid::GridNavigator::Button::Post);
        EXPECT_EQ(world.errors, QStringList());
        // The other row remains, so the delete hidden in the name never ran.
        EXPECT_EQ(world.db.rows("select articol, coalesce(cod_nc, '<null>') from articol order by articol"),
                  QStringList({name + "|" + code, "Vin 0.75L|<null>"}));
    }

    // Names that only quoting keeps apart from SQL, and a table t that they would drop.
    TestDatabase db(TestDatabase::Kind::Empty);
    const QString table = QStringLiteral("Tabel; drop table t; --");
    const QString key = QStringLiteral("Cheie \"k\"");
    const QString column = QStringLiteral("Valoare; --");
    // t is the sentinel that the injected names would drop; its count is checked at the end.
    db.exec(R"(create table t (x integer))");
    db.exec(R"(create table "Tabel; drop table t; --" ("Cheie ""k""" integer primary key, "Valoare; --" text))");
    db.exec(R"(insert into "Tabel; drop table t; --" values (1, 'unu'), (2, 'doi'))");
    korvat::pg::Connection con(QStringLiteral("conTest"));
    db.configure(con);
    korvat::pg::Query q(QStringLiteral("dsT"), &con);
    q.setSql(QStringLiteral(R"(select * from "Tabel; drop table t; --" order by 1)"));
    q.addField({key, FieldKind::Integer});
    q.addField({column, FieldKind::Memo});
    // The key column's name builds the where clause of the update and the delete, so it has to be
    // quoted as well.
    q.setUpdateTable(table, {key});
    q.open();
    // Sets the value on the row with key 1, first in the sort order, and posts it as an update.
    q.field(column).setValue(QStringLiteral("x'); drop table t; --"));
    q.post();
    // The expected rows show the delete reaching key 2, the second row.
    q.moveTo(1);
    q.deleteRecord();
    EXPECT_EQ(db.rows(R"(select * from "Tabel; drop table t; --")"), QStringList{"1|x'); drop table t; --"});
    // t surviving shows that no generated statement ran a name as SQL.
    EXPECT_EQ(db.scalar("select count(*) from pg_tables where tablename = 't'"), "1");
}
