// The supplier-invoice window through its widgets, against a company database of the test's own.
#include "excise_world.h"

#include "excise/u_fEmcsFacturiFurnizor.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

using namespace excise_test;

namespace {

// Field name whose drop-down proposals are expected to change with the current row's partner; it
// is passed to dropDownEntries as it stands.
const QString supplierNumber = QStringLiteral("emcs_partener_cod_acciza_depozit");
// Reads every column the grid can write, plus the key, ordered by the key so that two reads
// compare row for row; db.rows returns each row as one string whose cells are split on '|'.
const QString references = QStringLiteral(
    "select data_doc, tip_doc, nr_doc, partener, data_doc_ue_baza, tip_doc_ue_baza, nr_doc_ue_baza, "
    "emcs_eu_cod_acciza_depozit, emcs_partener_cod_acciza_depozit from doc order by data_doc, tip_doc, nr_doc");
// Must list the columns in the same order as the select above, because indexOf(field) is used as
// the cell index within a row split on '|'.
const QStringList referenceColumns = QStringLiteral("data_doc tip_doc nr_doc partener data_doc_ue_baza "
                                                    "tip_doc_ue_baza nr_doc_ue_baza emcs_eu_cod_acciza_depozit "
                                                    "emcs_partener_cod_acciza_depozit")
                                         .split(QLatin1Char(' '));

// Makes an SQL literal: "FI-1" becomes 'FI-1' and nullptr becomes null. The text is wrapped as it
// is, so every value passed here holds no apostrophe.
QString sqlText(const char *text)
{
    return text ? QLatin1Char('\'') + QString::fromUtf8(text) + QLatin1Char('\'') : QStringLiteral("null");
}

// One row of doc together with its doc_poz lines, dated relative to the server's current date so
// that the expectations follow the server clock.
struct Invoice {
    int day;                // days after the server's current date
    const char *type, *number, *partner;
    // Written to tip_doc_ue_baza; a null pointer stores null.
    const char *baseKind = "eDA";
    // Written to emcs_partener_cod_acciza_depozit; null unless a case sets it.
    const char *supplier = nullptr;
    // An empty list gives an invoice with no lines at all.
    QList<int> categories = {10};   // acciza_id of each line; 0 for a line without excise goods
};

// Each date is sent as an SQL expression and not as a literal, so {-3, "FactFI", "FI-1", "Alfa"}
// stores data_doc = current_date + -3, data_doc_ue_baza two days before that, nr_doc_ue_baza
// 'ARC-FI-1' and the fixed value in emcs_eu_cod_acciza_depozit.
void addInvoices(TestDatabase &db, std::initializer_list<Invoice> invoices)
{
    for (const Invoice &i : invoices) {
        const QString date = QStringLiteral("current_date + %1").arg(i.day);
        db.exec(QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, partener, data_doc_ue_baza, "
                               "tip_doc_ue_baza, nr_doc_ue_baza, emcs_eu_cod_acciza_depozit, "
                               "emcs_partener_cod_acciza_depozit) values (%1, %2, %3, %4, %1 - 2, %5, 'ARC-%6', "
                               "'RO0012345DI01', %7)")
                    .arg(date, sqlText(i.type), sqlText(i.number), sqlText(i.partner), sqlText(i.baseKind),
                         QString::fromUtf8(i.number), sqlText(i.supplier)));
        int line = 0;
        for (int category : i.categories)
            db.exec(QStringLiteral("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id) "
                                   "values (%1, %2, %3, %4, %5)")
                        .arg(date, sqlText(i.type), sqlText(i.number))
                        .arg(++line)
                        .arg(category ? QString::number(category) : QStringLiteral("null")));
    }
}

// The expectations use the server's date rather than the client clock, because addInvoices dates
// every row by current_date.
QDate serverToday(TestDatabase &db)
{
    return QDate::fromString(db.scalar("select current_date"), Qt::ISODate);
}

