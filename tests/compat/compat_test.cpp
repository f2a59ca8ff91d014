// The compatibility set: what a clerk does, through the real windows and connections, against the
// server that the CTest entry points the sandbox at (KORVAT_SANDBOX_TLS names its folder): each
// PostgreSQL major version from 10 to 18, and pgbouncer in front of one in session and transaction
// pooling. One table of cases, the same expectations everywhere: a case that fails names a server
// the clerks cannot use.
#include "data/login_world.h"
#include "declarations/declarationwindow.h"
#include "excise/excise_world.h"
#include "support/cancelwhenshown.h"
#include "support/casename.h"

#include "excise/u_fEmcsArticole.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/pg/error.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <libpq-fe.h>

using excise_test::clickNavigator;
using excise_test::shown;
using excise_test::shownColumn;
using excise_test::typeIntoCell;
using korvat::forms::Application;
using korvat::grid::DataGridView;
using korvat::grid::GridNavigator;
using korvat::pg::Query;
using korvat::test::CancelWhenShown;
using korvat::test::DeclarationWorld;
using korvat::test::TestDatabase;
namespace texts = korvat::pg::texts;

namespace {

// The server's today and a day from it, as the test's own statements give them, whatever the
// session's DateStyle.
QDate serverToday(TestDatabase &db)
{
    return QDate::fromString(db.scalar("select to_char(current_date, 'YYYY-MM-DD')"), Qt::ISODate);
}

// Two supplier invoices with excise goods a few days back, one with a goods-received note.
void addInvoices(TestDatabase &db)
{
    db.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, data_doc_ue_baza, tip_doc_ue_baza, nr_doc_ue_baza, "
            "emcs_eu_cod_acciza_depozit, emcs_partener_cod_acciza_depozit) values "
            "(current_date - 3, 'FactFI', 'FI-1', 'Alfa', current_date - 5, 'eDA', 'ARC-1', 'RO0012345DI01', 'DE-1'), "
            "(current_date - 1, 'FactFE', 'FE-1', 'Beta', null, 'VAMA', null, null, null)");
    db.exec("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id) values "
            "(current_date - 3, 'FactFI', 'FI-1', 1, 10), (current_date - 1, 'FactFE', 'FE-1', 1, 20)");
    db.exec("insert into doc_creare values (current_date - 2, 'NIR', 'NIR-1', current_date - 3, 'FactFI', 'FI-1')");
}

// The invoice window showing the list from its proposed start date.
struct InvoiceList {
    excise_test::World &world;
    TfEmcsFacturiFurnizor window{world.dmCon, nullptr};
    QDate today = serverToday(world.db);

    explicit InvoiceList(excise_test::World &w) : world(w)
    {
        window.show();
        QTest::mouseClick(window.ButtonCauta, Qt::LeftButton);
    }
    DataGridView *grid() { return window.cxGrid1; }
    QString day(int offset) const { return today.addDays(offset).toString(QStringLiteral("dd.MM.yyyy")); }
};

// The invoice list's dates shown in the regional form, then a base-document date and number typed
// into the first invoice and stored as typed, the row found by its date key.
void invoicesShowAndStoreDates(excise_test::World &world)
{
    addInvoices(world.db);
    InvoiceList list(world);
    ASSERT_EQ(shownColumn(list.grid(), "nr_doc"), QStringList({"FI-1", "FE-1"}));
    EXPECT_EQ(shownColumn(list.grid(), "data_doc"), QStringList({list.day(-3), list.day(-1)}));
    EXPECT_EQ(shownColumn(list.grid(), "data_doc_ue_baza"), QStringList({list.day(-5), ""}));
    EXPECT_EQ(shownColumn(list.grid(), "nr_doc_ue_baza"), QStringList({"ARC-1", ""}));

    typeIntoCell(list.grid(), 0, "data_doc_ue_baza", "15.06.2023");
    typeIntoCell(list.grid(), 0, "nr_doc_ue_baza", "23DEH7K2M9P4Q1R8S3T53");
    clickNavigator(list.grid(), GridNavigator::Button::Post);
    EXPECT_EQ(world.errors, QStringList());
    EXPECT_EQ(world.db.rows("select to_char(data_doc_ue_baza, 'YYYY-MM-DD'), nr_doc_ue_baza from doc "
                            "where tip_doc like 'Fact%' order by nr_doc desc"),
              QStringList({"2023-06-15|23DEH7K2M9P4Q1R8S3T53", "<null>|<null>"}));
    EXPECT_EQ(shown(list.grid(), 0, "data_doc_ue_baza"), "15.06.2023");
    EXPECT_EQ(list.window.dsDocFactF.state(), Query::State::Browse);
}

