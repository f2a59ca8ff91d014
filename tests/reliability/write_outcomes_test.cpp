// What the clerk is told about a write of an article, and what the grid's row shows, against what the
// server holds afterwards: renames (the article's name is its key), a key without a trustworthy unique
// index, values the server adjusts, and rows whose write went out without a reply coming back.
#include "network_world.h"
#include "support/casename.h"

#include "app/u_fMenuEMCS.h"
#include "excise/u_fEmcsArticole.h"
#include "platform/pg/connection.h"
#include "platform/pg/error.h"

using namespace reliability;
using excise_test::clickCell;
using excise_test::clickNavigator;
using excise_test::shown;
using excise_test::typeIntoCell;
using korvat::forms::Application;
using korvat::grid::GridNavigator;
using korvat::pg::Query;
using korvat::test::FaultProxy;
using korvat::test::TestDatabase;
namespace texts = korvat::pg::texts;

namespace {

// The articles window, owned by the main menu, on two articles of the same packaging; the company
// connection goes through a fault proxy.
struct ArticleDesk {
    NetWorld world;
    TfMenuEMCS menu;
    TfEmcsArticole window{world.dmCon, &menu};

    explicit ArticleDesk(void (*setUp)(TestDatabase &))
    {
        world.db.exec("insert into articol (articol, um, cod_nc, packaging, grad_alcoolic) values "
                      "('Vin rosu 0.75L', 'buc', '22042179', 'BO', 12), ('Vodka 1L', 'buc', '22086011', 'BO', 40)");
        setUp(world.db);
        menu.setLinks({&world.dmCon, nullptr, nullptr, nullptr, &window});
        menu.show();
        window.show();
    }

    korvat::grid::DataGridView *grid() { return window.cxGrid1; }
    void type(const char *field, const char *text) { typeIntoCell(grid(), 0, field, text); }
    void post() { clickNavigator(grid(), GridNavigator::Button::Post); }
    void escape() { QTest::keyClick(grid()->tableView(), Qt::Key_Escape); }

    // A post whose wait the clerk cancels as soon as the wait window shows.
    void postCancelled()
    {
        CancelWhenShown clerk;
        post();
        EXPECT_GE(clerk.sincePressed(), 0) << "no wait window";
    }
    // A post whose connection breaks while the server runs the write.
    void postCut()
    {
        WhenRunning cut(world.db, updateOfArticle, [&] { world.proxy.cutOpenConnections(); });
        post();
    }
    // A post during which the network stops carrying anything and the clerk cancels the wait; the
    // server goes on and stores the write. The network stays down.
    void postStalled()
    {
        CancelWhenShown clerk;
        WhenRunning stall(world.db, updateOfArticle, [&] { world.proxy.setMode(FaultProxy::Mode::Stall); });
        post();
        EXPECT_GE(clerk.sincePressed(), 0) << "no wait window";
    }
    void networkBack() { world.proxy.setMode(FaultProxy::Mode::Pass); }

