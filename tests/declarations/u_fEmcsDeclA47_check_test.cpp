// What the declaration window tells of the declared month's invoices once the file is saved, and the
// way from an invoice it names to that invoice in Facturi Furnizor.
#include "declarationwindow.h"

#include "app/u_fMenuEMCS.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/grid/datagridview.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace korvat;
using korvat::test::DeclarationWindow;

namespace {

// The clerk's regional settings: the dates and the month as a Romanian clerk reads them.
class RomanianSettings {
public:
    // The expected texts, such as iul.-2023 and 04.07.2023, are formatted under this default
    // locale.
    RomanianSettings() { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); }
    ~RomanianSettings() { QLocale::setDefault(m_before); }

private:
    // A default-constructed QLocale copies the default in force before the constructor body runs,
    // so the destructor puts that one back.
    QLocale m_before;
};

struct Invoice {
    const char *day;            // ISO date
    const char *type;
    const char *number;
    const char *partner;
    const char *kind;           // nullptr: NULL
    const char *baseNumber;
    const char *baseDay;
    const char *authorisation;
    bool excise = true;         // whether a line carries an excise category
    const char *cancelled = nullptr;
};

QString sqlValue(const char *value)
{
    return value ? test::sqlLiteral(QString::fromUtf8(value)) : QStringLiteral("null");
}

void insert(test::TestDatabase &db, const Invoice &i)
{
    // The nine values go in one arg call, which substitutes in a single pass, so a % sign inside a
    // value is never taken for a placeholder.
    db.exec(QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, partener, tip_doc_ue_baza, nr_doc_ue_baza, "
                           "data_doc_ue_baza, emcs_eu_cod_acciza_depozit, data_anulare) "
                           "values (%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                .arg(sqlValue(i.day), sqlValue(i.type), sqlValue(i.number), sqlValue(i.partner), sqlValue(i.kind),
                     sqlValue(i.baseNumber), sqlValue(i.baseDay), sqlValue(i.authorisation), sqlValue(i.cancelled)));
    // Each invoice gets a line without an excise category and a wine line whose acciza_id is 1,
    // the W200 row that SetUp inserts, or null when excise is false, which leaves the invoice with
    // no excise line.
    db.exec(QStringLiteral("insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, acciza_id) values "
                           "(%1, %2, %3, 1, 'Ambalaj', null), (%1, %2, %3, 2, 'Vin rosu', %4)")
                .arg(sqlValue(i.day), sqlValue(i.type), sqlValue(i.number),
                     i.excise ? QStringLiteral("1") : QStringLiteral("null")));
}

// The invoice lines the window shows, in order.
QStringList shownInvoices(const TfEmcsDeclA47 &window)
{
    QStringList lines;
    // Labels not in use are hidden, so only the visible ones count as lines.
    for (const QLabel *link : window.PanelFacturiIncomplete->LabelFacturi)
        if (link->isVisible())
            lines << link->text();
    return lines;
}

} // namespace

class IncompleteInvoicesCheck : public DeclarationWindow {
protected:
    void SetUp() override
    {
        // Id 1 is the excise category that insert puts on each wine line.
        db.exec("insert into acciza (acciza_id, cod_acciza_ro, den_acciza) values (1, 'W200', 'Vinuri linistite')");
        window->showModeless();
        choose(QStringLiteral("RO0012345DI01"));
        // Every generate saves to iulie.xml until a test resets answer.
        answer = dir.filePath(QStringLiteral("iulie.xml"));
    }

    // Built after the fixture's window and destroyed before it, so the locale is Romanian from
    // SetUp to the end of the test.
    RomanianSettings settings;
};