void addArticles(TestDatabase &db)
{
    db.exec("insert into acciza values (10, 'B000', 'Bere'), (20, 'W200', 'Vinuri linistite')");
    db.exec("insert into articol values "
            "('Bere blonda 0.5L', 'buc', '22030001', 'BO', 5, 0.5, 0.872, null, 11.8, 10), "
            "('Vin alb sec 0.75L', 'buc', '22042179', 'BO', 12.5, 0.75, 1.0 / 3, 0.992, 1e-5, 20), "
            "('Vrac', 'l', null, null, 1234567.5, null, 0.1::float8 + 0.2::float8, null, null, null)");
}

const QString articleNumbers = QStringLiteral(
    "select grad_alcoolic, capacitate_litri, acciza_id from articol where articol = 'Bere blonda 0.5L'");

// Every number column of the article list as the grid shows it, then numbers typed into a row and
// stored as typed.
void articlesShowAndStoreNumbers(excise_test::World &world)
{
    addArticles(world.db);
    TfEmcsArticole window(world.dmCon, nullptr);
    window.show();
    DataGridView *grid = window.cxGrid1;
    ASSERT_EQ(shownColumn(grid, "articol"), QStringList({"Bere blonda 0.5L", "Vin alb sec 0.75L", "Vrac"}));
    const struct {
        const char *field;
        QStringList shown;
    } columns[] = {
        {"grad_alcoolic", {"5", "12,5", "1234567,5"}},
        {"capacitate_litri", {"0,5", "0,75", ""}},
        // The shortest text that reads back as the stored double, whatever digits the server sends.
        {"greutate_neta", {"0,872", "0,3333333333333333", "0,30000000000000004"}},
        {"emcs_density", {"", "0,992", ""}},
        {"emcs_plato_degree", {"11,8", "0,00001", ""}},
        {"acciza_id", {"10", "20", ""}},
        {"cod_acciza_ro", {"B000", "W200", ""}},
    };
    for (const auto &c : columns)
        EXPECT_EQ(shownColumn(grid, c.field), c.shown) << c.field;

    typeIntoCell(grid, 0, "grad_alcoolic", "4,75");
    typeIntoCell(grid, 0, "capacitate_litri", "0.33");
    typeIntoCell(grid, 0, "acciza_id", "20");
    clickNavigator(grid, GridNavigator::Button::Post);
    EXPECT_EQ(world.errors, QStringList());
    EXPECT_EQ(world.db.rows(articleNumbers), QStringList{"4.75|0.33|20"});
    EXPECT_EQ(shown(grid, 0, "grad_alcoolic"), "4,75");
    EXPECT_EQ(window.dsArticol.state(), Query::State::Browse);
}

// The article edited in the list while another session renames it: the post finds no row, is
// refused, and stores nothing.
void lostUpdateRefused(excise_test::World &world)
{
    addArticles(world.db);
    TfEmcsArticole window(world.dmCon, nullptr);
    window.show();
    typeIntoCell(window.cxGrid1, 0, "grad_alcoolic", "6");
    world.db.exec("update articol set articol = 'Bere blonda 0.5L sticla' where articol = 'Bere blonda 0.5L'");
    clickNavigator(window.cxGrid1, GridNavigator::Button::Post);
    ASSERT_EQ(world.errors.size(), 1);
    EXPECT_TRUE(world.errors[0].contains(QLatin1String(texts::rowChangedByOther))) << world.errors[0].toStdString();
    EXPECT_EQ(window.dsArticol.state(), Query::State::Edit);
    EXPECT_EQ(shown(window.cxGrid1, 0, "grad_alcoolic"), "6");
    EXPECT_EQ(world.db.rows("select articol, grad_alcoolic from articol order by articol"),
              QStringList({"Bere blonda 0.5L sticla|5", "Vin alb sec 0.75L|12.5", "Vrac|1234567.5"}));
}

