/*
 * Tests the PostgreSQL query layer against a fresh database per test. It covers reading typed
 * values, binding parameters, connection modes and settings, posting and deleting rows, master and
 * detail queries, stored functions, lock time-outs and cancelled waits. Fixture creates table t
 * with three rows, and tableQuery builds a Query over t that declares every column with id as the
 * update key. The cancel tests install a wait-window factory through CancellingWindows; its Window
 * reports itself cancelled a set time after it appeared. The factory and the delay are
 * process-wide, so its destructor puts them back.
 */
#include "platform/pg/error.h"
#include "platform/pg/query.h"
#include "platform/pg/storedfunction.h"
#include "platform/pg/wait.h"
#include "support/casename.h"
#include "support/faultproxy.h"
#include "support/sandbox.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace korvat::pg;
using korvat::test::TestDatabase;

namespace {

// A connection of the program's own kind on a fresh database with one small table.
struct Fixture : ::testing::Test {
    // db is declared before con, so con is destroyed first. SetUp points con at db.
    TestDatabase db{TestDatabase::Kind::Empty};
    Connection con{QStringLiteral("conTest")};

    void SetUp() override
    {
        db.configure(con);
        // One column for each FieldKind that tableQuery declares.
        db.exec("create table t (id integer primary key, name varchar(20), amount double precision, "
                "day date, at timestamp, flag boolean, note text)");
        // Row 1 has an empty note and a half second in its timestamp. Row 2 is null in every
        // column except id and name. Row 3 holds 1e300, near the top of the double range.
        db.exec("insert into t values (1, 'unu', 0.1, '2026-03-31', '2026-03-31 10:20:30.5', true, ''),"
                " (2, 'doi', null, null, null, null, null), (3, 'trei', 1e300, '2025-01-10', null, false, 'x')");
    }

    // Builds a new query on the fixture's connection that declares all seven columns of t in table
    // order. Tests pass their own SQL to return fewer or extra columns of the same table.
    std::unique_ptr<Query> tableQuery(const char *sql = "select * from t order by id")
    {
        auto q = std::make_unique<Query>(QStringLiteral("dsT"), &con);
        q->setSql(QString::fromUtf8(sql));
        q->addField({"id", FieldKind::Integer, 0, true});
        q->addField({"name", FieldKind::String, 20});
        q->addField({"amount", FieldKind::Float});
        q->addField({"day", FieldKind::Date});
        q->addField({"at", FieldKind::DateTime});
        q->addField({"flag", FieldKind::Boolean});
        q->addField({"note", FieldKind::Memo});
        q->setUpdateTable(QStringLiteral("t"), {QStringLiteral("id")});
        return q;
    }
};

// Returns the message of an Error thrown by fn, or "<no error>" when it returns normally. Other
// exception types are not caught.
QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST_F(Fixture, ReadsTypedValuesAndKeepsNullApartFromEmptyText)
{
    auto q = tableQuery();
    q->open();
    ASSERT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->field("name").asString(), "unu");
    EXPECT_DOUBLE_EQ(q->field("amount").asFloat(), 0.1);
    EXPECT_EQ(q->field("day").asDate(), QDate(2026, 3, 31));
    EXPECT_EQ(q->field("at").asDateTime(), QDateTime(QDate(2026, 3, 31), QTime(10, 20, 30, 500)));
    EXPECT_TRUE(q->field("flag").asBoolean());
    // An empty text is not null, but a null note also reads as "", so only isNull tells the two
    // apart.
    EXPECT_FALSE(q->field("note").isNull());
    EXPECT_EQ(q->field("note").asString(), "");
    q->next();
    EXPECT_TRUE(q->field("note").isNull());
    EXPECT_EQ(q->field("note").asString(), "");
    // A null date reads as an invalid QDate.
    EXPECT_FALSE(q->field("day").asDate().isValid());
    q->next();
    EXPECT_DOUBLE_EQ(q->field("amount").asFloat(), 1e300);
    // Moving past the last row sets eof, while currentRow stays on that last row, index 2.
    q->next();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->currentRow(), 2);
}