// Empties the start-date editor with Ctrl+Delete and types the date's digits into it as the clerk
// does: each full section moves on to the next.
void typeStartDate(TfEmcsFacturiFurnizor &w, const QDate &date)
{
    // With the editor already empty, a date that is typed starts from the first section.
    QTest::keyClick(w.cxDateEditDataIncep, Qt::Key_Delete, Qt::ControlModifier);
    // An invalid date leaves the editor empty, which is how the "no date" case is set up.
    if (date.isValid()) {
        // Keeps only the d, M and y letters. A format such as dd.MM.yyyy becomes ddMMyyyy, so 1
        // September 2026 is typed as 01092026 and each full section moves on to the next.
        QString digitsOnly = w.cxDateEditDataIncep->displayFormat();
        digitsOnly.remove(QRegularExpression(QStringLiteral("[^dMy]")));
        QTest::keyClicks(w.cxDateEditDataIncep, date.toString(digitsOnly));
    }
}

// Position of the invoice among the rows shown, or -1 if it is not listed.
int rowOf(DataGridView *grid, const QString &number)
{
    return int(shownColumn(grid, QStringLiteral("nr_doc")).indexOf(number));
}

// Takes the list by value so that the caller's copy keeps its order; it is used where the server
// returns entries in no defined order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Checks the window's fixed appearance: title, size, captions, fonts, geometry before and after a
// resize, the grid columns and the Tab order.
TEST(SupplierInvoices, LaidOutAsDefined)
{
    World world;
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);

    EXPECT_EQ(w.windowTitle(), "fEmcsFacturiFurnizor");
    EXPECT_EQ(w.size(), QSize(1236, 585));
    EXPECT_EQ(w.Label1->text(), "Facturi furnizor cu produse accizabile");
    EXPECT_TRUE(w.Label1->font().bold());
    EXPECT_EQ(w.Label1->font().pixelSize(), 16);
    EXPECT_EQ(w.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(w.Label2->text(), "Incepand cu data");
    EXPECT_EQ(w.ButtonCauta->text(), "Cauta");
    EXPECT_TRUE(w.cxDateEditDataIncep->calendarPopup());

    // The date editor is 89 pixels wide unless its font needs more for a date; Cauta keeps its
    // distance from it.
    const int dateWidth = w.cxDateEditDataIncep->width();
    // The date editor may be wider than defined, for example 95 pixels, in which case grown is 6
    // and Cauta is expected at x 206.
    EXPECT_GE(dateWidth, 89);
    const int grown = dateWidth - 89;
    // Labels, date editor and Cauta keep their place when the window grows, while the grid grows
    // by exactly 100 by 50, so it is anchored on all four sides.
    const struct {
        QWidget *widget;
        QRect before, after;    // after the window grew by 100 by 50
    } places[] = {
        {w.Label1, {8, 8, w.Label1->width(), w.Label1->height()}, {8, 8, w.Label1->width(), w.Label1->height()}},
        {w.Label2, {8, 38, w.Label2->width(), w.Label2->height()}, {8, 38, w.Label2->width(), w.Label2->height()}},
        {w.cxDateEditDataIncep, {105, 35, dateWidth, 23}, {105, 35, dateWidth, 23}},
        {w.ButtonCauta, {200 + grown, 34, 75, 25}, {200 + grown, 34, 75, 25}},
        {w.cxGrid1, {8, 66, 1220, 511}, {8, 66, 1320, 561}},
    };
    // Checked while hidden, before any resize can apply.
    for (const auto &p : places)
        EXPECT_EQ(p.widget->geometry(), p.before) << p.widget->objectName().toStdString();
    // A hidden window is resized only when it is shown.
    w.show();
    // The defined size plus 100 by 50.
    w.resize(1336, 635);
    for (const auto &p : places)
        EXPECT_EQ(p.widget->geometry(), p.after) << p.widget->objectName().toStdString();

    // Only the five reference columns between partener and nir accept edits; the key, partener and
    // nir columns are read-only.
    const struct {
        const char *caption;
        int width;
        bool editable;
    } columns[] = {
        {"dataDoc", 69, false},          {"tipDoc", 55, false},           {"nrDoc", 100, false},
        {"partener", 282, false},        {"dataDocUE", 78, true},         {"tipDocUE", 80, true},
        {"nrDocUE", 158, true},          {"nrAutorizatieEu", 110, true},  {"nrAutorizatieFurn", 110, true},
        {"nir", 144, false},
    };
    // Asserted first so that the loop below never asks for a column the model lacks.
    ASSERT_EQ(w.cxGrid1->model()->columnCount(), int(std::size(columns)));
    for (int c = 0; c < int(std::size(columns)); ++c) {
        EXPECT_EQ(w.cxGrid1->model()->headerData(c, Qt::Horizontal).toString(), columns[c].caption);
        EXPECT_EQ(w.cxGrid1->tableView()->horizontalHeader()->sectionSize(c), columns[c].width) << columns[c].caption;
        EXPECT_EQ(w.cxGrid1->model()->isEditable(c), columns[c].editable) << columns[c].caption;
    }

    // Tab from "Cauta" goes to the grid, then to the start date, then back to "Cauta".
    QStringList order;
    // Walks the focus chain once round, starting after Cauta and stopping when it comes back to
    // Cauta.
    for (QWidget *next = w.ButtonCauta->nextInFocusChain(); next != w.ButtonCauta; next = next->nextInFocusChain()) {
        // Widgets that Tab cannot reach are skipped, and so are widgets with a focus proxy,
        // because the proxy itself is met in the chain.
        if (!(next->focusPolicy() & Qt::TabFocus) || next->focusProxy())
            continue;
        QString part = next->objectName();
        // The grid and the date editor consist of several focusable children, so every child
        // counts as its parent part.
        if (w.cxGrid1->isAncestorOf(next))
            part = "grid";
        else if (next == w.cxDateEditDataIncep || w.cxDateEditDataIncep->isAncestorOf(next))
            part = "date";
        // Runs of the same part collapse into one entry, so the grid's many cells appear once.
        if (order.isEmpty() || order.last() != part)
            order << part;
    }
    // Cauta itself ends the walk, so the complete cycle is Cauta, grid, date.
    EXPECT_EQ(order, QStringList({"grid", "date"}));
}