// A session of the test's own outside the program, holding a row lock. It ends itself after twenty
// idle seconds, so that a program that waits for the lock without end is seen to, not hung.
class Locker {
public:
    explicit Locker(const TestDatabase &db)
    {
        const korvat::test::Sandbox &s = db.server();
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), name = db.name().toUtf8(),
                         user = s.user.toUtf8(), password = s.password.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "gssencmode", nullptr};
        const char *values[] = {host.constData(), port.constData(), name.constData(), user.constData(),
                                password.constData(), "disable", nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
    }
    ~Locker()
    {
        if (m_conn) {
            PQclear(PQexec(m_conn, "rollback"));
            PQfinish(m_conn);
        }
    }
    Locker(const Locker &) = delete;
    Locker &operator=(const Locker &) = delete;

    // Runs sql; the server's message, or "" when it went well.
    QString run(const char *sql)
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            return QString::fromUtf8(PQerrorMessage(m_conn));
        PGresult *res = PQexec(m_conn, sql);
        const auto status = PQresultStatus(res);
        const QString message = QString::fromUtf8(PQresultErrorMessage(res));
        PQclear(res);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? QString() : message;
    }

private:
    pg_conn *m_conn = nullptr;
};

// A write to an article another session holds locked: after the 5 s lock time-out the clerk is told
// the row is locked, nothing is stored and the row stays in editing; once the lock goes, the next
// post stores it. The bounds are generous: they tell a time-out that works from one that is missing.
void lockTimeOut(excise_test::World &world)
{
    addArticles(world.db);
    TfEmcsArticole window(world.dmCon, nullptr);
    window.show();
    typeIntoCell(window.cxGrid1, 0, "grad_alcoolic", "6");
    Locker locker(world.db);
    ASSERT_EQ(locker.run("begin; set local idle_in_transaction_session_timeout = '20s'; "
                         "select * from articol where articol = 'Bere blonda 0.5L' for update"),
              QString());
    QElapsedTimer timer;
    timer.start();
    clickNavigator(window.cxGrid1, GridNavigator::Button::Post);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(world.errors, QStringList{Application::errorText(QLatin1String(texts::lockedByOther))});
    EXPECT_GE(elapsed, world.dmCon.conZub.lockTimeout() - 1000);
    EXPECT_LT(elapsed, world.dmCon.conZub.lockTimeout() + 5000);
    EXPECT_EQ(window.dsArticol.state(), Query::State::Edit);
    EXPECT_EQ(world.db.scalar("select grad_alcoolic from articol where articol = 'Bere blonda 0.5L'"), "5");

    EXPECT_EQ(locker.run("rollback"), QString());
    world.errors.clear();
    clickNavigator(window.cxGrid1, GridNavigator::Button::Post);
    EXPECT_EQ(world.errors, QStringList());
    EXPECT_EQ(world.db.scalar("select grad_alcoolic from articol where articol = 'Bere blonda 0.5L'"), "6");
}