// A timestamp keeps milliseconds: its fraction is rounded as the server rounds it to timestamp(3),
// half up, and a rounding up at the last instant of a day carries into the next day.
TEST_F(Fixture, TimestampsAreReadToTheMillisecondAsTheServerRoundsThem)
{
    const struct {
        const char *stored;
        QDateTime read;
    } cases[] = {
        {"2026-03-31 10:20:30", QDateTime(QDate(2026, 3, 31), QTime(10, 20, 30))},
        {"2026-03-31 10:20:30.1234", QDateTime(QDate(2026, 3, 31), QTime(10, 20, 30, 123))},
        {"2026-03-31 10:20:30.9995", QDateTime(QDate(2026, 3, 31), QTime(10, 20, 31))},
        {"2026-12-11 23:59:59.9996", QDateTime(QDate(2026, 12, 12), QTime(0, 0))},
        {"2026-12-31 23:59:59.999999", QDateTime(QDate(2027, 1, 1), QTime(0, 0))},
    };
    // Each round stores one value in row 1 and compares the layer's reading of it with the
    // server's own cast to timestamp(3). For example, .9995 rounds up to 31.000 seconds,
    // 23:59:59.9996 rounds to 00:00 of the next day, and .999999 on 31 December carries into the
    // next year.
    for (const auto &c : cases) {
        db.exec(QStringLiteral("update t set at = '%1' where id = 1").arg(QLatin1String(c.stored)));
        // The server's own rounding of the same value, which has no digits past the millisecond.
        auto q = tableQuery("select t.*, at::timestamp(3) as at3 from t order by id");
        // at3 is declared after the seven fields that tableQuery declares.
        q->addField({"at3", FieldKind::DateTime});
        q->open();
        EXPECT_EQ(q->field("at").asDateTime(), c.read) << c.stored;
        EXPECT_EQ(q->field("at3").asDateTime(), c.read) << c.stored;
    }
}

TEST_F(Fixture, DeclaredFieldsAreCheckedAtOpen)
{
    // A declared field that the statement does not return fails the open and leaves the query
    // closed.
    auto missing = tableQuery("select id, name, amount, day, at, flag from t");
    EXPECT_EQ(errorOf([&] { missing->open(); }), "dsT: Field 'note' not found");
    EXPECT_FALSE(missing->isOpen());

    auto mistyped = tableQuery("select id, name, amount::text as amount, day, at, flag, note from t");
    // The message names the field as the query's name followed by the column's, then the expected
    // kind and the server's type.
    EXPECT_EQ(errorOf([&] { mistyped->open(); }),
              "dsT: Type mismatch for field 'dsTamount', expecting: Float actual: text");

    // Columns the statement returns but the query does not declare are allowed.
    auto extra = tableQuery("select *, 42 as extra from t");
    EXPECT_NO_THROW(extra->open());

    // An empty result opens at eof, and its fields read as empty text.
    auto none = tableQuery("select * from t where id < 0");
    none->open();
    EXPECT_EQ(none->recordCount(), 0);
    EXPECT_TRUE(none->eof());
    EXPECT_EQ(none->field("name").asString(), "");
}

TEST_F(Fixture, ParametersAreBoundByNameWhateverTheCase)
{
    // The placeholders, the declaration and the setParam calls spell the names in different cases,
    // and all of them reach the same parameter.
    auto q = tableQuery("select * from t where name = :pName or day = :PDAY order by id");
    q->declareParam(QStringLiteral("pday"), ParamType::Date);
    // The text is bound as a value. No row matches it, and the count below shows the table still
    // holds three rows.
    q->setParam(QStringLiteral("PNAME"), QStringLiteral("x'); drop table t; --"));
    // pday is declared as a date, so the 23:59 time does not stop it from matching row 3's day.
    q->setParam(QStringLiteral("pDay"), QDateTime(QDate(2025, 1, 10), QTime(23, 59)));
    q->open();
    ASSERT_EQ(q->recordCount(), 1);
    EXPECT_EQ(q->field("name").asString(), "trei");
    EXPECT_EQ(db.scalar("select count(*) from t"), "3");
}

TEST_F(Fixture, DisconnectedModeConnectsPerOperationAndRowsOutliveTheConnection)
{
    con.setDisconnectedMode(true);
    auto q = tableQuery();
    q->open();
    // Right after the open the connection is already closed, yet the three rows stay readable and
    // navigable.
    EXPECT_FALSE(con.isConnected());
    EXPECT_EQ(q->recordCount(), 3);
    q->last();
    EXPECT_EQ(q->field("name").asString(), "trei");

    // No session stays open between operations. Only this test's database counts: tests running
    // beside it hold program sessions of their own. A closed session's backend leaves the activity
    // view a moment after the client has gone, so the count is given that moment.
    const auto sessions = [&] {
        // Counts the program's sessions on this test's database only.
        return db.scalar("select count(*) from pg_stat_activity where application_name = 'Korvat' "
                         "and datname = current_database()");
    };
    QString before = sessions();
    // Waits up to 100 × 50 ms, 5 s in all, for sessions that have ended to leave the activity
    // view.
    for (int i = 0; i < 100 && before != "0"; ++i) {
        QThread::msleep(50);
        before = sessions();
    }
    // The refresh must connect, read and disconnect again.
    q->refresh();
    EXPECT_FALSE(con.isConnected());

    con.setDisconnectedMode(false);
    q->refresh();
    EXPECT_TRUE(con.isConnected());
    // In normal mode one session is kept: the backend pid is the same across a refresh.
    const int pid = con.backendPid();
    q->refresh();
    EXPECT_EQ(con.backendPid(), pid);
    EXPECT_EQ(before, "0");
}