// Start date = first day of the month of today minus 30 days: 15 Oct → 15 Sep → 1 Sep; 31 Mar → 1
// Mar; 30 Mar → 28 Feb → 1 Feb; 10 Jan → 11 Dec → 1 Dec of the year before.
TEST(SupplierInvoices, TheStartDateIsTheFirstOfTheMonthThirtyDaysBack)
{
    World world;
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    const struct {
        QDate today, start;
    } cases[] = {
        {{2025, 10, 15}, {2025, 9, 1}},
        {{2025, 3, 31}, {2025, 3, 1}},
        {{2025, 3, 30}, {2025, 2, 1}},
        {{2025, 1, 10}, {2024, 12, 1}},
    };
    for (const auto &c : cases) {
        // The clock is replaced before each show, because the start date is computed when the
        // window is shown.
        w.today = [&] { return c.today; };
        w.show();
        EXPECT_EQ(w.cxDateEditDataIncep->value(), c.start) << c.today.toString(Qt::ISODate).toStdString();
        // Closing lets the next show compute the start date again for the next case.
        w.close();
    }
    EXPECT_EQ(world.errors, QStringList());
}

// The clerk types a start date into the emptied editor, or over the whole text selected, with or
// without the separators, as the regional settings write it.
TEST(SupplierInvoices, AStartDateTypedIsTakenAsTyped)
{
    World world;
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    korvat::grid::DateEditor *edit = w.cxDateEditDataIncep;
    const QDate date(2026, 9, 1);
    // Three spellings of the same date, for a format such as dd.MM.yyyy: 01092026, 01.09.2026 and
    // 1.9.2026.
    QString digitsOnly = edit->displayFormat();
    digitsOnly.remove(QRegularExpression(QStringLiteral("[^dMy]")));
    QString unpadded = edit->displayFormat();
    unpadded.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    for (const QString &typed : {date.toString(digitsOnly), date.toString(edit->displayFormat()), date.toString(unpadded)}) {
        // Each spelling is typed once into an empty editor and once over a selected date.
        for (const bool emptied : {true, false}) {
            edit->setFocus();
            if (emptied) {
                QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                // A different date, so that the expected result can only come from the typing.
                edit->setValue(QDate(2025, 3, 15));
                // Ctrl+A selects the whole text, so the typed keys replace it.
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            }
            QTest::keyClicks(edit, typed);
            EXPECT_EQ(edit->value().toString(Qt::ISODate), date.toString(Qt::ISODate)) << typed.toStdString() << (emptied ? " into the emptied date" : " over the date");
        }
    }
}