// The month the declaration covers, July 2023, with what the function must leave out around it: a
// June invoice, a cancelled one, one under another authorisation, one not a supplier invoice, and a
// line without excise goods. Numbers that a double does not hold exactly, and markup and non-ASCII
// text to escape.
void addDeclarationMonth(TestDatabase &db)
{
    db.exec(QString::fromUtf8(
        "insert into eu (cod_cci, eu, eu_cui, eu_cif, localit, adresa, strada, nr_strada, cod_postal_adresa, "
        "eu_reprezentant_legal) values ('1', 'Vinexpert & Fiii \"SRL\"', '12345678', 'RO12345678', 'Cluj-Napoca', "
        "'Str. Fabricii nr. 42', 'Str. Fabricii', '42', '400620', 'Ioana Mure\xC8\x99" "an')"));
    db.exec("insert into acciza values (10, 'B000', 'Bere'), (20, 'W200', 'Vinuri linistite'), "
            "(40, 'S200', 'Bauturi spirtoase')");
    db.exec("insert into articol (articol, um, cod_nc, grad_alcoolic, capacitate_litri, emcs_density, "
            "emcs_plato_degree, acciza_id) values "
            "('Bere blonda 0.5L', 'buc', '22030001', 5, 0.5, null, 11.8, 10), "
            "('Vin alb sec 0.75L', 'buc', '22042179', 12.5, 0.75, 0.992, null, 20), "
            "('Whisky ''Highland'' 0.7L', 'buc', '22083011', 40, 0.7, null, null, 40), "
            "('Navete', 'buc', null, null, null, null, null, null)");
    db.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, data_anulare, data_doc_ue_baza, tip_doc_ue_baza, "
            "nr_doc_ue_baza, emcs_eu_cod_acciza_depozit, emcs_partener_cod_acciza_depozit) values "
            "('2023-07-03', 'FactFI', 'FI-1', 'Brauerei <Sonnenberg> GmbH', null, '2023-07-01', 'eDA', "
            "'23DEH7K2M9P4Q1R8S3T53', 'RO0012345DI01', 'DE00012345601'), "
            "('2023-07-20', 'FactFE', 'FE-1', 'Highland Spirits Ltd', null, '2023-07-19', 'VAMA', "
            "'23ROB4K7Q2M8X1Z5C3', 'RO0012345DI01', null), "
            "('2023-06-30', 'FactFI', 'FI-0', 'Alfa', null, '2023-06-29', 'eDA', 'X', 'RO0012345DI01', null), "
            "('2023-07-10', 'FactFI', 'FI-2', 'Alfa', '2023-07-11', '2023-07-09', 'eDA', 'X', 'RO0012345DI01', null), "
            "('2023-07-12', 'FactFI', 'FI-3', 'Alfa', null, '2023-07-11', 'eDA', 'X', 'RO0012345DI02', null), "
            "('2023-07-05', 'FactC', 'C-1', 'Alfa', null, null, null, null, 'RO0012345DI01', null)");
    db.exec("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, acciza_id, cantitate) values "
            "('2023-07-03', 'FactFI', 'FI-1', 1, 'Bere blonda 0.5L', 10, 2400), "
            "('2023-07-03', 'FactFI', 'FI-1', 2, 'Vin alb sec 0.75L', 20, 120.5), "
            "('2023-07-03', 'FactFI', 'FI-1', 3, 'Navete', null, 10), "
            "('2023-07-20', 'FactFE', 'FE-1', 1, 'Whisky ''Highland'' 0.7L', 40, 1.0 / 3), "
            "('2023-07-20', 'FactFE', 'FE-1', 2, 'Bere blonda 0.5L', 10, 0.1 * 3), "
            "('2023-06-30', 'FactFI', 'FI-0', 1, 'Bere blonda 0.5L', 10, 1), "
            "('2023-07-10', 'FactFI', 'FI-2', 1, 'Bere blonda 0.5L', 10, 1), "
            "('2023-07-12', 'FactFI', 'FI-3', 1, 'Bere blonda 0.5L', 10, 1), "
            "('2023-07-05', 'FactC', 'C-1', 1, 'Bere blonda 0.5L', 10, 1)");
}