TEST_F(Fixture, ConnectionSettingsCloseOnlyWhenTheyChange)
{
    auto q = tableQuery();
    q->open();
    ASSERT_TRUE(con.isConnected());
    // Setting the same server, port and database does not close an open connection.
    con.setServer(con.server());
    con.setPort(con.port());
    con.setDatabase(con.database());
    EXPECT_TRUE(con.isConnected());
    // The same SSL mode is accepted on an open connection. A different one is refused with an
    // error and leaves the mode unchanged.
    con.setSslMode(con.sslMode());
    EXPECT_EQ(errorOf([&] { con.setSslMode(SslMode::Require); }),
              "conTest: Cannot perform this operation on an opened connection");
    EXPECT_EQ(con.sslMode(), SslMode::Prefer);

    // Each round reconnects with the fixture's settings and then changes one setting to a new
    // value, which must close the connection.
    for (const auto &change : std::vector<std::function<void()>>{
             [&] { con.setServer(QStringLiteral("localhost")); },
             [&] { con.setPort(con.port() + 1); },
             [&] { con.setDatabase(QStringLiteral("other")); }}) {
        db.configure(con);
        q->refresh();
        ASSERT_TRUE(con.isConnected());
        change();
        EXPECT_FALSE(con.isConnected());
    }
}

TEST_F(Fixture, ADroppedConnectionIsReestablishedByTheNextOperation)
{
    auto q = tableQuery();
    q->open();
    const int pid = con.backendPid();
    // Ends the session from the server side, then waits up to 50 × 20 ms for it to leave the
    // activity view.
    db.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    for (int i = 0; i < 50 && db.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)) != "0"; ++i)
        QThread::msleep(20);
    // The next operation reconnects on its own, on a new backend.
    q->refresh();
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_NE(con.backendPid(), pid);
}

TEST_F(Fixture, EnvironmentOfTheUserDoesNotChangeAConnection)
{
    // Each PG variable would redirect the connection or change its session if it were read. The
    // checks below show none of them takes effect.
    const char *vars[][2] = {{"PGHOST", "192.0.2.1"}, {"PGHOSTADDR", "192.0.2.1"}, {"PGPORT", "1"},
                             {"PGDATABASE", "nowhere"}, {"PGSSLMODE", "verify-full"}, {"PGOPTIONS", "-c search_path=nowhere"},
                             {"PGCONNECT_TIMEOUT", "1"}, {"PGCLIENTENCODING", "LATIN1"}, {"PGDATESTYLE", "SQL, DMY"},
                             {"PGTZ", "Pacific/Kiritimati"}, {"PGGEQO", "off"}, {"PGSERVICE", "nowhere"},
                             {"PGSSLMINPROTOCOLVERSION", "TLSv1.3"}, {"PGSSLMAXPROTOCOLVERSION", "TLSv1"},
                             {"PGAPPNAME", "other"}, {"PGTARGETSESSIONATTRS", "read-only"}};
    for (auto &v : vars)
        qputenv(v[0], v[1]);
    auto q = tableQuery("select t.*, current_setting('client_encoding') as enc, current_setting('search_path') as sp,"
                        " current_setting('TimeZone') as tz, current_setting('geqo') as geqo from t order by id");
    q->addField({"enc", FieldKind::String});
    q->addField({"sp", FieldKind::String});
    q->addField({"tz", FieldKind::String});
    q->addField({"geqo", FieldKind::String});
    const QString error = errorOf([&] { q->open(); });
    // Unset before the ASSERT, so a failure here does not leave the variables set for later tests.
    for (auto &v : vars)
        qunsetenv(v[0]);
    ASSERT_EQ(error, "<no error>");
    EXPECT_EQ(q->field("enc").asString(), "UTF8");
    EXPECT_NE(q->field("sp").asString(), "nowhere");
    EXPECT_NE(q->field("tz").asString(), "Pacific/Kiritimati");
    EXPECT_EQ(q->field("geqo").asString(), "on");
    EXPECT_EQ(q->field("day").asDate(), QDate(2026, 3, 31));
}