// At twenty days back the expected list keeps FI-1 on the start date, the cancelled FE-1, the
// VAMA-based FI-10, FI-2 with one excise line among others, and FI-6 of today without partner or
// base kind. It leaves out FI-0 before the start, FI-3 and FI-4 without excise lines, the C and
// NIR types, and FI-5 of tomorrow.
TEST(SupplierInvoices, TheListHoldsTheExciseInvoicesFromTheStartDateToTheServersToday)
{
    World world;
    addInvoices(world.db, {
                              {-21, "FactFI", "FI-0", "P"},
                              {-20, "FactFI", "FI-1", "P"},
                              {-10, "FactFI", "FI-2", "P", "eDA", nullptr, {0, 20}},
                              {-10, "FactFI", "FI-10", "P", "VAMA"},
                              {-10, "FactFE", "FE-1", "P"},
                              {-10, "FactFI", "FI-3", "P", "eDA", nullptr, {0}},
                              {-10, "FactFI", "FI-4", "P", "eDA", nullptr, {}},
                              {-10, "FactC", "C-1", "P"},
                              {-10, "NIR", "NIR-9", "P"},
                              {0, "FactFI", "FI-6", nullptr, nullptr},
                              {1, "FactFI", "FI-5", "P"},
                          });
    // FE-1 gets a cancellation date and is still expected in the list.
    world.db.exec("update doc set data_anulare = current_date - 5 where nr_doc = 'FE-1'");
    // Each row links a created document (date, type, number) to its source invoice; RF-1 is a RetF
    // and is expected nowhere in the nir column.
    world.db.exec("insert into doc_creare values "
                  "(current_date - 10, 'NIR', 'NIR-1', current_date - 10, 'FactFI', 'FI-2'), "
                  "(current_date - 8, 'NIR', 'NIR-2', current_date - 10, 'FactFI', 'FI-2'), "
                  "(current_date - 7, 'RetF', 'RF-1', current_date - 10, 'FactFI', 'FI-2'), "
                  "(current_date - 6, 'NIR', 'NIR-3', current_date - 10, 'FactFE', 'FE-1')");
    const QDate today = serverToday(world.db);
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    // Showing the window reads nothing; rows come only from Cauta.
    EXPECT_EQ(w.cxGrid1->model()->rowCount(), 0);

    const struct {
        const char *label;
        QDate start;
        QStringList listed;
    } cases[] = {
        {"twenty days back",
         today.addDays(-20),
         {"FactFI FI-1", "FactFE FE-1", "FactFI FI-10", "FactFI FI-2", "FactFI FI-6"}},
        {"today", today, {"FactFI FI-6"}},
        {"no date", {}, {}},
    };
    // The cases run on the same window one after another, so each one retypes the date before
    // searching.
    for (const auto &c : cases) {
        typeStartDate(w, c.start);
        // Asserted so that a list mismatch cannot come from a date that was mistyped.
        ASSERT_EQ(w.cxDateEditDataIncep->value(), c.start) << c.label;
        QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
        QStringList listed;
        for (int row = 0; row < w.cxGrid1->model()->rowCount(); ++row)
            listed << shown(w.cxGrid1, row, "tip_doc") + ' ' + shown(w.cxGrid1, row, "nr_doc");
        EXPECT_EQ(listed, c.listed) << c.label;
    }
    EXPECT_EQ(world.errors, QStringList());

    // Searches again from twenty days back so that FI-1, FE-1 and FI-2 are listed for the nir
    // checks.
    typeStartDate(w, today.addDays(-20));
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    // A note shows as the server's text of its date, a blank and its number.
    const auto note = [&](int day, const char *number) {
        // Several notes are joined with ", " in no defined order, hence the sort below.
        return today.addDays(day).toString(Qt::ISODate) + ' ' + number;
    };
    EXPECT_EQ(shown(w.cxGrid1, rowOf(w.cxGrid1, "FI-1"), "nir"), "");
    EXPECT_EQ(shown(w.cxGrid1, rowOf(w.cxGrid1, "FE-1"), "nir"), note(-6, "NIR-3"));
    EXPECT_EQ(sorted(shown(w.cxGrid1, rowOf(w.cxGrid1, "FI-2"), "nir").split(", ")),
              QStringList({note(-10, "NIR-1"), note(-8, "NIR-2")}));
    // data_doc is shown as dd.MM.yyyy, unlike the server text in the nir column.
    EXPECT_EQ(shown(w.cxGrid1, rowOf(w.cxGrid1, "FI-1"), "data_doc"), today.addDays(-20).toString("dd.MM.yyyy"));
}