TEST_F(IncompleteInvoicesCheck, EachIncompleteReferenceOfTheDeclaredMonthIsNamedOnceTheFileIsSaved)
{
    // Eight of these are listed: FI-BUN is complete, each of the others listed is missing or wrong
    // in one reference, FI-MULT in all four, and blank spaces count as a missing authorisation.
    // The last six fall outside: another authorisation, a cancellation, no excise line, a NIR
    // instead of an invoice, and June and August around the declared July.
    const Invoice invoices[] = {
        {"2023-07-03", "FactFI", "FI-BUN", "Complet SRL", "eDA", "ARC-1", "2023-07-01", "RO0012345DI01"},
        {"2023-07-04", "FactFI", "FI-TIP", "Vinuri Sud SRL", nullptr, "ARC-2", "2023-07-02", "RO0012345DI01"},
        {"2023-07-05", "FactFE", "FE-NR", "Import SA", "VAMA", "", "2023-07-03", "RO0012345DI01"},
        {"2023-07-06", "FactFI", "FI-DATA", "Vinuri Sud SRL", "eDA", "ARC-4", nullptr, "RO0012345DI01"},
        {"2023-07-07", "FactFI", "FI-AUT", "Nord SRL", "eDA", "ARC-5", "2023-07-05", "  "},
        {"2023-07-08", "FactFI", "FI-EDA", "Nord SRL", "eda", "ARC-6", "2023-07-06", "RO0012345DI01"},
        {"2023-07-09", "FactFI", "FI-STR", "Nord SRL", "eDA", "ARC-7", "2023-07-07", "ZZ-NU-EXISTA"},
        // An excise warehouse's number is not one of the registered consignee's authorisations.
        {"2023-07-10", "FactFI", "FI-AF", "Nord SRL", "eDA", "ARC-8", "2023-07-08", "RO0012345AF01"},
        {"2023-07-11", "FactFI", "FI-MULT", "Bere <b>Buna</b>\n\u202eSRL", nullptr, nullptr, nullptr, nullptr},
        // None of these is this declaration's concern.
        {"2023-07-12", "FactFI", "FI-ALTA", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI02"},
        {"2023-07-13", "FactFI", "FI-ANUL", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI01", true, "2023-07-20"},
        {"2023-07-14", "FactFI", "FI-FARA", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI01", false},
        {"2023-07-15", "NIR", "NIR-1", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI01"},
        {"2023-06-30", "FactFI", "FI-IUN", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI01"},
        {"2023-08-01", "FactFI", "FI-AUG", "Nord SRL", nullptr, nullptr, nullptr, "RO0012345DI01"},
    };
    for (const Invoice &i : invoices)
        insert(db, i);

    generate();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(" / ").toStdString();
    EXPECT_EQ(window->PanelFacturiIncomplete->LabelRezultat->text(),
              "8 facturi din luna iul.-2023 au referintele incomplete (Enter sau clic pe una o deschide in Facturi "
              "Furnizor):");
    // Lines come in invoice-date order; in FI-MULT's partner the line break shows as U+240A and
    // the U+202E character is dropped, so each invoice stays on one line.
    EXPECT_EQ(shownInvoices(*window),
              QStringList({
                  "04.07.2023 FactFI FI-TIP Vinuri Sud SRL: lipseste tipDocUE",
                  "05.07.2023 FactFE FE-NR Import SA: lipseste nrDocUE",
                  "06.07.2023 FactFI FI-DATA Vinuri Sud SRL: lipseste dataDocUE",
                  "07.07.2023 FactFI FI-AUT Nord SRL: lipseste nrAutorizatieEu",
                  "08.07.2023 FactFI FI-EDA Nord SRL: tipDocUE \"eda\" nu este eDA sau VAMA",
                  "09.07.2023 FactFI FI-STR Nord SRL: nrAutorizatieEu \"ZZ-NU-EXISTA\" nu este a firmei",
                  "10.07.2023 FactFI FI-AF Nord SRL: nrAutorizatieEu \"RO0012345AF01\" nu este a firmei",
                  "11.07.2023 FactFI FI-MULT Bere <b>Buna</b>\u240aSRL: lipseste tipDocUE, nrDocUE, dataDocUE, "
                  "nrAutorizatieEu",
              }));
    // The partner's markup is shown as typed, never read as markup.
    for (const QLabel *link : window->PanelFacturiIncomplete->LabelFacturi)
        EXPECT_EQ(link->textFormat(), Qt::PlainText);
    // Eight lines fit, so the overflow count stays hidden.
    EXPECT_FALSE(window->PanelFacturiIncomplete->LabelSiInca->isVisible());

    // Completed, the month says so; the other authorisation's and the cancelled invoice stay as they were.
    db.exec("update doc set tip_doc_ue_baza = 'eDA', nr_doc_ue_baza = 'ARC', data_doc_ue_baza = data_doc, "
            "emcs_eu_cod_acciza_depozit = 'RO0012345DI01' "
            "where nr_doc in ('FI-TIP', 'FE-NR', 'FI-DATA', 'FI-AUT', 'FI-EDA', 'FI-STR', 'FI-AF', 'FI-MULT')");
    // This run sees every reference filled, with data_doc_ue_baza taken from each invoice's own
    // date.
    generate();
    EXPECT_EQ(window->PanelFacturiIncomplete->LabelRezultat->text(),
              "Toate facturile din luna iul.-2023 au referintele complete");
    EXPECT_TRUE(shownInvoices(*window).isEmpty());

    // A cancelled dialog saves nothing, and nothing is told of a file that was not written.
    answer.reset();
    generate();
    // The previous run's result does not linger once the dialog is cancelled.
    EXPECT_FALSE(window->PanelFacturiIncomplete->LabelRezultat->isVisible());
    EXPECT_TRUE(shownInvoices(*window).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" / ").toStdString();
}

TEST_F(IncompleteInvoicesCheck, BeyondAScreenfulTheRestAreCounted)
{
    // All 23 lack only the base number, so each line ends in lipseste nrDocUE.
    for (int n = 1; n <= 23; ++n) {
        // number lives through the insert call, which receives its constData pointer.
        const QByteArray number = "FI-" + QByteArray::number(100 + n);
        insert(db, {"2023-07-20", "FactFI", number.constData(), "Nord SRL", "eDA", nullptr, "2023-07-19",
                    "RO0012345DI01"});
    }
    generate();
    // Unlike the first test's 8, this count reads 23 de facturi.
    EXPECT_EQ(window->PanelFacturiIncomplete->LabelRezultat->text(),
              "23 de facturi din luna iul.-2023 au referintele incomplete (Enter sau clic pe una o deschide in "
              "Facturi Furnizor):");
    const QStringList lines = shownInvoices(*window);
    // Ten lines are shown, FI-101 to FI-110 in number order, and 23 - 10 = 13 are counted.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.front(), "20.07.2023 FactFI FI-101 Nord SRL: lipseste nrDocUE");
    EXPECT_EQ(lines.back(), "20.07.2023 FactFI FI-110 Nord SRL: lipseste nrDocUE");
    EXPECT_EQ(window->PanelFacturiIncomplete->LabelSiInca->text(), "si inca 13");
    EXPECT_TRUE(window->PanelFacturiIncomplete->LabelSiInca->isVisible());
}

// A click on a named invoice, or Tab to it and Enter, opens Facturi Furnizor from the first of the
// invoice's month with that invoice's row current, also when the window is open with a filter that
// would hide it.
TEST_F(IncompleteInvoicesCheck, ANamedInvoiceOpensInFacturiFurnizorOnItsRow)
{
    // FI-IUN is in June and FI-A is complete, so only FI-B, missing its kind, and FE-C, with an
    // authorisation not the firm's, are linked, as links 0 and 1 in date order.
    insert(db, {"2023-06-28", "FactFI", "FI-IUN", "Nord SRL", "eDA", "ARC-1", "2023-06-27", "RO0012345DI01"});
    insert(db, {"2023-07-02", "FactFI", "FI-A", "Nord SRL", "eDA", "ARC-2", "2023-07-01", "RO0012345DI01"});
    insert(db, {"2023-07-04", "FactFI", "FI-B", "Sud SRL", nullptr, "ARC-3", "2023-07-03", "RO0012345DI01"});
    insert(db, {"2023-07-06", "FactFE", "FE-C", "Import SA", "VAMA", "DV-4", "2023-07-05", "ZZ-NU-EXISTA"});

    TfMenuEMCS menuEMCS;
    TfEmcsFacturiFurnizor invoicesWindow(dmCon, &menuEMCS);
    // With today in September, the July start the test expects comes from the invoice, not from
    // today.
    invoicesWindow.today = [] { return QDate(2023, 9, 15); };
    menuEMCS.setLinks({&dmCon, nullptr, window.get(), &invoicesWindow, nullptr});
    generate();
    ASSERT_EQ(shownInvoices(*window).size(), 2);

    // The mouse step needs no filter; the keyboard step first filters on FE-C, which would hide
    // FI-B unless opening the invoice clears the filter.
    const struct {
        const char *how;
        int link;
        const char *filterBefore;   // typed in Facturi Furnizor's number filter before the click
        const char *number;
    } steps[] = {
        {"mouse", 1, nullptr, "FE-C"},
        {"keyboard", 0, "FE-C", "FI-B"},
    };
    for (const auto &s : steps) {
        if (s.filterBefore)
            invoicesWindow.cxGrid1->setFilterText(QStringLiteral("nr_doc"), QString::fromLatin1(s.filterBefore));
        korvat::forms::LinkLabel *link = window->PanelFacturiIncomplete->LabelFacturi.at(size_t(s.link));
        if (QByteArray(s.how) == "mouse") {
            QTest::mouseClick(link, Qt::LeftButton);
        } else {
            // Tab moves focus only within the active window, so the test waits for activation
            // before stepping from LabelPathSave to the first link.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            window->LabelPathSave->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // This fixes the tab order: the link right after LabelPathSave must be link 0.
            ASSERT_EQ(QApplication::focusWidget(), link) << s.how;
            QTest::keyClick(link, Qt::Key_Return);
        }
        ASSERT_TRUE(errors.isEmpty()) << s.how << ": " << errors.join(" / ").toStdString();
        EXPECT_TRUE(invoicesWindow.isVisible()) << s.how;
        EXPECT_EQ(invoicesWindow.cxDateEditDataIncep->value(), QDate(2023, 7, 1)) << s.how;
        // The month's three rows are FI-A, FI-B and FE-C; June's FI-IUN is out and, after the
        // keyboard step, so is the FE-C filter.
        korvat::grid::DataGridView *grid = invoicesWindow.cxGrid1;
        const int row = grid->currentRow();
        ASSERT_GE(row, 0) << s.how;
        const int numberColumn = grid->model()->columnOf(QStringLiteral("nr_doc"));
        // Both the grid's current row and the data set's current row must be on the invoice, so
        // the view and the data agree.
        EXPECT_EQ(grid->model()->index(row, numberColumn).data().toString(), s.number) << s.how;
        EXPECT_EQ(invoicesWindow.dsDocFactF.cell(invoicesWindow.dsDocFactF.currentRow(),
                                                 invoicesWindow.dsDocFactF.fieldIndex(QStringLiteral("nr_doc"))),
                  s.number)
            << s.how;
        // The month's list, from its first day.
        EXPECT_EQ(grid->model()->rowCount(), 3) << s.how;
    }
}