// What a DBA may set for a database or a role: dates and numbers still read and write right, and a
// row found by a date key is written. The company databases of other installations run with such
// settings, often behind a connection pooler that passes no startup option of the program's.
TEST_F(Fixture, ValuesDoNotDependOnTheServersSessionSettings)
{
    // Settings a DBA could give the database. Each round applies one setting as a database default
    // and must still read and write the same values.
    const char *settings[] = {"DateStyle = 'German'", "DateStyle = 'SQL, DMY'", "DateStyle = 'Postgres, MDY'",
                              "extra_float_digits = 0", "extra_float_digits = -15",
                              "IntervalStyle = 'sql_standard'", "TimeZone = 'Pacific/Kiritimati'"};
    db.exec("create table d (day date primary key, amount double precision, at timestamp)");
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        db.exec(QStringLiteral("alter database %1 set %2").arg(db.name(), QLatin1String(setting)));
        db.exec("delete from d; insert into d values ('2026-12-09', 0.1, '2026-12-09 23:59:58.25')");
        // Closing makes the next open start a new session, and that session takes the database's
        // new defaults.
        con.close();
        Query q(QStringLiteral("dsD"), &con);
        q.setSql(QStringLiteral("select day, amount, at from d"));
        q.addFields({"day D", "amount F", "at T"});
        q.setUpdateTable(QStringLiteral("d"), {QStringLiteral("day")});
        ASSERT_EQ(errorOf([&] { q.open(); }), "<no error>");
        EXPECT_EQ(q.field("day").asDate(), QDate(2026, 12, 9));
        // An exact comparison: 0.1 must come back as the same double even with extra_float_digits
        // lowered.
        EXPECT_EQ(q.field("amount").asFloat(), 0.1);
        EXPECT_EQ(q.field("at").asDateTime(), QDateTime(QDate(2026, 12, 9), QTime(23, 59, 58, 250)));
        q.field("amount").setValue(0.3);
        // Changes the key column itself, so the row has to be found by its old date.
        q.field("day").setValue(QDate(2026, 1, 2));
        ASSERT_EQ(errorOf([&] { q.post(); }), "<no error>");
        EXPECT_EQ(db.scalar("select day::text || ' ' || amount::text from d"), "2026-01-02 0.3");
        // Resets the database so that the next round starts from the server's defaults.
        db.exec(QStringLiteral("alter database %1 reset all").arg(db.name()));
    }
}

// A value the program cannot read fails the open with the column's name instead of an empty cell: a
// view that turns dates into the session's text cannot be declared as dates.
TEST_F(Fixture, AValueInAnotherFormFailsTheOpenNamingTheColumn)
{
    struct Case {
        const char *sql;
        const char *declaration;
        const char *error;
    } cases[] = {
        {"select null::date as v union all select 'infinity'::date", "v D",
         "dsD: Valoarea coloanei v nu poate fi citita: \"infinity\""},
        {"select 'NaN'::numeric as v", "v F", nullptr},
        {"select '0044-03-15 BC'::date as v", "v D", "dsD: Valoarea coloanei v nu poate fi citita: \"0044-03-15 BC\""},
        {"select null::date as v", "v D", nullptr},
    };
    // Each statement either fails the open, naming the column and quoting the value, or opens
    // without error. NaN and a null date both open.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        Query v(QStringLiteral("dsD"), &con);
        v.setSql(QString::fromUtf8(c.sql));
        v.addFields({c.declaration});
        EXPECT_EQ(errorOf([&] { v.open(); }), c.error ? QString::fromUtf8(c.error) : QStringLiteral("<no error>"));
    }
}

TEST(TlsModes, RequireRefusesAPlainServerAndPreferConnectsToBoth)
{
    // One server without TLS and one with it.
    TestDatabase plainDb(TestDatabase::Kind::Empty, false);
    TestDatabase tlsDb(TestDatabase::Kind::Empty, true);
    struct Case {
        TestDatabase *db;
        SslMode mode;
        bool connects;
        bool encrypted;
    };
    // Require refuses the plain server; Prefer reaches it unencrypted. Both modes encrypt with the
    // TLS server.
    for (const Case &c : {Case{&plainDb, SslMode::Require, false, false}, Case{&plainDb, SslMode::Prefer, true, false},
                          Case{&tlsDb, SslMode::Require, true, true}, Case{&tlsDb, SslMode::Prefer, true, true}}) {
        Connection con(QStringLiteral("conZubMob"));
        c.db->configure(con);
        con.setSslMode(c.mode);
        Query q(QStringLiteral("dsX"), &con);
        q.setSql(QStringLiteral("select 1 as one"));
        const QString error = errorOf([&] { q.open(); });
        EXPECT_EQ(con.isConnected(), c.connects);
        if (c.connects) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(con.usesSsl(), c.encrypted);
        } else {
            EXPECT_TRUE(error.contains("SSL", Qt::CaseInsensitive)) << error.toStdString();
            EXPECT_FALSE(q.isOpen());
        }
    }
}