TEST(SupplierInvoices, AnEditedReferenceReachesThatInvoiceAndAClearedOneIsStoredAsNull)
{
    World world;
    addInvoices(world.db, {
                              {-3, "FactFI", "FI-1", "Alfa", "eDA", "DE-1"},
                              {-2, "FactFI", "FI-2", "Alfa", "eDA", "DE-2"},
                              {-1, "FactFE", "FE-1", "Beta", "VAMA", "UK-1"},
                          });
    // The authorisation list then holds the value that addInvoices stores in every invoice.
    world.db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) "
                  "values ('RO0012345DI01', 'destinatar inregistrat')");
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    ASSERT_EQ(w.cxGrid1->model()->rowCount(), 3);

    const struct {
        const char *number, *field, *typed, *stored;
    } cases[] = {
        {"FI-2", "tip_doc_ue_baza", "", "<null>"},
        {"FI-2", "emcs_eu_cod_acciza_depozit", "", "<null>"},
        {"FI-2", "emcs_partener_cod_acciza_depozit", "", "<null>"},
        {"FE-1", "tip_doc_ue_baza", "eDA", "eDA"},
        {"FI-1", "emcs_eu_cod_acciza_depozit", "RO0099999XX99", "RO0099999XX99"},
        {"FE-1", "emcs_partener_cod_acciza_depozit", "GB00012345", "GB00012345"},
        {"FI-1", "nr_doc_ue_baza", "25DEABC0123456789012", "25DEABC0123456789012"},
    };
    for (const auto &c : cases) {
        // Expected rows are derived from the database as it is just before each edit, so every
        // case builds on the cases before it and must leave the other invoices untouched.
        QStringList expected = world.db.rows(references);
        for (QString &row : expected) {
            QStringList cells = row.split('|');
            // Cell 2 is nr_doc in the order of references.
            if (cells[2] == c.number)
                cells[referenceColumns.indexOf(c.field)] = c.stored;
            row = cells.join('|');
        }
        typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, c.number), c.field, c.typed);
        // Leaving the row posts it.
        clickCell(w.cxGrid1, rowOf(w.cxGrid1, c.number) == 0 ? 1 : 0, "nr_doc");
        EXPECT_EQ(world.db.rows(references), expected) << c.number << ' ' << c.field << " \"" << c.typed << '"';
    }
    EXPECT_EQ(world.errors, QStringList());
}

TEST(SupplierInvoices, AFailedWriteIsShownInTheErrorBox)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}});
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    // The rows disappear from the server while the grid still shows them, so the next write should
    // be refused.
    world.db.exec("delete from doc");

    typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-X");
    // The expected outcome is a single error, with the row still in Edit and still showing the
    // typed text.
    clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
    EXPECT_EQ(world.errors.size(), 1);
    EXPECT_EQ(w.dsDocFactF.state(), korvat::pg::Query::State::Edit);
    EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-X");
}

TEST(SupplierInvoices, TheDropDownsOfferTheirProposals)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}});
    world.db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values "
                  "('RO02', 'destinatar inregistrat'), ('RO01', 'Destinatar autorizat'), "
                  "('RO03', 'antrepozit fiscal')");
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);

    // The base kinds are a fixed pair, not read from the data.
    EXPECT_EQ(dropDownEntries(w.cxGrid1, 0, "tip_doc_ue_baza"), QStringList({"eDA", "VAMA"}));
    // RO03 is left out, and the entries come sorted by number even though they were inserted out
    // of order.
    EXPECT_EQ(dropDownEntries(w.cxGrid1, 0, "emcs_eu_cod_acciza_depozit"), QStringList({"RO01", "RO02"}));
    // The authorisations are held for the drop-down without the query staying open.
    EXPECT_FALSE(w.dsEmcsAutorizatie.isOpen());

    // The authorisations are read anew at every show.
    world.db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values ('RO00', 'destinatar')");
    w.close();
    w.show();
    EXPECT_EQ(dropDownEntries(w.cxGrid1, 0, "emcs_eu_cod_acciza_depozit"), QStringList({"RO00", "RO01", "RO02"}));
    EXPECT_EQ(world.errors, QStringList());
}

