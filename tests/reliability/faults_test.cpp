// Faults of the servers and of other users, met through the real windows: what the clerk sees, and
// that nothing the clerk typed is lost once the fault is over. The faults that stop a server run on
// a server of this test's own, so that a parallel run of the other tests does not see it stop.
#include "reliability_world.h"
#include "support/casename.h"

#include "data/login_world.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/excise_world.h"
#include "excise/u_fEmcsArticole.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/pg/error.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>

using namespace reliability;
using excise_test::clickCell;
using excise_test::clickNavigator;
using excise_test::shown;
using excise_test::typeIntoCell;
using korvat::forms::Application;
using korvat::forms::Dialog;
using korvat::grid::GridNavigator;
using korvat::pg::Query;
using korvat::test::TestDatabase;

namespace {

// Built once from the row-changed text in the same form the windows report it, so that the
// conflict rows below can compare world.errors whole against a one-item list.
const QString changedByOther = Application::errorText(QString::fromLatin1(korvat::pg::texts::rowChangedByOther));

// Two articles whose eight-character codes still fit when a later row narrows cod_nc to
// varchar(8), so that only the typed twelve-character code is refused there; Bere starts with
// grad_alcoolic 5 and code 22030001, the values the refused-value row expects to find unchanged.
void addArticles(TestDatabase &db)
{
    db.exec("insert into articol (articol, um, cod_nc, grad_alcoolic) values "
            "('Bere 0.5L', 'buc', '22030001', 5), ('Vin 0.75L', 'buc', '22042179', 12.5)");
}

// Reads one column of one article as the server's text, with a null shown as <null>; numeric
// columns come back in the server's own form, such as 5.50 for numeric(5,2). The name is spliced
// between single quotes, so it must hold none.
QString article(TestDatabase &db, const char *column, const char *name)
{
    return db.scalar(QStringLiteral("select coalesce(%1::text, '<null>') from articol where articol = '%2'")
                         .arg(QLatin1String(column), QLatin1String(name)));
}

// Finds the article's row in the grid by its shown name rather than by position; indexOf gives -1
// when the name is not listed, which the delete row checks for.
int articleRow(TfEmcsArticole &w, const char *name)
{
    return int(excise_test::shownColumn(w.cxGrid1, QStringLiteral("articol")).indexOf(QLatin1String(name)));
}

// A supplier invoice of yesterday with one excise line, so that the window lists it.
void addInvoice(TestDatabase &db, const char *number)
{
    // Each invoice starts with nr_doc_ue_baza ARC-0, the value the deleted-invoice row expects
    // cancel to bring back.
    db.exec(QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, partener, tip_doc_ue_baza, nr_doc_ue_baza) "
                           "values (current_date - 1, 'FactFI', '%1', 'Alfa', 'eDA', 'ARC-0')").arg(QLatin1String(number)));
    // The excise line is keyed by the same date, type and number as its invoice.
    db.exec(QStringLiteral("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id) "
                           "values (current_date - 1, 'FactFI', '%1', 1, 10)").arg(QLatin1String(number)));
}

// Reads doc without a where clause, so it is meant for rows holding a single invoice. The column
// may be an expression; with a concatenation, coalesce yields <null> when either part is null.
QString invoice(TestDatabase &db, const char *column)
{
    return db.scalar(QStringLiteral("select coalesce(%1, '<null>') from doc").arg(QLatin1String(column)));
}

// Presses Cauta, which the rows below use to read the invoice list from the server again.
void search(TfEmcsFacturiFurnizor &w)
{
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
}

// Tells a failure to reach a stopped server apart from an error the server sent; the row with the
// lock wait expects the opposite of the other halt rows.
bool refused(const QString &error)
{
    return error.contains(QLatin1String("Connection refused"));
}

// The backend of a connection has gone once pg_stat_activity no longer lists it (two seconds at most).
void waitUntilGone(TestDatabase &db, int pid)
{
    // Polls at most 100 times, 20 ms apart, then returns even if the backend is still listed.
    const QString sql = QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid);
    for (int i = 0; i < 100 && db.scalar(sql) != QLatin1String("0"); ++i)
        QThread::msleep(20);
}