TEST_F(Fixture, PostWritesOnlyTheChangedColumnsOfThatRow)
{
    db.exec("create table changes (id integer, cols text)");
    // The trigger logs, for each updated row, the sorted names of the columns whose value changed.
    // The log therefore shows exactly what each UPDATE altered.
    db.exec("create function log_changes() returns trigger language plpgsql as $$ begin "
            "insert into changes select new.id, string_agg(key, ',' order by key) from jsonb_each(to_jsonb(new)) n "
            "where n.value is distinct from to_jsonb(old) -> n.key; return new; end $$");
    db.exec("create trigger t_changes before update on t for each row execute function log_changes()");
    auto q = tableQuery();
    q->open();
    // Row index 1 holds id 2.
    q->moveTo(1);
    q->field("name").setValue(QStringLiteral("doi bis"));
    q->field("amount").setValue(2.5);
    q->field("day").setValue(QDate(2026, 12, 1));
    EXPECT_EQ(q->state(), Query::State::Edit);
    q->post();
    EXPECT_EQ(q->state(), Query::State::Browse);
    EXPECT_EQ(q->field("name").asString(), "doi bis");
    // One update, of three columns: amount, day and name.
    EXPECT_EQ(db.rows("select * from changes"), QStringList{"2|amount,day,name"});
    EXPECT_EQ(db.rows("select id, name, amount, day from t order by id"),
              (QStringList{"1|unu|0.1|2026-03-31", "2|doi bis|2.5|2026-12-01", "3|trei|1e+300|2025-01-10"}));

    // Setting a value back to what it was writes nothing.
    q->field("name").setValue(QStringLiteral("doi bis"));
    // Posting an unchanged value, and an edit followed by a post with no change, both leave the
    // log at one row.
    q->post();
    q->edit();
    q->post();
    EXPECT_EQ(db.scalar("select count(*) from changes"), "1");

    // A value read as a float posts back without drift, and NULL is written as NULL.
    q->moveTo(0);
    q->field("note").setNull();
    // 0.1 × 3 computed in double on the client must equal the server's 0.1::float8 * 3, so no
    // digit was lost on reading or writing.
    q->field("amount").setValue(q->field("amount").asFloat() * 3);
    q->post();
    EXPECT_EQ(db.rows("select note is null, amount = 0.1::float8 * 3 from t where id = 1"), QStringList{"t|t"});
}

// After a post the row is what the server holds, read with the list's own statement under its
// parameters: a column another user changed meanwhile, the columns the list computes from the
// written ones, a key the write changed. A row the list no longer holds keeps the written values.
TEST_F(Fixture, APostedRowShowsEveryColumnAsTheListReadsItFromTheServer)
{
    // The kind table and t.k let the list compute label by a join, which is used to check the
    // re-read after a post.
    db.exec("create table kind (k integer primary key, label text); insert into kind values (1, 'one'), (2, 'two');"
            "alter table t add column k integer; update t set k = 1");
    Query q(QStringLiteral("dsJoin"), &con);
    // The list's statement has a parameter, a comment and a trailing semicolon. A post re-reads
    // the row with this same statement.
    q.setSql(QStringLiteral("select t.id, t.name, t.note, t.k, kind.label, upper(t.name) as shout\n"
                            "from t left join kind on kind.k = t.k\n"
                            "where t.name <> :hidden -- the row the clerk hides\n"
                            "order by t.id\n;"));
    q.declareParam(QStringLiteral("hidden"), ParamType::String);
    q.setParam(QStringLiteral("hidden"), QStringLiteral("ascuns"));
    // The columns marked RO are computed by the statement and are not written.
    q.addFields({"id I R", "name S20", "note M", "k I", "label M RO", "shout M RO"});
    q.setUpdateTable(QStringLiteral("t"), {QStringLiteral("id")});
    q.open();
    // Formats the current row as one text, with NULL shown as <null>.
    const auto row = [&q] {
        QStringList cells;
        for (const char *field : {"id", "name", "note", "k", "label", "shout"})
            cells << (q.field(QLatin1String(field)).isNull() ? QStringLiteral("<null>") : q.field(QLatin1String(field)).asString());
        return cells.join(QLatin1Char('|'));
    };

    // Another session changes note. After the post the row must show that change too.
    db.exec("update t set note = 'alt utilizator' where id = 1");
    q.field("name").setValue(QStringLiteral("nou"));
    q.field("k").setValue(2);
    q.post();
    // k = 2 brings label "two" from the join, and shout follows the new name.
    EXPECT_EQ(row(), "1|nou|alt utilizator|2|two|NOU");
    EXPECT_FALSE(q.isModified());

    // A new key: the row is read at it.
    q.field("id").setValue(10);
    q.post();
    EXPECT_EQ(row(), "10|nou|alt utilizator|2|two|NOU");
    EXPECT_EQ(db.rows("select id, name, k from t order by id"), (QStringList{"2|doi|1", "3|trei|1", "10|nou|2"}));

    // The list would no longer show the row: it keeps what was written.
    q.field("name").setValue(QStringLiteral("ascuns"));
    q.post();
    EXPECT_EQ(row(), "10|ascuns|alt utilizator|2|two|NOU");
    EXPECT_EQ(db.scalar("select name from t where id = 10"), "ascuns");
}