// Counts opened reruns of the proposal query while the current row moves; rowsReset also fires on
// close, hence the isOpen check.
TEST(SupplierInvoices, TheSupplierNumbersFollowTheCurrentRowsPartnerWithOneQueryPerRowChange)
{
    World world;
    addInvoices(world.db, {
                              {-5, "FactFI", "A1", "Alfa", "eDA", "AL-1"},
                              {-5, "FactFI", "A2", "Alfa", "eDA", "AL-2"},
                              {-5, "FactFI", "A3", "Alfa", "eDA", nullptr},
                              {-5, "FactFI", "A4", "Alfa", "eDA", "AL-1"},
                              {-5, "FactFI", "A5", "Alfa", "VAMA", "AL-V"},
                              {-5, "FactC", "A6", "Alfa", "eDA", "AL-C"},
                              {-5, "FactFI", "A7", "Alfa", "eDA", "AL-N", {0}},
                              {-400, "FactFE", "A8", "Alfa", "eDA", "AL-OLD"},
                              {-5, "FactFI", "B1", "Beta", "VAMA", "BE-V"},
                              {-5, "FactFI", "G1", "Gama", "eDA", "GA-1"},
                              {-5, "FactFI", "N1", nullptr, "eDA", "N-1"},
                          });
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    int runs = 0;
    QObject::connect(&w.dsEmcsPartenerCodAccizaDepozit, &korvat::pg::Query::rowsReset, [&] {
        if (w.dsEmcsPartenerCodAccizaDepozit.isOpen())
            ++runs;
    });
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    // A6 (FactC), A7 (no excise line) and A8 (before the start date) are not listed.
    ASSERT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList({"A1", "A2", "A3", "A4", "A5", "B1", "G1", "N1"}));
    // Cauta runs the proposal query once, for the first row.
    EXPECT_EQ(runs, 1);

    // For Alfa: an empty entry, each value once although AL-1 occurs twice, and AL-OLD from A8
    // outside the list. AL-V (VAMA), AL-C (FactC) and AL-N (no excise line) are left out.
    const QStringList alfa = {"", "AL-1", "AL-2", "AL-OLD"};
    const struct {
        const char *number;
        QStringList entries;    // sorted: the server returns them in no defined order
    } cases[] = {
        {"B1", {}}, {"A3", alfa}, {"G1", {"GA-1"}}, {"N1", {}}, {"A5", alfa},
    };
    for (const auto &c : cases) {
        const int before = runs;
        const QStringList entries = dropDownEntries(w.cxGrid1, rowOf(w.cxGrid1, c.number), supplierNumber);
        EXPECT_EQ(sorted(entries), c.entries) << c.number;
        // Another cell of the same row is no row change.
        clickCell(w.cxGrid1, rowOf(w.cxGrid1, c.number), "nr_doc_ue_baza");
        // The row change and the click on the same row together ran the query once.
        EXPECT_EQ(runs - before, 1) << c.number;
    }
    // The proposal query is not left open between row changes.
    EXPECT_FALSE(w.dsEmcsPartenerCodAccizaDepozit.isOpen());
    EXPECT_EQ(world.errors, QStringList());
}

TEST(SupplierInvoices, ShowingAgainResetsTheStartDateAndKeepsTheRowsUntilCauta)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}});
    const QDate today = serverToday(world.db);
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    // A fixed clock, so the start date is the same at each show.
    w.today = [&] { return today; };
    w.show();
    const QDate start = w.cxDateEditDataIncep->value();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    ASSERT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList({"FI-1"}));

    // A different start date and a new invoice of today, both visible only through a new Cauta.
    typeStartDate(w, today.addDays(-400));
    addInvoices(world.db, {{0, "FactFI", "FI-2", "Beta"}});
    w.close();
    w.show();
    // Showing again replaces the typed date with the computed one.
    EXPECT_EQ(w.cxDateEditDataIncep->value(), start);
    // The old rows stay; FI-2 is not read until Cauta.
    EXPECT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList({"FI-1"}));

    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    // Cauta uses the reset start date, which reaches FI-2 of today.
    EXPECT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList({"FI-1", "FI-2"}));
    EXPECT_EQ(world.errors, QStringList());
}

