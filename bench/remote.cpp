// The clerk's actions as a remote office meets them: Korvat's windows reach the server through the
// fault proxy, which holds every chunk for 15 ms each way (a 30 ms round trip). Each action is measured
// against the least any client needs for the same work over the same link: one connection made with
// the program's own TLS and SCRAM settings, the statements the window sends, in the same order, and the
// connection finished. The ratio then shows what Korvat adds in round trips, not what the link costs.
//
// The company is one of a remote office's size: a few hundred invoices in the list the window shows at
// first, a declaration of a few hundred lines. Each figure is the time of one action.
#include "bench/scenarios.h"

#include "data/u_dmCon.h"
#include "data/u_frmLogin.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/forms/application.h"
#include "platform/pg/sqlscan.h"
#include "support/faultproxy.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <optional>

namespace bench {

namespace {

using korvat::pg::Query;
using korvat::test::FaultProxy;

const int oneWayDelayMs = 15;
const char *const company = "Filiala";
const char *const clerk = "ana";
const char *const clerkPassword = "demo";
const QDate declarationDay(2024, 7, 15);
constexpr unsigned dateOid = 1082;

// The floor's connection, with the parameters the program's connection module sends: the same TLS
// mode, SCRAM with channel binding, session options and keepalives.
Conn connectAsTheProgram(const Server &s, const char *sslmode, int lockTimeoutMs)
{
    const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = s.database.toUtf8(),
                     user = s.user.toUtf8(), password = s.password.toUtf8();
    QByteArray options = "-c extra_float_digits=3 -c DateStyle=ISO,YMD -c IntervalStyle=postgres"
                         " -c idle_in_transaction_session_timeout=60000";
    if (lockTimeoutMs > 0)
        options += " -c lock_timeout=" + QByteArray::number(lockTimeoutMs);
    const QByteArray none = "/nonexistent/korvat/none";
    const char *keys[] = {"host", "hostaddr", "port", "dbname", "user", "password", "passfile", "connect_timeout",
                          "client_encoding", "options", "application_name", "sslmode", "sslcert", "sslkey",
                          "sslrootcert", "sslcrl", "sslcrldir", "sslsni", "gssencmode", "target_session_attrs",
                          "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "channel_binding", nullptr};
    const char *values[] = {host, host, port, db, user, password, none, "15",
                            "UTF8", options, "Korvat_bench", sslmode, none, none,
                            none, none, none, "1", "disable", "any",
                            "1", "20", "10", "4",
                            "60000", "prefer", nullptr};
    Conn conn(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("floor cannot connect: ") + PQerrorMessage(conn.get()));
    return conn;
}

// One statement as a window's query sends it: the text with $n, the values in the order the text
// first uses their names, dates typed as dates.
struct Statement {
    QByteArray sql;
    std::vector<std::optional<QByteArray>> values;
    std::vector<unsigned> types;
};

Statement statementOf(const Query &query, const std::map<QString, QByteArray> &values,
                      const QStringList &dates = {})
{
    const korvat::pg::ScannedSql scanned = korvat::pg::scanParameters(query.sql());
    Statement s{scanned.text, {}, {}};
    for (const QString &name : scanned.names) {
        const auto it = values.find(name.toLower());
        if (it == values.end())
            throw std::runtime_error("no floor value for parameter " + name.toStdString());
        s.values.push_back(it->second);
        s.types.push_back(dates.contains(name.toLower()) ? dateOid : 0);
    }
    return s;
}

Result exec(pg_conn *conn, const Statement &s)
{
    std::vector<const char *> values;
    for (const auto &v : s.values)
        values.push_back(v ? v->constData() : nullptr);
    Result result(PQexecParams(conn, s.sql.constData(), int(values.size()), s.types.data(), values.data(),
                               nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("floor statement failed: ") + PQresultErrorMessage(result.get()));
    return result;
}

// Every cell read once, as the windows read what they show.
void touch(const Result &result)
{
    unsigned long long total = 0;
    for (int r = 0; r < PQntuples(result.get()); ++r)
        for (int f = 0; f < PQnfields(result.get()); ++f)
            total += quint64(PQgetlength(result.get(), r, f));
    sink = sink + total;
}

// The time of one of n actions done in one timed run; the client's processor time likewise.
double perAction(int n, const std::function<void()> &fn)
{
    const double t = timed(fn);
    lastCpu /= n;
    return t / n;
}

Sizes remoteSizes()
{
    Sizes s;
    s.articles = 2000;
    s.invoices = 3000;          // ten a day: the list shows one to two months of them at first
    s.partners = 100;
    s.declarationRows = 400;
    return s;
}

// The remote office's company and its directory, made on the sandbox server, and the proxy in front
// of both.
struct RemoteOffice {
    explicit RemoteOffice(const Server &sandbox)
        : companyDb(sandbox, QStringLiteral("korvat_bench_remote"), false, QStringLiteral("erp_template")),
          directoryDb(sandbox, QStringLiteral("korvat_bench_directory"), false, QStringLiteral("directory_template")),
          proxy(sandbox.host, sandbox.port)
    {
        remoteCompany = companyDb.server();
        remoteCompany.host = proxy.host();
        remoteCompany.port = proxy.port();
        remoteDirectory = directoryDb.server();
        remoteDirectory.host = proxy.host();
        remoteDirectory.port = proxy.port();

        title = korvat::forms::Application::instance()->title();
        const Conn co = connectPlain(sandbox, companyDb.server().database);
        makeData(co.get(), remoteSizes());
        run(co.get(), QStringLiteral("insert into emitent (emitent, operator_parola, eu_punct_lucru) values ('%1', '%2', 'PL 1');"
                                     "insert into aplicatie_mob (aplicatie_mob, activ) values ('%3', true);"
                                     "insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol) values ('%3', '%1', 'admin');"
                                     "insert into eu (jas_ip) values ('srv:8080')")
                          .arg(QLatin1String(clerk), QLatin1String(clerkPassword), title));
        const Conn dir = connectPlain(sandbox, directoryDb.server().database);
        run(dir.get(), QStringLiteral("insert into m_firma (nume_firma, ip, port, db_name, activ) values ('%1', '%2', %3, '%4', true)")
                           .arg(QLatin1String(company), remoteCompany.host)
                           .arg(remoteCompany.port)
                           .arg(remoteCompany.database));
        proxy.setDelay(oneWayDelayMs);
    }

    // A dmCon as the login leaves it: the company connection at the office's company, TLS as offered.
    void loggedIn(TdmCon &dmCon) const
    {
        configure(dmCon, remoteCompany);
        dmCon.conZub.setSslMode(korvat::pg::SslMode::Prefer);
    }
    Conn connectCompany() const { return connectAsTheProgram(remoteCompany, "prefer", 5000); }

    BenchDatabase companyDb;
    BenchDatabase directoryDb;
    FaultProxy proxy;
    Server remoteCompany;
    Server remoteDirectory;
    QString title;
};

// Runs compare() on one action and notes how many connections each side opened for one action.
void addFigure(Context &c, RemoteOffice &office, const QString &name, const QString &baseline, int actionsPerRun,
               const Path &korvat, const Path &floor)
{
    int korvatConnections = 0, floorConnections = 0, korvatRuns = 0, floorRuns = 0;
    const auto counting = [&office](const Path &path, int &connections, int &runs) {
        return Path([&office, &path, &connections, &runs] {
            const int before = office.proxy.connectionsAccepted();
            const double t = path();
            connections += office.proxy.connectionsAccepted() - before;
            ++runs;
            return t;
        });
    };
    Plan plan = c.plan;
    if (c.sizes.remoteRuns > 0)
        plan.runs = std::min(plan.runs, c.sizes.remoteRuns);
    Figure f = compare(name, QStringLiteral("s"), 1.2, baseline, plan, counting(korvat, korvatConnections, korvatRuns),
                       counting(floor, floorConnections, floorRuns));
    f.note = QStringLiteral("%1 ms round trip; connections per action: Korvat %2, floor %3")
                 .arg(2 * oneWayDelayMs)
                 .arg(double(korvatConnections) / (korvatRuns * actionsPerRun), 0, 'g', 3)
                 .arg(double(floorConnections) / (floorRuns * actionsPerRun), 0, 'g', 3);
    c.figures.push_back(f);
}

// The login window's OK: the company found in the directory, the clerk and the program's enablement
// checked in the company's database. The directory connection is made anew each time, as at the
// program's start.
void loginFigure(Context &c, RemoteOffice &office)
{
    QTemporaryDir home;
    TdmCon::Settings settings;
    settings.directoryHost = office.proxy.host();
    settings.directoryPort = office.proxy.port();
    settings.directoryPassword = office.remoteDirectory.password;
    settings.companyHost = QStringLiteral("127.0.0.2");
    settings.companyPort = 1;
    settings.companyPassword = office.remoteCompany.password;
    TdmCon dmCon{settings};
    dmCon.conZubMob.setDatabase(office.remoteDirectory.database);
    dmCon.conZubMob.setUsername(office.remoteDirectory.user);
    dmCon.conZub.setUsername(office.remoteCompany.user);
    TfrmLogin login(dmCon, nullptr);
    login.setLastLoginFolder([&home] { return home.path(); });

    const Path korvat = [&] {
        dmCon.conZubMob.close();
        dmCon.glUser.clear();
        login.setResult(0);
        login.open();
        QCoreApplication::processEvents();
        login.Edit1->setText(QLatin1String(company));
        login.Edit2->setText(QLatin1String(clerk));
        login.Edit3->setText(QLatin1String(clerkPassword));
        const double t = timed([&] { QTest::mouseClick(login.Button1, Qt::LeftButton); });
        if (login.isVisible() || dmCon.glUser != QLatin1String(clerk))
            throw std::runtime_error("the login did not go through");
        return t;
    };

    const std::map<QString, QByteArray> values{
        {QStringLiteral("pnumefirma"), company},
        {QStringLiteral("pemitent"), clerk},
        {QStringLiteral("pp"), clerkPassword},
        {QStringLiteral("paplicatiemob"), office.title.toUtf8()},
    };
    const Statement firm = statementOf(login.dsZubMobil, values);
    const Statement user = statementOf(dmCon.dsEmitent, values);
    const Statement application = statementOf(dmCon.dsAplicatieMob, values);
    const Statement enablement = statementOf(dmCon.dsAplicatieMobEmitent, values);
    const Statement companyRow = statementOf(dmCon.dsEu, values);
    const Path floor = [&] {
        return timed([&] {
            const Conn directory = connectAsTheProgram(office.remoteDirectory, "require", 0);
            touch(exec(directory.get(), firm));
            const Conn co = office.connectCompany();
            for (const Statement *s : {&user, &application, &enablement, &companyRow})
                touch(exec(co.get(), *s));
        });
    };
    addFigure(c, office, QStringLiteral("remote_login"),
              QStringLiteral("libpq: the directory connection and its query, the company connection and its four"),
              1, korvat, floor);
}

// The supplier-invoice window, shown as the menu shows it, with its list loaded.
struct InvoiceWindow {
    explicit InvoiceWindow(const RemoteOffice &office)
    {
        office.loggedIn(dmCon);
        window = std::make_unique<TfEmcsFacturiFurnizor>(dmCon, &menu);
        window->show();
        QCoreApplication::processEvents();
    }
    QWidget menu;
    TdmCon dmCon{TdmCon::Settings{}};
    std::unique_ptr<TfEmcsFacturiFurnizor> window;

    Query &list() const { return window->dsDocFactF; }
    korvat::grid::DataGridView *grid() const { return window->cxGrid1; }
    QByteArray partnerOf(int row) const
    {
        return list().cell(row, list().fieldIndex(QStringLiteral("partener"))).value_or(QString()).toUtf8();
    }
    Statement proposals(const QByteArray &partner) const
    {
        return statementOf(window->dsEmcsPartenerCodAccizaDepozit, {{QStringLiteral("partener"), partner}});
    }
    void search() const { QTest::mouseClick(window->ButtonCauta, Qt::LeftButton); }
};

// "Cauta": the list from the start date the window proposes, and the first row's proposals.
void searchFigure(Context &c, RemoteOffice &office, InvoiceWindow &w)
{
    const Path korvat = [&] {
        const double t = timed([&] { w.search(); });
        if (w.list().recordCount() == 0 || w.list().currentRow() != 0)
            throw std::runtime_error("the search found no invoices");
        return t;
    };
    const QByteArray start = w.window->cxDateEditDataIncep->value().toString(Qt::ISODate).toUtf8();
    const Statement list = statementOf(w.list(), {{QStringLiteral("pdataincep"), start}}, {QStringLiteral("pdataincep")});
    const Path floor = [&] {
        return timed([&] {
            const Conn conn = office.connectCompany();
            const Result rows = exec(conn.get(), list);
            touch(rows);
            const QByteArray partner(PQgetvalue(rows.get(), 0, PQfnumber(rows.get(), "partener")));
            touch(exec(conn.get(), w.proposals(partner)));
        });
    };
    addFigure(c, office, QStringLiteral("remote_search"),
              QStringLiteral("libpq: connect, the invoice list, the first row's proposals, finish"), 1, korvat, floor);
    c.figures.back().note += QStringLiteral("; the list shows %1 invoices").arg(w.list().recordCount());
}

// Moving the list's current row; each move loads the new row's proposals.
void rowChangeFigure(Context &c, RemoteOffice &office, InvoiceWindow &w, int steps)
{
    w.search();
    w.grid()->first();
    int korvatRuns = 0, floorRuns = 0;
    const Path korvat = [&] {
        const bool down = korvatRuns++ % 2 == 0;
        const double t = perAction(steps, [&] {
            for (int i = 0; i < steps; ++i)
                down ? w.grid()->next() : w.grid()->prior();
        });
        if (w.list().currentRow() != (down ? steps : 0))
            throw std::runtime_error("the moves did not reach their row");
        return t;
    };
    const Path floor = [&] {
        const bool down = floorRuns++ % 2 == 0;
        std::vector<Statement> moves;
        for (int i = 1; i <= steps; ++i)
            moves.push_back(w.proposals(w.partnerOf(down ? i : steps - i)));
        return perAction(steps, [&] {
            for (const Statement &s : moves) {
                const Conn conn = office.connectCompany();
                touch(exec(conn.get(), s));
            }
        });
    };
    addFigure(c, office, QStringLiteral("remote_row_change"),
              QStringLiteral("libpq per move: connect, the new row's proposals, finish"), steps, korvat, floor);
}

// Leaving a row the clerk edited: its write, then the next row's proposals.
void rowPostFigure(Context &c, RemoteOffice &office, InvoiceWindow &w, int steps)
{
    const QString column = QStringLiteral("nr_doc_ue_baza");
    Query &list = w.list();
    const int field = list.fieldIndex(column);
    const int rows = list.recordCount();
    if (rows < 2 * steps + 4)
        throw std::runtime_error("the invoice list is too short for the edits");
    const auto edit = [&](const QString &text) {
        auto *model = w.grid()->model();
        const QModelIndex cell = model->index(w.grid()->currentRow(), model->columnOf(column));
        if (!model->setData(cell, text))
            throw std::runtime_error("the grid refused the edit");
    };

    // The UPDATE the layer sends, as the server received it: a trigger records it for one edit of the
    // list's last row but one, which neither side edits afterwards.
    QByteArray update;
    {
        const Conn admin = connectPlain(office.companyDb.server(), office.companyDb.server().database);
        run(admin.get(), QStringLiteral(
            "create table bench_statement (sql text);"
            "create function bench_capture() returns trigger language plpgsql as $$"
            " begin insert into bench_statement values (current_query()); return new; end $$;"
            "create trigger bench_capture before update on doc for each row execute function bench_capture();"));
        w.grid()->last();
        w.grid()->prior();
        edit(QStringLiteral("capture"));
        w.grid()->next();
        update = scalar(admin.get(), QStringLiteral("select sql from bench_statement")).toUtf8();
        run(admin.get(), QStringLiteral("drop trigger bench_capture on doc; drop function bench_capture();"
                                        "drop table bench_statement;"));
        // The layer's UPDATE sits inside the statement that refuses a change of more than one row.
        if (!update.contains("UPDATE"))
            throw std::runtime_error("the layer's UPDATE was not seen: " + update.toStdString());
    }

    // Korvat edits the rows from the top, the floor those from the middle: neither meets the other's.
    w.grid()->first();
    int korvatRuns = 0, floorRuns = 0;
    const Path korvat = [&] {
        const int run = korvatRuns++;
        const bool down = run % 2 == 0;
        const double t = perAction(steps, [&] {
            for (int i = 0; i < steps; ++i) {
                edit(QStringLiteral("K%1-%2").arg(run).arg(i));
                down ? w.grid()->next() : w.grid()->prior();
            }
        });
        if (list.currentRow() != (down ? steps : 0) || list.state() != Query::State::Browse)
            throw std::runtime_error("the edited rows were not all written");
        return t;
    };
    const int first = rows / 2;
    std::vector<std::optional<QByteArray>> stored;
    const int keys[] = {list.fieldIndex(QStringLiteral("data_doc")), list.fieldIndex(QStringLiteral("tip_doc")),
                        list.fieldIndex(QStringLiteral("nr_doc"))};
    for (int i = 0; i <= steps; ++i) {
        const std::optional<QString> v = list.cell(first + i, field);
        stored.push_back(v ? std::optional<QByteArray>(v->toUtf8()) : std::nullopt);
    }
    const Path floor = [&] {
        const int run = floorRuns++;
        const bool down = run % 2 == 0;
        std::vector<int> order;
        for (int i = 0; i < steps; ++i)
            order.push_back(down ? i : steps - i);
        return perAction(steps, [&] {
            for (int i = 0; i < steps; ++i) {
                const int at = order[size_t(i)];
                const int row = first + at;
                Statement write{update, {QStringLiteral("B%1-%2").arg(run).arg(i).toUtf8()}, {0}};
                for (int key : keys) {
                    write.values.push_back(list.cell(row, key).value_or(QString()).toUtf8());
                    write.types.push_back(0);
                }
                write.values.push_back(stored[size_t(at)]);
                write.types.push_back(0);
                const Conn conn = office.connectCompany();
                const Result written = exec(conn.get(), write);
                if (std::string(PQcmdTuples(written.get())) != "1")
                    throw std::runtime_error("the floor's UPDATE changed no row");
                stored[size_t(at)] = write.values[0];
                touch(exec(conn.get(), w.proposals(w.partnerOf(row + (down ? 1 : -1)))));
            }
        });
    };
    addFigure(c, office, QStringLiteral("remote_row_post"),
              QStringLiteral("libpq per row: connect, the same UPDATE, the next row's proposals, finish"),
              steps, korvat, floor);
    c.figures.back().note += QStringLiteral("; the UPDATE both send: ") + QString::fromUtf8(update);

    const Conn conn = connectPlain(office.companyDb.server(), office.companyDb.server().database);
    const int written = scalar(conn.get(), QStringLiteral("select count(*) from doc where %1 like 'K%2-%'")
                                               .arg(column).arg(korvatRuns - 1)).toInt();
    if (written != steps)
        throw std::runtime_error("the server holds " + std::to_string(written) + " of Korvat's edits of its last run");
}

// The A47 declaration: the function twice on one connection, the file written where the clerk chose.
void declarationFigure(Context &c, RemoteOffice &office)
{
    QTemporaryDir folder;
    const QString korvatFile = folder.filePath(QStringLiteral("korvat.xml"));
    const QString floorFile = folder.filePath(QStringLiteral("floor.xml"));
    QWidget menu;
    TdmCon dmCon{TdmCon::Settings{}};
    office.loggedIn(dmCon);
    TfEmcsDeclA47 window(dmCon, &menu);
    window.today = [] { return declarationDay; };
    window.machineFolder = [&folder] { return folder.path(); };
    window.SaveDialog1->answer = [korvatFile](const korvat::forms::SaveDialog &) {
        return std::optional<QString>(korvatFile);
    };
    window.show();
    QCoreApplication::processEvents();
    const int item = window.cxComboBoxCodEuAcciza->findText(QLatin1String(authorisation));
    if (item < 0)
        throw std::runtime_error("the authorisation is not offered");
    window.cxComboBoxCodEuAcciza->setCurrentIndex(item);

    const Path korvat = [&] {
        QFile::remove(korvatFile);
        const double t = timed([&] { QTest::mouseClick(window.ButtonGenerareXmlDecl47, Qt::LeftButton); });
        // The file's reading runs beside the window; it ends before the next path is timed.
        window.declarationCheck->wait();
        if (!QFile::exists(korvatFile))
            throw std::runtime_error("the window wrote no declaration");
        return t;
    };
    const std::map<QString, QByteArray> values{
        {QStringLiteral("pdata"), declarationDay.toString(Qt::ISODate).toUtf8()},
        {QStringLiteral("pemcseucodaccizadepozit"), authorisation},
    };
    const Statement first = statementOf(window.o_emcs_xml_anexa19, values, {QStringLiteral("pdata")});
    const Statement second = statementOf(window.dsXML, values, {QStringLiteral("pdata")});
    const Path floor = [&] {
        QFile::remove(floorFile);
        return timed([&] {
            Result rows;
            {
                const Conn conn = office.connectCompany();
                exec(conn.get(), first);
                rows = exec(conn.get(), second);
            }
            FILE *file = std::fopen(floorFile.toLocal8Bit().constData(), "wb");
            if (!file)
                throw std::runtime_error("cannot create the floor's file");
            std::fwrite("\xEF\xBB\xBF", 1, 3, file);
            for (int r = 0; r < PQntuples(rows.get()); ++r) {
                std::fwrite(PQgetvalue(rows.get(), r, 0), 1, size_t(PQgetlength(rows.get(), r, 0)), file);
                std::fwrite("\r\n", 1, 2, file);
            }
            if (std::fclose(file) != 0)
                throw std::runtime_error("cannot write the floor's file");
        });
    };
    addFigure(c, office, QStringLiteral("remote_declaration"),
              QStringLiteral("libpq: connect, the function twice, finish, fwrite of the rows"), 1, korvat, floor);
    c.figures.back().note += QStringLiteral("; %1 lines").arg(remoteSizes().declarationRows);

    QFile a(korvatFile), b(floorFile);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        throw std::runtime_error("the window's declaration differs from the floor's");
}

} // namespace

void remoteScenarios(Context &c)
{
    const QString login = QStringLiteral("remote_login"), search = QStringLiteral("remote_search"),
                  rowChange = QStringLiteral("remote_row_change"), rowPost = QStringLiteral("remote_row_post"),
                  declaration = QStringLiteral("remote_declaration");
    if (!c.wanted(login) && !c.wanted(search) && !c.wanted(rowChange) && !c.wanted(rowPost) && !c.wanted(declaration))
        return;
    RemoteOffice office(c.server);
    if (c.wanted(login))
        loginFigure(c, office);
    if (c.wanted(search) || c.wanted(rowChange) || c.wanted(rowPost)) {
        InvoiceWindow w(office);
        if (c.wanted(search))
            searchFigure(c, office, w);
        if (c.wanted(rowChange))
            rowChangeFigure(c, office, w, c.sizes.remoteSteps);
        if (c.wanted(rowPost))
            rowPostFigure(c, office, w, c.sizes.remoteSteps);
    }
    if (c.wanted(declaration))
        declarationFigure(c, office);
}

} // namespace bench