TEST_F(Fixture, APostThatChangesNoRowFailsAndStaysInEditing)
{
    auto q = tableQuery();
    q->open();
    q->field("name").setValue(QStringLiteral("nou"));
    // The row goes away under the query, so the post's update changes no row.
    db.exec("delete from t where id = 1");
    // Only the first 20 characters of the message are compared.
    EXPECT_EQ(errorOf([&] { q->post(); }).left(20), QString::fromLatin1(texts::rowChangedByOther).left(20));
    EXPECT_EQ(q->state(), Query::State::Edit);
    EXPECT_EQ(q->field("name").asString(), "nou");
    // Moving away posts first: the move is refused and the cursor stays.
    EXPECT_NE(errorOf([&] { q->next(); }), "<no error>");
    // The post failed, so the move did not happen and the cursor stays on row 0.
    EXPECT_EQ(q->currentRow(), 0);
    q->cancel();
    EXPECT_EQ(q->field("name").asString(), "unu");

    // A value the server refuses leaves the row in editing with the server's message.
    q->moveTo(1);
    // This text is 35 characters, longer than varchar(20), so the server refuses it.
    q->field("name").setValue(QStringLiteral("much too long for twenty characters"));
    EXPECT_TRUE(errorOf([&] { q->post(); }).contains("too long"));
    EXPECT_EQ(q->state(), Query::State::Edit);
    q->cancel();
    EXPECT_EQ(db.scalar("select name from t where id = 2"), "doi");
}

TEST_F(Fixture, DeleteRemovesOnlyThatRow)
{
    auto q = tableQuery();
    int scrolls = 0;
    // Counts moves: the open, the moveTo(1) and the delete make 3.
    q->afterScroll = [&](Query &) { ++scrolls; };
    q->open();
    q->moveTo(1);
    q->deleteRecord();
    EXPECT_EQ(db.rows("select id from t order by id"), (QStringList{"1", "3"}));
    EXPECT_EQ(q->recordCount(), 2);
    // Deleting the middle row leaves the cursor on the row after it, trei.
    EXPECT_EQ(q->field("name").asString(), "trei");
    EXPECT_EQ(scrolls, 3);
    q->deleteRecord();
    // Deleting the last row leaves the cursor on the one before it, unu.
    EXPECT_EQ(q->field("name").asString(), "unu");
    db.exec("delete from t");
    // The server's table is already empty, so the delete changes no row, fails, and keeps the
    // listed row.
    EXPECT_EQ(errorOf([&] { q->deleteRecord(); }).left(20), QString::fromLatin1(texts::rowChangedByOther).left(20));
    EXPECT_EQ(q->recordCount(), 1);
}

TEST_F(Fixture, BeforePostRunsFirstAndADetailTakesItsParameterFromTheMaster)
{
    db.exec("create table d (name varchar(20), v integer)");
    db.exec("insert into d values ('unu', 1), ('unu', 11), ('trei', 3)");
    auto master = tableQuery();
    Query detail(QStringLiteral("dsD"), &con);
    // :name is taken from the master's field of the same name.
    detail.setSql(QStringLiteral("select v from d where name = :name order by v"));
    detail.addField({"v", FieldKind::Integer});
    detail.setMaster(master.get());
    QList<int> seen;
    // Reopens the detail on every master move and records its values, with -1 closing each row's
    // list. unu gives 1 and 11, doi gives none, trei gives 3.
    master->afterScroll = [&](Query &) {
        detail.close();
        detail.open();
        for (detail.first(); !detail.eof(); detail.next())
            seen << detail.field("v").asInteger();
        seen << -1;
    };
    // Runs before the write, turning an empty note into NULL.
    master->beforePost = [](Query &q) {
        if (q.field("note").asString().isEmpty())
            q.field("note").setNull();
    };
    master->open();
    master->next();
    master->next();
    EXPECT_EQ(seen, (QList<int>{1, 11, -1, -1, 3, -1}));

    // Row 3's note 'x' is set to empty text, and beforePost makes it NULL in the database.
    master->field("note").setValue(QString());
    master->post();
    EXPECT_EQ(db.scalar("select note is null from t where id = 3"), "t");
}

TEST_F(Fixture, AStoredFunctionKeepsItsLastExecution)
{
    db.exec("create function f(d date, s text) returns table (line text) language sql as "
            "$$ select s || ' ' || d::text union all select 'end' $$");
    StoredFunction fn(QStringLiteral("f"), &con);
    fn.setSql(QStringLiteral("SELECT * FROM f(:pdata, :ps)"));
    fn.declareParam(QStringLiteral("pdata"), ParamType::Date);
    fn.addField({"line", FieldKind::Memo, 0, false, true});
    // The parameter names differ in case from the SQL and the declaration.
    fn.setParam(QStringLiteral("pData"), QDate(2026, 11, 15));
    fn.setParam(QStringLiteral("pS"), QStringLiteral("RO1"));
    fn.execute();
    EXPECT_EQ(fn.field("line").asString(), "RO1 2026-11-15");
    fn.setParam(QStringLiteral("pS"), QStringLiteral("RO2"));
    fn.execute();
    // The second execute replaces the first one's rows: two lines, the first of them built from
    // RO2.
    EXPECT_EQ(fn.recordCount(), 2);
    EXPECT_EQ(fn.field("line").asString(), "RO2 2026-11-15");
}