// A clerk action connects the company connection once, however many statements it runs (a remote
// office pays a connection per action, not per statement), and none is held between actions.
TEST(SupplierInvoices, EachClerkActionConnectsOnce)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}, {-2, "FactFI", "FI-2", "Beta"}});
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    // connectCount and isConnected show how often and whether the window reaches the server.
    const korvat::pg::Connection &con = world.dmCon.conZub;
    const struct {
        const char *action;
        std::function<void()> run;
    } actions[] = {
        {"showing the window: the authorisations", [&] { w.show(); }},
        {"Cauta: the list and the first row's proposals", [&] { QTest::mouseClick(w.ButtonCauta, Qt::LeftButton); }},
        {"a row change: the new row's proposals", [&] { clickCell(w.cxGrid1, 1, "nr_doc"); }},
        {"leaving an edited row: the write and the next row's proposals",
         [&] {
             typeIntoCell(w.cxGrid1, 1, "nr_doc_ue_baza", "ARC-1");
             clickCell(w.cxGrid1, 0, "nr_doc");
         }},
    };
    // Every action must open exactly one connection and close it before returning.
    for (const auto &a : actions) {
        const int before = con.connectCount();
        a.run();
        EXPECT_EQ(world.errors, QStringList()) << a.action;
        EXPECT_EQ(con.connectCount() - before, 1) << a.action;
        EXPECT_FALSE(con.isConnected()) << a.action;
    }
    // The edited row was written exactly once.
    EXPECT_EQ(world.db.scalar("select count(*) from doc where nr_doc_ue_baza = 'ARC-1'"), "1");
}

// After a write the row is what the server holds: a column another user changed meanwhile and the
// goods-received notes the list computes.
TEST(SupplierInvoices, AWrittenRowShowsWhatAnotherUserChangedMeanwhile)
{
    World world;
    addInvoices(world.db, {{-2, "FactFI", "FI-1", "Alfa"}, {-1, "FactFI", "FI-2", "Beta"}});
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    const int row = rowOf(w.cxGrid1, "FI-1");
    // Changes made straight on the server, as another user would make them, while the grid still
    // shows the old row.
    world.db.exec("update doc set partener = 'Alfa Trading' where nr_doc = 'FI-1';"
                  "insert into doc_creare select current_date, 'NIR', 'N-7', data_doc, tip_doc, nr_doc "
                  "from doc where nr_doc = 'FI-1'");

    typeIntoCell(w.cxGrid1, row, "nr_doc_ue_baza", "ARC-NOU");
    // Posting must read the row back, so the new partner and the new note appear next to the
    // edited value.
    clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
    EXPECT_EQ(world.errors, QStringList());
    EXPECT_EQ(shown(w.cxGrid1, row, "nr_doc_ue_baza"), "ARC-NOU");
    EXPECT_EQ(shown(w.cxGrid1, row, "partener"), "Alfa Trading");
    // The note's date is the server's text of current_date, as in the nir column of the list.
    EXPECT_EQ(shown(w.cxGrid1, row, "nir"), world.db.scalar("select current_date || ' N-7'"));
}

// Cauta keeps the invoice the clerk was on, wherever the new list places it, else the first row.
TEST(SupplierInvoices, CautaKeepsTheCurrentInvoice)
{
    World world;
    addInvoices(world.db, {{-3, "FactFI", "FI-1", "Alfa"}, {-2, "FactFI", "FI-2", "Beta"}, {-1, "FactFI", "FI-3", "Beta"}});
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    clickCell(w.cxGrid1, rowOf(w.cxGrid1, "FI-2"), "nr_doc");
    const auto current = [&] { return shown(w.cxGrid1, w.cxGrid1->currentRow(), "nr_doc"); };

    // FI-0 is the oldest, so it comes first and FI-2 moves from row 1 to row 2.
    addInvoices(world.db, {{-4, "FactFI", "FI-0", "Alfa"}});
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    EXPECT_EQ(current(), "FI-2");
    // The panel counts from one: row 2 of 4 rows is the third record.
    EXPECT_EQ(w.cxGrid1->navigator()->infoPanel()->text(), "Inregistrarea 3 din 4");

    // Without lines FI-2 drops out of the list, so the current row falls back to the first one,
    // FI-0.
    world.db.exec("delete from doc_poz where nr_doc = 'FI-2'");
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    EXPECT_EQ(current(), "FI-0");
    EXPECT_EQ(world.errors, QStringList());
}