// The July 2023 declaration of RO0012345DI01 as the file holds it: the byte-order mark, each line
// ended by CR LF.
const char expectedDeclaration[] =
    "\xEF\xBB\xBF"
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<declaratieA47 anexa=\"19\" versiune=\"1\" luna=\"07\" an=\"2023\" nrAutorizatie=\"RO0012345DI01\">\r\n"
    "  <operator denumire=\"Vinexpert &amp; Fiii &quot;SRL&quot;\" cui=\"12345678\" cif=\"RO12345678\" tara=\"RO\" "
    "localitate=\"Cluj-Napoca\" adresa=\"Str. Fabricii nr. 42\" strada=\"Str. Fabricii\" numar=\"42\" "
    "codPostal=\"400620\" reprezentantLegal=\"Ioana Mure\xC8\x99" "an\"/>\r\n"
    "  <perioada luna=\"07\" an=\"2023\" dataInceput=\"2023-07-01\" dataSfarsit=\"2023-07-31\"/>\r\n"
    "  <autorizatie nr=\"RO0012345DI01\" tip=\"destinatar inregistrat\"/>\r\n"
    "  <achizitii>\r\n"
    "    <achizitie nrCrt=\"1\" dataFactura=\"2023-07-03\" tipFactura=\"FactFI\" nrFactura=\"FI-1\" linie=\"1\" "
    "furnizor=\"Brauerei &lt;Sonnenberg&gt; GmbH\" codAccizaFurnizor=\"DE00012345601\" tipDocUE=\"eDA\" "
    "nrDocUE=\"23DEH7K2M9P4Q1R8S3T53\" dataDocUE=\"2023-07-01\" articol=\"Bere blonda 0.5L\" codNC=\"22030001\" "
    "codProdusAccizabil=\"B000\" denProdusAccizabil=\"Bere\" um=\"buc\" cantitate=\"2400\" gradAlcoolic=\"5\" "
    "gradPlato=\"11.8\" densitate=\"\" capacitateLitri=\"0.5\" volumLitri=\"1200\"/>\r\n"
    "    <achizitie nrCrt=\"2\" dataFactura=\"2023-07-03\" tipFactura=\"FactFI\" nrFactura=\"FI-1\" linie=\"2\" "
    "furnizor=\"Brauerei &lt;Sonnenberg&gt; GmbH\" codAccizaFurnizor=\"DE00012345601\" tipDocUE=\"eDA\" "
    "nrDocUE=\"23DEH7K2M9P4Q1R8S3T53\" dataDocUE=\"2023-07-01\" articol=\"Vin alb sec 0.75L\" codNC=\"22042179\" "
    "codProdusAccizabil=\"W200\" denProdusAccizabil=\"Vinuri linistite\" um=\"buc\" cantitate=\"120.5\" "
    "gradAlcoolic=\"12.5\" gradPlato=\"\" densitate=\"0.992\" capacitateLitri=\"0.75\" volumLitri=\"90.375\"/>\r\n"
    "    <achizitie nrCrt=\"3\" dataFactura=\"2023-07-20\" tipFactura=\"FactFE\" nrFactura=\"FE-1\" linie=\"1\" "
    "furnizor=\"Highland Spirits Ltd\" codAccizaFurnizor=\"\" tipDocUE=\"VAMA\" nrDocUE=\"23ROB4K7Q2M8X1Z5C3\" "
    "dataDocUE=\"2023-07-19\" articol=\"Whisky &apos;Highland&apos; 0.7L\" codNC=\"22083011\" "
    "codProdusAccizabil=\"S200\" denProdusAccizabil=\"Bauturi spirtoase\" um=\"buc\" cantitate=\"0.333333\" "
    "gradAlcoolic=\"40\" gradPlato=\"\" densitate=\"\" capacitateLitri=\"0.7\" volumLitri=\"0.233333\"/>\r\n"
    "    <achizitie nrCrt=\"4\" dataFactura=\"2023-07-20\" tipFactura=\"FactFE\" nrFactura=\"FE-1\" linie=\"2\" "
    "furnizor=\"Highland Spirits Ltd\" codAccizaFurnizor=\"\" tipDocUE=\"VAMA\" nrDocUE=\"23ROB4K7Q2M8X1Z5C3\" "
    "dataDocUE=\"2023-07-19\" articol=\"Bere blonda 0.5L\" codNC=\"22030001\" codProdusAccizabil=\"B000\" "
    "denProdusAccizabil=\"Bere\" um=\"buc\" cantitate=\"0.3\" gradAlcoolic=\"5\" gradPlato=\"11.8\" densitate=\"\" "
    "capacitateLitri=\"0.5\" volumLitri=\"0.15\"/>\r\n"
    "  </achizitii>\r\n"
    "  <totaluri nrAchizitii=\"4\" nrFacturi=\"2\">\r\n"
    "    <totalProdus codProdusAccizabil=\"B000\" denProdusAccizabil=\"Bere\" um=\"buc\" cantitate=\"2400.3\" "
    "volumLitri=\"1200.15\"/>\r\n"
    "    <totalProdus codProdusAccizabil=\"S200\" denProdusAccizabil=\"Bauturi spirtoase\" um=\"buc\" "
    "cantitate=\"0.333333\" volumLitri=\"0.233333\"/>\r\n"
    "    <totalProdus codProdusAccizabil=\"W200\" denProdusAccizabil=\"Vinuri linistite\" um=\"buc\" "
    "cantitate=\"120.5\" volumLitri=\"90.375\"/>\r\n"
    "  </totaluri>\r\n"
    "</declaratieA47>\r\n";

// The declaration window lists the registered-consignee authorisations, and the July 2023
// declaration it writes holds exactly the expected bytes.
void declarationByteForByte()
{
    DeclarationWorld world;
    addDeclarationMonth(world.db);
    world.window->showModeless();
    QStringList items;
    for (int i = 0; i < world.window->cxComboBoxCodEuAcciza->count(); ++i)
        items << world.window->cxComboBoxCodEuAcciza->itemText(i);
    EXPECT_EQ(items, QStringList({"RO0012345DI01", "RO0012345DI02"}));

    world.choose("RO0012345DI01");
    world.answer = world.dir.filePath(QStringLiteral("EMCS.xml"));
    world.generate();
    ASSERT_EQ(world.errors, QStringList());
    const QByteArray bytes = DeclarationWorld::bytesOf(*world.answer);
    EXPECT_EQ(bytes, QByteArray(expectedDeclaration));
    EXPECT_EQ(world.calls(), QStringList({"2023-07-29|RO0012345DI01", "2023-07-29|RO0012345DI01"}));
}