// The list a window wants: every row's value in order, and the query closed again, also when a
// handler fails half-way.
TEST_F(Fixture, CollectColumnClosesTheQueryOnEveryPath)
{
    auto q = tableQuery();
    // Opens the query, collects every row's name in order, and closes it again.
    EXPECT_EQ(collectColumn(*q, q->field(QStringLiteral("name"))),
              (QStringList{QStringLiteral("unu"), QStringLiteral("doi"), QStringLiteral("trei")}));
    EXPECT_FALSE(q->isOpen());
    // Throws when the cursor reaches row 1. The error must reach the caller, and the query must
    // still end up closed.
    q->afterScroll = [](Query &query) {
        if (query.currentRow() == 1)
            throw Error(QStringLiteral("afterScroll failed"));
    };
    EXPECT_EQ(errorOf([&] { collectColumn(*q, q->field(QStringLiteral("name"))); }), QStringLiteral("afterScroll failed"));
    EXPECT_FALSE(q->isOpen());
}

// Another session holds the row locked: the post fails after the lock time-out with the message that
// says so, nothing is written, and the row stays in editing with the clerk's value until the lock goes.
TEST_F(Fixture, PostOfALockedRowFailsAfterTheLockTimeout)
{
    // A lock time-out of 500 ms.
    con.setLockTimeout(500);
    auto q = tableQuery();
    q->open();
    // The fixture's own session holds row 1 locked in an open transaction until the rollback
    // below.
    db.exec("begin; select * from t where id = 1 for update");
    q->field(QStringLiteral("name")).setValue(QStringLiteral("nou"));
    QElapsedTimer timer;
    timer.start();
    const QString error = errorOf([&] { q->post(); });
    // The post gives up long before 5 s, after the lock time-out.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(error, QString::fromLatin1(texts::lockedByOther));
    EXPECT_EQ(q->state(), Query::State::Edit);
    EXPECT_EQ(q->field(QStringLiteral("name")).asString(), QStringLiteral("nou"));
    db.exec("rollback");
    EXPECT_EQ(db.scalar("select name from t where id = 1"), "unu");
    // Once the lock is gone, the same pending edit posts without being typed again.
    q->post();
    EXPECT_EQ(db.scalar("select name from t where id = 1"), "nou");
}

namespace {

// The application's wait window as the layer sees it: it records what it was shown for and gives up
// the wait a set time after it appeared, noting when.
struct CancellingWindows {
    // The time from showing to giving up. Tests may lower it before a wait starts.
    int cancelAfterMs = 300;
    QStringList shownFor;
    // Invalid until the first time cancelled() answers true. From then on it measures time since
    // the cancel.
    QElapsedTimer cancelledAt;

    struct Window : WaitWindow {
        CancellingWindows &owner;
        QElapsedTimer shown;
        explicit Window(CancellingWindows &o) : owner(o) { shown.start(); }
        // Polled during the wait. The first true answer starts cancelledAt; later true answers
        // leave it as it is.
        bool cancelled() const override
        {
            if (shown.elapsed() < owner.cancelAfterMs)
                return false;
            if (!owner.cancelledAt.isValid())
                owner.cancelledAt.start();
            return true;
        }
    };

    // The window is due 200 ms into a wait. The factory records the text of every window it makes.
    CancellingWindows()
    {
        setWaitWindowDelay(200);
        setWaitWindowFactory([this](const QString &what) -> std::unique_ptr<WaitWindow> {
            shownFor << what;
            return std::make_unique<Window>(*this);
        });
    }
    // Removes the factory and puts the delay back to 1000 ms, because both are process-wide.
    ~CancellingWindows()
    {
        setWaitWindowFactory({});
        setWaitWindowDelay(1000);
    }
};

// act starts the operation that waits; check judges the outcome from the query, the database and
// the error text.
struct CancelCase {
    const char *what;
    const char *expected;
    void (*act)(Query &q);
    void (*check)(Query &q, TestDatabase &db, const QString &error);
};

// Lets gtest print a case by its description.
void PrintTo(const CancelCase &c, std::ostream *os) { *os << c.what; }

const CancelCase cancelCases[] = {
    {"a long select", "the cancelled message",
     [](Query &q) {
         // The query is closed and reopened on a statement that sleeps 60 s on the server.
         q.close();
         q.setSql(QStringLiteral("select t.* from t, pg_sleep(60) order by id"));
         q.open();
     },
     [](Query &q, TestDatabase &, const QString &error) {
         EXPECT_EQ(error, QString::fromLatin1(texts::cancelled));
         EXPECT_FALSE(q.isOpen());
     }},
    {"a post that a slow trigger holds", "not written, said so, and still in editing with the clerk's value",
     [](Query &q) {
         q.field(QStringLiteral("name")).setValue(QStringLiteral("nou"));
         q.post();
     },
     [](Query &q, TestDatabase &db, const QString &error) {
         EXPECT_EQ(error, QLatin1String(texts::waitCancelled) + QLatin1String(texts::outcomeNotWritten));
         EXPECT_EQ(q.state(), Query::State::Edit);
         EXPECT_EQ(q.field(QStringLiteral("name")).asString(), "nou");
         EXPECT_EQ(db.scalar("select name from t where id = 1"), "unu");
     }},
    {"a delete that a slow trigger holds", "not deleted, said so, and the row still listed",
     [](Query &q) { q.deleteRecord(); },
     [](Query &q, TestDatabase &db, const QString &error) {
         EXPECT_EQ(error, QLatin1String(texts::waitCancelled) + QLatin1String(texts::deleteOutcomeNotDeleted));
         EXPECT_EQ(q.recordCount(), 3);
         EXPECT_EQ(db.scalar("select count(*) from t"), "3");
     }},
};

struct CancelTest : Fixture, ::testing::WithParamInterface<CancelCase> {};

} // namespace