// The deletion question names the invoice, also when Ctrl+Delete is pressed on a date cell.
TEST(SupplierInvoices, TheDeletionQuestionNamesTheInvoice)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}, {-1, "FactFE", "FE-1", nullptr}});
    TfEmcsFacturiFurnizor w(world.dmCon, nullptr);
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    QStringList asked;
    // Declining every question keeps both invoices, so the count below shows that nothing was
    // deleted.
    w.cxGrid1->confirmer = [&](const QString &question) {
        asked << question;
        return false;
    };
    // The invoice date in the question is written as the grid displays dates.
    const QString day = korvat::grid::DisplayFormat().text(korvat::pg::FieldKind::Date,
                                                           world.db.scalar("select current_date - 1"));
    clickCell(w.cxGrid1, rowOf(w.cxGrid1, "FI-1"), "data_doc_ue_baza");
    // Ctrl+Delete on a date cell asks to delete the invoice instead of clearing the cell.
    QTest::keyClick(w.cxGrid1->tableView(), Qt::Key_Delete, Qt::ControlModifier);
    clickCell(w.cxGrid1, rowOf(w.cxGrid1, "FE-1"), "nr_doc");
    clickNavigator(w.cxGrid1, GridNavigator::Button::Delete);
    // The partner appears in parentheses only when the invoice has one.
    EXPECT_EQ(asked, QStringList({"Stergeti factura " + day + " FactFI FI-1 (Alfa)?",
                                  "Stergeti factura " + day + " FactFE FE-1?"}));
    EXPECT_EQ(world.db.scalar("select count(*) from doc"), "2");
}

// Turning to another window of the program writes the invoice in editing, so that what that window
// reads (a declaration) includes it; a write the server refuses brings the invoices back to the
// front with the row in editing. Closing the window writes it too, or stays open.
TEST(SupplierInvoices, TurningToAnotherWindowOrClosingWritesTheRowInEditing)
{
    World world;
    addInvoices(world.db, {{-1, "FactFI", "FI-1", "Alfa"}});
    // A trigger that refuses any update setting nr_doc_ue_baza to REFUZ, with a message the error
    // box must show.
    world.db.exec("create function refuse() returns trigger language plpgsql as $$ begin "
                  "if new.nr_doc_ue_baza = 'REFUZ' then raise exception 'Valoare refuzata'; end if; return new; end $$;"
                  "create trigger refuse before update on doc for each row execute function refuse()");
    // Two working windows of the menu, as the declaration and the invoices are.
    QWidget menu;
    korvat::forms::Form other(&menu);
    TfEmcsFacturiFurnizor w(world.dmCon, &menu);
    other.show();
    w.show();
    QTest::mouseClick(w.ButtonCauta, Qt::LeftButton);
    // Activation is asynchronous, so the helper waits until the window is really active and
    // reports whether it became so.
    const auto turnTo = [](QWidget *window) {
        window->activateWindow();
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
    };
    ASSERT_TRUE(turnTo(&w));
    const QString stored = QStringLiteral("select nr_doc_ue_baza from doc where nr_doc = 'FI-1'");

    typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-1");
    ASSERT_EQ(w.dsDocFactF.state(), korvat::pg::Query::State::Edit);
    // Leaving the window posts the row in editing, which then returns to Browse.
    ASSERT_TRUE(turnTo(&other));
    EXPECT_EQ(world.errors, QStringList());
    EXPECT_EQ(world.db.scalar(stored), "ARC-1");
    EXPECT_EQ(w.dsDocFactF.state(), korvat::pg::Query::State::Browse);

    ASSERT_TRUE(turnTo(&w));
    typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "REFUZ");
    // Activation of the other window is only requested, because the refused write brings the
    // invoices back to the front.
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !world.errors.isEmpty(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }));
    ASSERT_EQ(world.errors.size(), 1);
    EXPECT_TRUE(world.errors[0].contains("Valoare refuzata")) << world.errors[0].toStdString();
    EXPECT_EQ(w.dsDocFactF.state(), korvat::pg::Query::State::Edit);
    EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "REFUZ");
    // The server still holds the last accepted value.
    EXPECT_EQ(world.db.scalar(stored), "ARC-1");

    // Closing tries the write again, is refused a second time, and the window stays open.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(world.errors.size(), 2);
    typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-2");
    // With a value the trigger accepts, closing writes the row and adds no further error.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(world.db.scalar(stored), "ARC-2");
    EXPECT_EQ(world.errors.size(), 2);
}