// Each row gives the case's name, the outcome it expects and its body; only the rows that stop the
// server use the private server passed in, the rest ignore it.
const Fault faults[] = {
    {"company server stopped, then an article posted",
     "the connection error is shown and the row stays in editing with the typed value; after the restart "
     "posting stores it, and the article posted before the stop keeps its value",
     [](PrivateServer &server) {
         // The world supplies the test database, the program's connection module and the list of
         // errors the clerk was shown.
         excise_test::World world;
         addArticles(world.db);
         TfEmcsArticole w(world.dmCon, nullptr);
         w.show();
         // A post made before the stop, whose value must survive the stop and the restart.
         typeIntoCell(w.cxGrid1, articleRow(w, "Bere 0.5L"), "cod_nc", "22030009");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         ASSERT_EQ(world.errors, QStringList());

         server.halt();
         typeIntoCell(w.cxGrid1, articleRow(w, "Vin 0.75L"), "cod_nc", "22042170");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // Exactly one error: the failed post is reported once and not retried behind the clerk's
         // back.
         ASSERT_EQ(world.errors.size(), 1);
         EXPECT_TRUE(refused(world.errors[0])) << world.errors[0].toStdString();
         EXPECT_EQ(w.dsArticol.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, articleRow(w, "Vin 0.75L"), "cod_nc"), "22042170");

         server.resume();
         // Only the test's own database handle is reconnected; the window's next post has to reach
         // the restarted server by itself.
         reconnectAfterRestart(world.db);
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // Still one error, so the second post added none.
         EXPECT_EQ(world.errors.size(), 1);
         EXPECT_EQ(w.dsArticol.state(), Query::State::Browse);
         EXPECT_EQ(article(world.db, "cod_nc", "Vin 0.75L"), "22042170");
         EXPECT_EQ(article(world.db, "cod_nc", "Bere 0.5L"), "22030009");
     }},
    {"company server stopped, then the invoice list reloaded",
     "the connection error is shown and the list keeps its rows; after the restart Cauta lists the invoices "
     "anew",
     [](PrivateServer &server) {
         excise_test::World world;
         addInvoice(world.db, "FI-1");
         TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
         w.show();
         search(w);
         // Added before the stop, so a list still showing only FI-1 after the failed search proves
         // the rows were kept as they were, while the search after the restart must show FI-2 too.
         addInvoice(world.db, "FI-2");

         server.halt();
         search(w);
         ASSERT_EQ(world.errors.size(), 1);
         EXPECT_TRUE(refused(world.errors[0])) << world.errors[0].toStdString();
         EXPECT_EQ(excise_test::shownColumn(w.cxGrid1, "nr_doc"), QStringList{"FI-1"});

         server.resume();
         search(w);
         EXPECT_EQ(world.errors.size(), 1);
         EXPECT_EQ(excise_test::shownColumn(w.cxGrid1, "nr_doc"), QStringList({"FI-1", "FI-2"}));
     }},
    {"company server stopped, then a declaration generated",
     "the connection error is shown, no save dialog opens and the link keeps its text; after the restart "
     "the same press writes the file",
     [](PrivateServer &server) {
         excise_test::World world;
         // The declaration window with its data at hand; dialogs counts the save dialogs it
         // opened.
         DeclarationAtHand declaration(world.db, world.dmCon);

         server.halt();
         declaration.generate();
         ASSERT_EQ(world.errors.size(), 1);
         EXPECT_TRUE(refused(world.errors[0])) << world.errors[0].toStdString();
         EXPECT_EQ(declaration.dialogs, 0);
         EXPECT_EQ(declaration.window.LabelPathSave->text(), "");

         server.resume();
         declaration.generate();
         EXPECT_EQ(world.errors.size(), 1);
         EXPECT_EQ(declaration.dialogs, 1);
         const QString saved = declaration.window.LabelPathSave->text();
         // More than three bytes, so a file that was created but left empty does not pass.
         EXPECT_TRUE(QFileInfo(saved).size() > 3) << saved.toStdString();
     }},
    {"server stopped while an article's post waits at the server",
     "the server's error is shown and the row stays in editing with the typed value; after the restart "
     "posting stores it",
     [](PrivateServer &server) {
         excise_test::World world;
         addArticles(world.db);
         TfEmcsArticole w(world.dmCon, nullptr);
         w.show();
         // Another session holds the row, so that the program's UPDATE waits for it; the server is
         // stopped as soon as the wait shows (within 15 seconds).
         world.db.exec("begin");
         world.db.exec("select * from articol where articol = 'Bere 0.5L' for update");
         // In the script, $0 is the sandbox script and $1 the server's folder; it checks pg_locks
         // up to 150 times, 0.1 s apart, for a lock not granted, then stops the server whether or
         // not it saw one. It runs in the background because the post below only returns once the
         // server has stopped.
         BackgroundShell halter(QStringLiteral("for i in $(seq 150); do "
                                               "  n=$(\"$0\" psql \"$1\" postgres -tAc 'select count(*) from pg_locks where not granted'); "
                                               "  [ \"$n\" != 0 ] && break; sleep 0.1; "
                                               "done; \"$0\" halt \"$1\""),
                                {QStringLiteral(KORVAT_SOURCE_DIR "/scripts/pg-sandbox"), server.dir()});
         ASSERT_TRUE(halter.started());
         typeIntoCell(w.cxGrid1, articleRow(w, "Bere 0.5L"), "cod_nc", "22030009");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         ASSERT_TRUE(halter.waitForFinished(60'000));
         ASSERT_EQ(world.errors.size(), 1);
         // The error must come from the server ending the waiting statement, not from a failed
         // connection attempt.
         EXPECT_FALSE(refused(world.errors[0])) << "the post did not reach the server: " << world.errors[0].toStdString();
         EXPECT_EQ(w.dsArticol.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, articleRow(w, "Bere 0.5L"), "cod_nc"), "22030009");

         server.resume();
         reconnectAfterRestart(world.db);
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         EXPECT_EQ(world.errors.size(), 1);
         EXPECT_EQ(article(world.db, "cod_nc", "Bere 0.5L"), "22030009");
     }},
    {"directory backend terminated between two presses of Login",
     "the second press logs in on a new directory connection, encrypted as the first",
     [](PrivateServer &) {
         login_test::World world;
         login_test::Session s(world);
         // A wrong password returns 0 yet leaves the directory connection open, which gives a
         // backend to terminate.
         EXPECT_EQ(s.login("Firma", "ion", "wrong"), 0);
         const int pid = s.dmCon.conZubMob.backendPid();
         ASSERT_NE(pid, 0);
         world.directory.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
         // Waiting until the backend is gone makes the second press meet a dead connection rather
         // than one still closing.
         waitUntilGone(world.directory, pid);

         EXPECT_EQ(s.login("Firma", "ion", "secret"), Dialog::mrOk);
         // Only the first press's message: the second press reconnects without showing anything.
         EXPECT_EQ(world.errors, QStringList{"User, Password eronate."});
         const int again = s.dmCon.conZubMob.backendPid();
         EXPECT_NE(again, pid);
         // The new backend must be encrypted too: pg_stat_ssl reports t for it.
         EXPECT_EQ(world.directory.scalar(QStringLiteral("select ssl from pg_stat_ssl where pid = %1").arg(again)), "t");
     }},
    {"directory, then company server, accepts and never answers (time-out 2 s)",
     "each press ends after the time-out with libpq's \"timeout expired\"; the dialog stays and logs in once "
     "the servers answer",
     [](PrivateServer &) {
         SilentListener silent;
         login_test::World world;
         login_test::Session s(world);
         // The directory connection is pointed at a listener that accepts and never answers, so
         // the first press times out at the directory.
         s.dmCon.conZubMob.setPort(silent.port());
         s.dmCon.conZubMob.setConnectTimeout(2);
         // Two seconds on both connections, so that each timed press ends well under the
         // ten-second bound below.
         s.dmCon.conZub.setConnectTimeout(2);
         const auto timedPress = [&] {
             QElapsedTimer timer;
             timer.start();
             EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
             // libpq counts the time-out in whole seconds of the clock: between one and two seconds.
             EXPECT_GE(timer.elapsed(), 900);
             // A bound well above the two-second time-out.
             EXPECT_LT(timer.elapsed(), 10'000);
         };
         timedPress();
         // The directory connection is set back to the real directory, so the second press gets
         // past it, while the company's port in m_firma now names the silent listener and the
         // press times out at the company server instead.
         world.directory.configure(s.dmCon.conZubMob);
         world.directory.exec(QStringLiteral("update m_firma set port = %1").arg(silent.port()));
         timedPress();
         ASSERT_EQ(world.errors.size(), 2);
         for (const QString &error : world.errors)
             EXPECT_TRUE(error.contains(QLatin1String("timeout expired"))) << error.toStdString();
         // The timed-out company connection must not be left half open.
         EXPECT_FALSE(s.dmCon.conZub.isConnected());

         // With the company's real port stored again, the same dialog logs in and no third error
         // appears.
         world.directory.exec(QStringLiteral("update m_firma set port = %1").arg(world.erp.server().port));
         EXPECT_EQ(s.login("Firma", "ion", "secret"), Dialog::mrOk);
         EXPECT_EQ(world.errors.size(), 2);
     }},
    {"directory server without TLS",
     "libpq's \"SSL was required\" error; the directory connection stays closed, with no plain attempt after it",
     [](PrivateServer &) {
         login_test::World world(false, true);
         login_test::Session s(world);
         EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
         ASSERT_EQ(world.errors.size(), 1);
         EXPECT_TRUE(world.errors[0].contains(QLatin1String("SSL"))) << world.errors[0].toStdString();
         EXPECT_FALSE(s.dmCon.conZubMob.isConnected());
         // After the refusal the mode is still Require: no fallback to a plain connection.
         EXPECT_EQ(s.dmCon.conZubMob.sslMode(), korvat::pg::SslMode::Require);
         // The login never got as far as choosing a company database.
         EXPECT_EQ(s.dmCon.glDataBase, "");
     }},
    {"two clients post the same invoice cell",
     "the second post fails with the row-changed message and stays in editing with its value; the first "
     "value stays in the database and shows after cancel and Cauta",
     [](PrivateServer &) {
         excise_test::World world;
         addInvoice(world.db, "FI-1");
         // A second connection module on the same test database stands for a second client with
         // its own session.
         TdmCon otherDm{TdmCon::Settings{}};
         world.db.configure(otherDm.conZub);
         TfEmcsFacturiFurnizor first(world.dmCon, nullptr);
         TfEmcsFacturiFurnizor second(otherDm, nullptr);
         // Both windows read the invoice before either posts, so both hold ARC-0 as the value they
         // read.
         for (TfEmcsFacturiFurnizor *w : {&first, &second}) {
             w->show();
             search(*w);
         }
         typeIntoCell(first.cxGrid1, 0, "nr_doc_ue_baza", "ARC-1");
         clickNavigator(first.cxGrid1, GridNavigator::Button::Post);
         typeIntoCell(second.cxGrid1, 0, "nr_doc_ue_baza", "ARC-2");
         // The first post has stored ARC-1 over ARC-0, so the second client's post of the same
         // cell must be refused. With the next row, where another program's change to a different
         // column does not stop a post, this ties the conflict to the posted cell and not to the
         // whole row.
         clickNavigator(second.cxGrid1, GridNavigator::Button::Post);

         EXPECT_EQ(world.errors, QStringList{changedByOther});
         EXPECT_EQ(second.dsDocFactF.state(), Query::State::Edit);
         EXPECT_EQ(shown(second.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-2");
         EXPECT_EQ(invoice(world.db, "nr_doc_ue_baza"), "ARC-1");
         clickNavigator(second.cxGrid1, GridNavigator::Button::Cancel);
         search(second);
         // Only after cancel and a fresh search does the second window show the first client's
         // value.
         EXPECT_EQ(shown(second.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-1");
     }},
    {"another program changed another column of the invoice",
     "the post succeeds; the database holds both changes",
     [](PrivateServer &) {
         excise_test::World world;
         addInvoice(world.db, "FI-1");
         TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
         w.show();
         search(w);
         // Changed after the window read the invoice, in a column the clerk does not touch.
         world.db.exec("update doc set emcs_partener_cod_acciza_depozit = 'DE-OTHER'");
         typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-3");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         EXPECT_EQ(world.errors, QStringList());
         EXPECT_EQ(w.dsDocFactF.state(), Query::State::Browse);
         EXPECT_EQ(invoice(world.db, "nr_doc_ue_baza || ' ' || emcs_partener_cod_acciza_depozit"), "ARC-3 DE-OTHER");
     }},
    {"invoice deleted by another program, then posted",
     "the row-changed message; the row stays in editing with the typed value, and cancel brings back what was "
     "read",
     [](PrivateServer &) {
         excise_test::World world;
         addInvoice(world.db, "FI-1");
         TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
         w.show();
         search(w);
         // The invoice is deleted after the window listed it, so the post finds no row to update.
         world.db.exec("delete from doc");
         typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-X");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         EXPECT_EQ(world.errors, QStringList{changedByOther});
         EXPECT_EQ(w.dsDocFactF.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-X");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Cancel);
         // Cancel brings back ARC-0, the value addInvoice stored and the window read.
         EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-0");
     }},
    {"article deleted by another program, then deleted by the clerk",
     "the row-changed message; the row stays listed",
     [](PrivateServer &) {
         excise_test::World world;
         addArticles(world.db);
         TfEmcsArticole w(world.dmCon, nullptr);
         w.show();
         world.db.exec("delete from articol where articol = 'Vin 0.75L'");
         // Answers the delete confirmation with yes, so no dialog waits for a click.
         w.cxGrid1->confirmer = [](const QString &) { return true; };
         // Clicking a cell of the wine's row makes it the row the delete acts on.
         clickCell(w.cxGrid1, articleRow(w, "Vin 0.75L"), "um");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Delete);
         EXPECT_EQ(world.errors, QStringList{changedByOther});
         // Both rows are still listed, including the one already gone from the database.
         EXPECT_EQ(w.cxGrid1->model()->rowCount(), 2);
         EXPECT_GE(articleRow(w, "Vin 0.75L"), 0);
     }},
    {"the server refuses a value (longer than its column)",
     "the server's message; the row stays in editing with the typed value and the database is unchanged",
     [](PrivateServer &) {
         excise_test::World world;
         addArticles(world.db);
         // Narrowed after the articles were inserted; their eight-character codes still fit.
         world.db.exec("alter table articol alter column cod_nc type varchar(8)");
         TfEmcsArticole w(world.dmCon, nullptr);
         w.show();
         typeIntoCell(w.cxGrid1, articleRow(w, "Bere 0.5L"), "cod_nc", "220300012345");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         ASSERT_EQ(world.errors.size(), 1);
         // The text comes from the server's own message about a value too long for its column.
         EXPECT_TRUE(world.errors[0].contains(QLatin1String("too long"))) << world.errors[0].toStdString();
         EXPECT_EQ(w.dsArticol.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, articleRow(w, "Bere 0.5L"), "cod_nc"), "220300012345");
         EXPECT_EQ(article(world.db, "cod_nc", "Bere 0.5L"), "22030001");
     }},
    {"the server stores another value than typed (numeric(5,2) keeps 4.76 of 4.755)",
     "the grid shows the stored value, and the next post of that cell is no conflict with the clerk's own",
     [](PrivateServer &) {
         excise_test::World world;
         addArticles(world.db);
         // Two decimals, so the server rounds what it is given: 4.755 is stored as 4.76.
         world.db.exec("alter table articol alter column grad_alcoolic type numeric(5,2)");
         TfEmcsArticole w(world.dmCon, nullptr);
         w.show();
         // Typed with a comma as decimal separator, as the grid shows numbers.
         typeIntoCell(w.cxGrid1, articleRow(w, "Bere 0.5L"), "grad_alcoolic", "4,755");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // The grid must show the stored 4,76, read back after the post, not the typed 4,755.
         EXPECT_EQ(shown(w.cxGrid1, articleRow(w, "Bere 0.5L"), "grad_alcoolic"), "4,76");
         // The row's read value is now 4.76; had the window kept 4.755, this second post of the
         // same cell would be taken for another user's change.
         typeIntoCell(w.cxGrid1, articleRow(w, "Bere 0.5L"), "grad_alcoolic", "5,5");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         EXPECT_EQ(world.errors, QStringList());
         // The server's text for numeric(5,2), with two decimals.
         EXPECT_EQ(article(world.db, "grad_alcoolic", "Bere 0.5L"), "5.50");
     }},
};

} // namespace

// A fault table whose rows are the faults above.
class FaultTest : public FaultTable {};

// Runs one row of the table, named by faultCaseName.
TEST_P(FaultTest, EndsAsExpectedAndLosesNothing) { runRow(); }

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(faults), faultCaseName);
