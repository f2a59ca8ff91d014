// What the refusal table runs against: a company database of the test's own (in another encoding
// where a row needs one), the windows the clerk meets a refusal in, another ERP user's session beside
// the program, and the box's text compared with what the clerk is to be told.
#pragma once

#include "reliability_world.h"

#include "excise/excise_world.h"
#include "excise/u_fEmcsArticole.h"
#include "excise/u_fEmcsFacturiFurnizor.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <memory>
#include <tuple>

namespace refusals {

using excise_test::clickNavigator;
using excise_test::shown;
using excise_test::typeIntoCell;
using korvat::grid::DataGridView;
using korvat::grid::GridNavigator;
using korvat::pg::Query;
using korvat::test::TestDatabase;
using reliability::BackgroundShell;
using reliability::DeclarationAtHand;


// A company database of the test's own (UTF8 unless an encoding is given), the connection module on
// it and the error box captured.
struct Company {
    explicit Company(const char *encoding = nullptr)
        : db(encoding ? std::make_unique<TestDatabase>(TestDatabase::Kind::Erp, QString::fromLatin1(encoding))
                      : std::make_unique<TestDatabase>(TestDatabase::Kind::Erp))
    {
        app.setErrorPresenter([this](const QString &, const QString &text) { errors << text; });
        db->configure(dmCon.conZub);
    }
    korvat::forms::Application app;
    QStringList errors;
    std::unique_ptr<TestDatabase> db;
    TdmCon dmCon{TdmCon::Settings{}};
};

// A supplier invoice of yesterday with one excise line, received under the company's authorisation.
inline void addInvoice(TestDatabase &db, const char *number)
{
    db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values "
            "('RO0012345DI01', 'destinatar inregistrat') on conflict do nothing");
    db.exec(QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, partener, tip_doc_ue_baza, nr_doc_ue_baza, "
                           "emcs_eu_cod_acciza_depozit) values (current_date - 1, 'FactFI', '%1', 'Alfa', 'eDA', "
                           "'ARC-0', 'RO0012345DI01')")
                .arg(QLatin1String(number)));
    db.exec(QStringLiteral("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id) "
                           "values (current_date - 1, 'FactFI', '%1', 1, 10)").arg(QLatin1String(number)));
}

// An invoice of today received under the authorisation the declaration is made for, with one excise
// line of the article the SQL expression names.
inline void addDeclaredLine(TestDatabase &db, const QString &articleSql)
{
    db.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, emcs_eu_cod_acciza_depozit) "
            "values (current_date, 'FactFI', 'FI-1', 'Alfa', 'RO0012345DI01')");
    db.exec(QStringLiteral("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, acciza_id) "
                           "values (current_date, 'FactFI', 'FI-1', 1, %1, 10)").arg(articleSql));
}

inline void addArticles(TestDatabase &db)
{
    db.exec("insert into articol (articol, um, cod_nc, grad_alcoolic) values "
            "('Bere 0.5L', 'buc', '22030001', 5), ('Vin 0.75L', 'buc', '22042179', 12.5)");
}

inline void search(TfEmcsFacturiFurnizor &w)
{
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
}

// The key of the grid's row as the grid shows it.
inline QString keyShown(DataGridView *grid, int row, const QStringList &keyFields)
{
    QStringList values;
    for (const QString &field : keyFields)
        values << shown(grid, row, field);
    return values.join(QLatin1Char(' '));
}

// The box's text: exactly told, or, where told ends in "...", beginning with the rest (a DETAIL that
// lists a whole row, or process numbers).
inline void expectTold(const QStringList &errors, const QString &told)
{
    ASSERT_EQ(errors.size(), 1) << errors.join(QStringLiteral("\n----\n")).toStdString();
    if (told.endsWith(QLatin1String("...")))
        EXPECT_TRUE(errors[0].startsWith(told.chopped(3))) << errors[0].toStdString() << "\n  expected:\n" << told.toStdString();
    else
        EXPECT_EQ(errors[0], told);
}

// Makes the company's database one that the program's role can only read, as a hot standby or a
// role set to read only is.
inline const QString readOnly = QStringLiteral(
    "do $$ begin execute format('alter role current_user in database %I set default_transaction_read_only = on', "
    "current_database()); end $$");

inline const QString readOnlyServer = QStringLiteral(
    "Baza de date primeste acum doar citiri (un server de rezerva sau un acces doar pentru citire).");

enum class Window { Invoices, Articles };