// The clerk gives up a wait: control is back at once, the server is asked to stop the statement, and
// what the program shows and the database holds agree.
TEST_P(CancelTest, ControlIsBackAtOnceAndTheOutcomeIsTold)
{
    const CancelCase &c = GetParam();
    // Every update or delete on t now sleeps 60 s in a trigger, so a post or a delete waits.
    db.exec("create function slow() returns trigger language plpgsql as "
            "$$ begin perform pg_sleep(60); return coalesce(new, old); end $$");
    db.exec("create trigger slow before update or delete on t for each row execute function slow()");
    auto q = tableQuery();
    q->open();
    // Installed after the open, so only the act's wait shows a window.
    CancellingWindows windows;
    const QString error = errorOf([&] { c.act(*q); });

    // The window must have cancelled, and control must have come back within 2 s of that.
    ASSERT_TRUE(windows.cancelledAt.isValid());
    EXPECT_LT(windows.cancelledAt.elapsed(), 2000);
    // Exactly one window, with the waiting text.
    EXPECT_EQ(windows.shownFor, QStringList{QString::fromLatin1(texts::waitingForServer)});
    c.check(*q, db, error);
    // The server got the cancel request: no statement of ours sleeps on.
    const QString sleeping = QStringLiteral("select count(*) from pg_stat_activity where query like '%pg_sleep(60)%' "
                                            "and pid <> pg_backend_pid() and datname = current_database()");
    // Gives the server up to 100 × 20 ms to end the cancelled statement.
    for (int i = 0; i < 100 && db.scalar(sleeping) != "0"; ++i)
        QThread::msleep(20);
    EXPECT_EQ(db.scalar(sleeping), "0");
}

INSTANTIATE_TEST_SUITE_P(Waits, CancelTest, ::testing::ValuesIn(cancelCases),
                         [](const ::testing::TestParamInfo<CancelCase> &info) {
                             return korvat::test::caseName(info.param.what);
                         });

// A link that takes the cancel request and never answers (a stalled router, a pooler that hangs)
// holds each request's thread as long as it lasts: however often the clerk cancels, only a few are
// ever on their way, and they end once the link does.
TEST_F(Fixture, CancelRequestsThatNeverEndStayFew)
{
    // The connection reaches the server through a proxy that can pass traffic, stall or cut it.
    korvat::test::FaultProxy proxy(db.server().host, db.server().port);
    con.setServer(proxy.host());
    con.setPort(proxy.port());
    // The count is process-wide, so only its rise from this value is checked.
    const int before = Connection::pendingCancelRequests();
    for (int round = 0; round < 6; ++round) {
        // Traffic passes, so each round's lease can connect and run select 1.
        proxy.setMode(korvat::test::FaultProxy::Mode::Pass);
        Connection::Lease lease(con);
        lease.exec("select 1");
        CancellingWindows windows;
        windows.cancelAfterMs = 100;
        // After 100 ms the proxy stops forwarding, so the cancel request that follows gets no
        // answer.
        std::thread stall([&] {
            QThread::msleep(100);
            proxy.setMode(korvat::test::FaultProxy::Mode::Stall);
        });
        // The window shows after the 200 ms delay and cancels 100 ms later. The wait must still
        // end with the cancelled message.
        const QString error = errorOf([&] { lease.exec("select pg_sleep(5)"); });
        stall.join();
        EXPECT_EQ(error, QString::fromLatin1(texts::cancelled));
        // Six cancels in all, yet never more than 4 requests pending beyond the starting count.
        EXPECT_LE(Connection::pendingCancelRequests() - before, 4);
    }
    // At least one stalled request is still pending when the rounds end.
    EXPECT_GE(Connection::pendingCancelRequests() - before, 1);
    // Cutting the links ends the stalled requests. Up to 250 × 20 ms is allowed for the count to
    // fall back.
    proxy.setMode(korvat::test::FaultProxy::Mode::Cut);
    for (int i = 0; i < 250 && Connection::pendingCancelRequests() > before; ++i)
        QThread::msleep(20);
    EXPECT_EQ(Connection::pendingCancelRequests(), before);
}