    // The first row as the grid shows it, and whether it is in editing.
    QString firstRow()
    {
        QStringList cells;
        for (const char *field : {"articol", "cod_nc", "packaging", "grad_alcoolic"})
            cells << shown(grid(), 0, QLatin1String(field));
        const bool editing = window.dsArticol.state() == Query::State::Edit;
        return cells.join(QLatin1Char('|')) + (editing ? QStringLiteral(" (in editing)") : QString());
    }
};

// A rename waits a minute at the server, long enough for the clerk to give up the wait.
void slowRenames(TestDatabase &db)
{
    db.exec("create function slow_rename() returns trigger language plpgsql as $$ begin "
            "if new.articol <> old.articol then perform pg_sleep(60); end if; return new; end $$");
    db.exec("create trigger slow_rename before update on articol for each row execute function slow_rename()");
}

// Every write of an article takes half a second at the server: a fault can fall while it runs.
void slowWrites(TestDatabase &db)
{
    db.exec("create function slow_write() returns trigger language plpgsql as $$ begin "
            "perform pg_sleep(0.5); return new; end $$");
    db.exec("create trigger slow_write before update on articol for each row execute function slow_write()");
}

void slowWritesToNumeric52(TestDatabase &db)
{
    db.exec("alter table articol alter column grad_alcoolic type numeric(5,2)");
    slowWrites(db);
}

// The server keeps packaging codes in capitals, whatever was written.
void slowWritesInCapitals(TestDatabase &db)
{
    db.exec("create function capitals() returns trigger language plpgsql as $$ begin "
            "new.packaging := upper(new.packaging); perform pg_sleep(0.5); return new; end $$");
    db.exec("create trigger capitals before update on articol for each row execute function capitals()");
}

// The article twice under one name: the primary key gone, and the unique index meant to replace it
// left invalid by its failed concurrent build.
void keyWithAnInvalidIndex(TestDatabase &db)
{
    db.exec("alter table articol drop constraint articol_pkey");
    db.exec("insert into articol (articol, um, cod_nc, packaging, grad_alcoolic) "
            "values ('Vin rosu 0.75L', 'buc', '22042179', 'BO', 12)");
    // On the test's own connection: a concurrent build runs outside any transaction, and the
    // program's statements each run in one.
    try {
        db.exec("create unique index concurrently articol_once on articol (articol)");
        ADD_FAILURE() << "the unique index was built over two equal names";
    } catch (const std::runtime_error &) {
    }
    ASSERT_EQ(db.scalar("select indisvalid from pg_index where indexrelid = 'articol_once'::regclass"), "f");
}

QString told(const char *message)
{
    return Application::errorText(QLatin1String(message));
}

QString told(const char *message, const char *more)
{
    return Application::errorText(QLatin1String(message) + QLatin1String(more));
}

const QStringList untouched = {"Vin rosu 0.75L|22042179|BO|12", "Vodka 1L|22086011|BO|40"};
const QStringList recoded = {"Vin rosu 0.75L|22042199|BO|12", "Vodka 1L|22086011|BO|40"};

// The clerk's write, the fault, and the clerk's next step after an outcome that was not known.
struct WriteOutcome {
    const char *scenario;
    void (*setUp)(TestDatabase &db);
    void (*act)(ArticleDesk &desk);
    QStringList told;       // the error boxes, in order
    QString rowShows;       // the first row of the grid
    QStringList serverHolds;
};

void PrintTo(const WriteOutcome &c, std::ostream *os) { *os << c.scenario; }

const WriteOutcome outcomes[] = {
    {"renamed to another article's name, the wait cancelled; then Esc and a packaging typed",
     slowRenames,
     [](ArticleDesk &d) {
         d.type("articol", "Vodka 1L");
         d.postCancelled();
         d.escape();
         d.type("packaging", "CN");
         d.post();
     },
     {shownError(texts::waitCancelled, texts::outcomeNotWritten)},
     "Vin rosu 0.75L|22042179|CN|12",
     {"Vin rosu 0.75L|22042179|CN|12", "Vodka 1L|22086011|BO|40"}},
    {"renamed to an unused name, the wait cancelled", slowRenames,
     [](ArticleDesk &d) {
         d.type("articol", "Vin rosu sec 0.75L");
         d.postCancelled();
     },
     {shownError(texts::waitCancelled, texts::outcomeNotWritten)},
     "Vin rosu sec 0.75L|22042179|BO|12 (in editing)",
     untouched},
    {"renamed, the connection cut while the server writes", slowWrites,
     [](ArticleDesk &d) {
         d.type("articol", "Vin rosu sec 0.75L");
         d.postCut();
     },
     {shownError(texts::connectionBroke, texts::outcomeWritten)},
     "Vin rosu sec 0.75L|22042179|BO|12",
     {"Vin rosu sec 0.75L|22042179|BO|12", "Vodka 1L|22086011|BO|40"}},
    {"two articles under the name, its unique index left invalid", keyWithAnInvalidIndex,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.post();
     },
     {told(texts::rowChangedByOther)},
     "Vin rosu 0.75L|22042199|BO|12 (in editing)",
     {"Vin rosu 0.75L|22042179|BO|12", "Vin rosu 0.75L|22042179|BO|12", "Vodka 1L|22086011|BO|40"}},
    {"4,755 typed into a numeric(5,2) column, the connection cut while the server writes",
     slowWritesToNumeric52,
     [](ArticleDesk &d) {
         d.type("grad_alcoolic", "4,755");
         d.postCut();
     },
     {shownError(texts::connectionBroke, texts::outcomeWritten)},
     "Vin rosu 0.75L|22042179|BO|4,76",
     {"Vin rosu 0.75L|22042179|BO|4.76", "Vodka 1L|22086011|BO|40.00"}},
    {"a trigger rewrites the value, the connection cut while the server writes; then Esc",
     slowWritesInCapitals,
     [](ArticleDesk &d) {
         d.type("packaging", "cn");
         d.postCut();
         d.escape();
     },
     {shownError(texts::connectionBroke, texts::outcomeUnknown), told(texts::earlierWriteOtherValues)},
     "Vin rosu 0.75L|22042179|CN|12",
     {"Vin rosu 0.75L|22042179|CN|12", "Vodka 1L|22086011|BO|40"}},
    {"the network stalls while the server writes, the wait cancelled; with the network back, Esc", slowWrites,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.postStalled();
         d.networkBack();
         d.escape();
     },
     {shownError(texts::waitCancelled, texts::outcomeUnknown), told(texts::earlierWriteStored)},
     "Vin rosu 0.75L|22042199|BO|12",
     recoded},
    {"the same, and Esc while the network is still down, then again with it back", slowWrites,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.postStalled();
         {
             CancelWhenShown clerk;
             d.escape();
         }
         d.networkBack();
         d.escape();
     },
     {shownError(texts::waitCancelled, texts::outcomeUnknown), told(texts::earlierWriteUnknown),
      told(texts::earlierWriteStored)},
     "Vin rosu 0.75L|22042199|BO|12",
     recoded},
    {"the same, with the network back the old value typed back and the next row chosen", slowWrites,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.postStalled();
         d.networkBack();
         d.type("cod_nc", "22042179");
         clickCell(d.grid(), 1, "um");
     },
     {shownError(texts::waitCancelled, texts::outcomeUnknown), told(texts::earlierWriteStored, texts::editsNotWritten)},
     "Vin rosu 0.75L|22042199|BO|12",
     recoded},
    {"the same, the old value typed back, the window closed and opened again", slowWrites,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.postStalled();
         d.networkBack();
         d.type("cod_nc", "22042179");
         d.window.close();
         d.window.show();
     },
     {shownError(texts::waitCancelled, texts::outcomeUnknown), told(texts::earlierWriteStored, texts::editsNotWritten)},
     "Vin rosu 0.75L|22042199|BO|12",
     recoded},
    {"the same, the old value typed back and the program closed, which stays open", slowWrites,
     [](ArticleDesk &d) {
         d.type("cod_nc", "22042199");
         d.postStalled();
         d.networkBack();
         d.type("cod_nc", "22042179");
         EXPECT_FALSE(d.menu.close());
         EXPECT_TRUE(d.menu.isVisible());
     },
     {shownError(texts::waitCancelled, texts::outcomeUnknown), told(texts::earlierWriteStored, texts::editsNotWritten)},
     "Vin rosu 0.75L|22042199|BO|12",
     recoded},
};

class WriteOutcomeTest : public ::testing::TestWithParam<WriteOutcome> {};

} // namespace

// The clerk is told what the server holds, the row shows it, and no write lands in another row.
TEST_P(WriteOutcomeTest, TheClerkIsToldWhatTheServerHolds)
{
    const WriteOutcome &c = GetParam();
    ArticleDesk desk(c.setUp);
    c.act(desk);
    EXPECT_EQ(desk.world.errors, c.told);
    EXPECT_EQ(desk.firstRow(), c.rowShows);
    EXPECT_EQ(desk.world.db.rows("select articol, cod_nc, packaging, grad_alcoolic from articol order by articol, cod_nc"),
              c.serverHolds);
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteOutcomeTest, ::testing::ValuesIn(outcomes),
                         [](const ::testing::TestParamInfo<WriteOutcome> &info) {
                             return korvat::test::caseName(info.param.scenario);
                         });