// The clerk types text into the cell of field on the invoice FI-1 or the article "Bere 0.5L", in a
// database that setup changed first, and posts the row. The box must say told (%1 stands for the
// row's key as the grid shows it); the row stays in editing with the typed text, and the database
// holds what it held.
inline void refusedWrite(Company &c, Window window, const QStringList &setup, const char *field, const QString &text,
                  const QString &told)
{
    const bool invoices = window == Window::Invoices;
    invoices ? addInvoice(*c.db, "FI-1") : addArticles(*c.db);
    for (const QString &sql : setup)
        c.db->exec(sql);
    const QString stored = QStringLiteral("select coalesce(%1::text, '<null>') from %2")
                               .arg(QLatin1String(field), invoices ? QStringLiteral("doc where nr_doc = 'FI-1'")
                                                                   : QStringLiteral("articol where articol = 'Bere 0.5L'"));
    const QString before = c.db->scalar(stored);
    std::unique_ptr<korvat::forms::Form> form;
    DataGridView *grid = nullptr;
    Query *query = nullptr;
    QStringList key;
    if (invoices) {
        auto *w = new TfEmcsFacturiFurnizor(c.dmCon, nullptr);
        form.reset(w);
        w->show();
        search(*w);
        std::tie(grid, query, key) = std::tuple(w->cxGrid1, &w->dsDocFactF, QStringList{"data_doc", "tip_doc", "nr_doc"});
    } else {
        auto *w = new TfEmcsArticole(c.dmCon, nullptr);
        form.reset(w);
        w->show();
        std::tie(grid, query, key) = std::tuple(w->cxGrid1, &w->dsArticol, QStringList{"articol"});
    }
    ASSERT_EQ(c.errors, QStringList()) << "before the write";
    typeIntoCell(grid, 0, QLatin1String(field), text);
    clickNavigator(grid, GridNavigator::Button::Post);
    expectTold(c.errors, told.contains(QLatin1String("%1")) ? told.arg(keyShown(grid, 0, key)) : told);
    EXPECT_EQ(query->state(), Query::State::Edit);
    EXPECT_EQ(shown(grid, 0, QLatin1String(field)), text);
    EXPECT_EQ(c.db->scalar(stored), before);
}

// bash -c script as $0 the sandbox script, $1 the table's server, $2 the test's database.
inline std::unique_ptr<BackgroundShell> beside(TestDatabase &db, const QString &script)
{
    return std::make_unique<BackgroundShell>(
        script, QStringList{QStringLiteral(KORVAT_SOURCE_DIR "/scripts/pg-sandbox"), db.server().dir, db.name()});
}

// Waits (a minute at most) until another session of the database holds a transaction, as a session
// of another ERP user that has changed a row and not committed yet.
inline void waitForAnotherTransaction(TestDatabase &db)
{
    const QDeadlineTimer deadline(60'000);
    while (db.scalar("select count(*) from pg_locks l join pg_stat_activity a using (pid) where a.datname = "
                     "current_database() and l.locktype = 'transactionid' and a.pid <> pg_backend_pid()")
               == QLatin1String("0")
           && !deadline.hasExpired())
        QThread::msleep(50);
}

// Another ERP user's session, as the superuser: it begins, runs first, waits until a session of the
// database waits for it, runs then, and commits.
inline QString holder(const QString &first, const QString &then)
{
    return QStringLiteral("\"$0\" admin \"$1\" \"$2\" -c \"set deadlock_timeout = '1min'\" -c begin -c \"%1\" "
                          "-c \"do \\$\\$ begin while not exists (select from pg_locks where not granted) loop "
                          "perform pg_sleep(0.05); end loop; end \\$\\$\" %2 -c commit")
        .arg(first, then.isEmpty() ? QString() : QStringLiteral("-c \"%1\"").arg(then));
}

// A declaration function that works for half a minute, so that something can happen meanwhile.
inline const char *const slowDeclaration =
    "create or replace function o_emcs_xml_anexa19(pdata date, pemcseucodaccizadepozit text) "
    "returns table (o_emcs_xml_anexa19 text) language plpgsql as $f$ begin perform pg_sleep(30); "
    "return query select '<a/>'::text; end $f$";

// Runs script beside the declaration the clerk generates; the window opens no save dialog.
inline void declarationMeets(Company &c, const QString &script, const QString &told)
{
    DeclarationAtHand declaration(*c.db, c.dmCon);
    c.db->exec(QString::fromLatin1(slowDeclaration));
    const auto other = beside(*c.db, script);
    ASSERT_TRUE(other->started());
    declaration.generate();
    EXPECT_TRUE(other->waitForFinished(60'000));
    expectTold(c.errors, told);
    EXPECT_EQ(declaration.dialogs, 0);
}

// A server that restarted by itself answers again (a minute at most).
inline void waitUntilAnswering(TestDatabase &db)
{
    const QDeadlineTimer deadline(60'000);
    for (;;) {
        try {
            db.scalar("select 1");
            return;
        } catch (const std::exception &) {
            if (deadline.hasExpired())
                throw;
            QThread::msleep(200);
        }
    }
}

} // namespace refusals