// A declaration that keeps the server busy: Cancel in the wait window gives control back at once
// with the cancelled message and no file, and the cancel request reaches the server, which stops the
// statement (a pooler forwards it).
void cancelledWait()
{
    DeclarationWorld world;
    world.db.exec("create or replace function o_emcs_xml_anexa19(pdata date, pemcseucodaccizadepozit text) "
                  "returns table (o_emcs_xml_anexa19 text) language plpgsql as $$ begin "
                  "perform pg_sleep(30); return query select 'never'; end $$");
    world.window->showModeless();
    world.choose("RO0012345DI01");
    world.answer = world.dir.filePath(QStringLiteral("EMCS.xml"));
    {
        CancelWhenShown clerk;
        world.generate();
        ASSERT_GE(clerk.sincePressed(), 0) << "no wait window";
        EXPECT_LT(clerk.sincePressed(), 2000);
        EXPECT_EQ(clerk.text, QLatin1String(texts::waitingForServer));
    }
    EXPECT_EQ(world.errors, QStringList{Application::errorText(QLatin1String(texts::cancelled))});
    EXPECT_EQ(DeclarationWorld::bytesOf(*world.answer), "<missing>");

    const QString running = QStringLiteral("select count(*) from pg_stat_activity where state = 'active' "
                                           "and query like 'SELECT * FROM o_emcs_xml_anexa19%'");
    QElapsedTimer timer;
    timer.start();
    while (world.db.scalar(running) != QLatin1String("0") && timer.elapsed() < 10'000)
        QThread::msleep(50);
    EXPECT_EQ(world.db.scalar(running), "0") << "the server still runs the cancelled statement";
}

// A company database whose DateStyle is German (set by its DBA): the dates are shown and written as
// under any other.
void germanDateStyle(excise_test::World &world)
{
    world.db.exec(QStringLiteral("alter database %1 set DateStyle = 'German'").arg(world.db.name()));
    invoicesShowAndStoreDates(world);
}

void loginAs(const QString &role, bool accepted)
{
    login_test::World world;
    login_test::Session s(world);
    s.dmCon.conZubMob.setUsername(role);
    s.dmCon.conZub.setUsername(role);
    const int result = s.login("Firma", "ion", "secret");
    if (accepted) {
        EXPECT_EQ(result, korvat::forms::Dialog::mrOk);
        EXPECT_EQ(world.errors, QStringList());
        // Read over the company connection.
        EXPECT_EQ(s.context().mid(3, 3), QStringList({world.erp.name(), "admin", "PL 1"}));
    } else {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(world.errors.size(), 1);
        EXPECT_TRUE(world.errors[0].contains(QLatin1String("authentication failed"))) << world.errors[0].toStdString();
    }
}

struct Case {
    const char *name;
    void (*run)();
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

template <void (*fn)(excise_test::World &)>
void inExciseWorld()
{
    excise_test::World world;
    fn(world);
}

const Case cases[] = {
    {"login as a role whose password is stored as SCRAM",
     [] { loginAs(QStringLiteral("zub_scram"), true); }},
    // Where the server (and a pooler) asks for SCRAM, an MD5 secret cannot answer: the login says so.
    {"login as a role whose password is stored as MD5",
     [] { loginAs(QStringLiteral("zub_md5"), korvat::test::sandbox().auth == QLatin1String("md5")); }},
    {"invoice list shows its dates and stores typed ones", inExciseWorld<invoicesShowAndStoreDates>},
    {"article list shows its numbers and stores typed ones", inExciseWorld<articlesShowAndStoreNumbers>},
    {"a post of a row another session changed is refused", inExciseWorld<lostUpdateRefused>},
    {"declaration byte for byte", declarationByteForByte},
    {"a cancelled wait stops the statement", cancelledWait},
    {"dates under DateStyle German", inExciseWorld<germanDateStyle>},
    {"a locked row times out after 5 s", inExciseWorld<lockTimeOut>},
};

} // namespace

class Compat : public ::testing::TestWithParam<Case> {};

TEST_P(Compat, Holds) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Server, Compat, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return korvat::test::caseName(info.param.name); });
