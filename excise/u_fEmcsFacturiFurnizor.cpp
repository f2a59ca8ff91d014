/*
 * Lists the supplier invoices of kinds FactFI and FactFE, dated from a chosen day up to today,
 * that have at least one line with an excise id, so that the clerk can enter their excise
 * references. Cauta sends the start day and re-reads the list. Each move to another row refills
 * the supplier-number choices from a detail query that follows the list. Before a row is written,
 * its empty reference texts become NULL. showInvoice opens the window on one named invoice, or
 * throws when the list no longer holds it.
 */
#include "excise/u_fEmcsFacturiFurnizor.h"

#include "data/u_dmCon.h"
#include "platform/error/error.h"
#include "platform/forms/guard.h"
#include "platform/forms/layout.h"
#include "platform/forms/plaintext.h"
#include "platform/grid/displayformat.h"

#include <QLabel>
#include <QPushButton>

using namespace korvat::forms;
using korvat::grid::GridColumn;
using korvat::pg::ParamType;

namespace {

// Each name is used for the query's field, its grid column and its combo choices, so the three
// stay in step.
const QString authorisationColumn = QStringLiteral("emcs_eu_cod_acciza_depozit");
const QString supplierNumberColumn = QStringLiteral("emcs_partener_cod_acciza_depozit");

// The first day of the month that 30 days back falls in: early in a month the list still starts with
// the whole of the month before.
QDate startDate(const QDate &today)
{
    // On 10 March, 30 days back is 8 February, so the list starts on 1 February. On 31 March, 30
    // days back is 1 March, so it starts on 1 March.
    const QDate back = today.addDays(-30);
    return QDate(back.year(), back.month(), 1);
}

} // namespace

// today is a member rather than a direct call, so whatever replaces it decides the start day that
// each showing puts in the editor.
TfEmcsFacturiFurnizor::TfEmcsFacturiFurnizor(TdmCon &dmCon, QWidget *owner)
    : Form(owner),
      dsDocFactF(QStringLiteral("dsDocFactF"), &dmCon.conZub),
      dsEmcsAutorizatie(QStringLiteral("dsEmcsAutorizatie"), &dmCon.conZub),
      dsEmcsPartenerCodAccizaDepozit(QStringLiteral("dsEmcsPartenerCodAccizaDepozit"), &dmCon.conZub),
      today(&QDate::currentDate)
{
    setUpWindow(this, QStringLiteral("fEmcsFacturiFurnizor"), 1236, 585);

    Label1 = titleLabel(this, QStringLiteral("Label1"), QStringLiteral("Facturi furnizor cu produse accizabile"), 8, 8);

    Label2 = place(new QLabel(QStringLiteral("Incepand cu data"), this), 8, 38, 0, 0);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setObjectName(QStringLiteral("Label2"));
    fitLabelToText(Label2, LabelFit::Exact);

    // The editor shows dates in the display format's date pattern, the same one the grid's own
    // date cells use.
    cxDateEditDataIncep =
        place(new korvat::grid::DateEditor(korvat::grid::DisplayFormat().datePattern(), this), 105, 35, 89, 23);
    cxDateEditDataIncep->setObjectName(QStringLiteral("cxDateEditDataIncep"));
    cxDateEditDataIncep->setAccessibleName(Label2->text());
    Label2->setBuddy(cxDateEditDataIncep);

    ButtonCauta = place(new QPushButton(QStringLiteral("Cauta"), this), 200, 34, 75, 25);
    ButtonCauta->setObjectName(QStringLiteral("ButtonCauta"));
    ButtonCauta->setAutoDefault(false);
    fitButtonToCaption(ButtonCauta);
    // The date shows whole in the font actually used: the editor grows where it must, and the
    // button beside it keeps its distance.
    const int givenDateWidth = cxDateEditDataIncep->width();
    // The width given at placing is the least the editor keeps; the button moves right by just as
    // much as the editor grew.
    fitDateEditToMonths(cxDateEditDataIncep, givenDateWidth);
    ButtonCauta->move(ButtonCauta->x() + cxDateEditDataIncep->width() - givenDateWidth, ButtonCauta->y());

    cxGrid1 = place(new korvat::grid::DataGridView(this), 8, 66, 1220, 511);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->tableView()->setAccessibleName(Label1->text());
    anchor(cxGrid1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    cxGrid1->setGridStyleSheet(dmCon.GridTableViewStyleSheetDevExpress);

    // Tab goes from the button to the grid and from the grid back to the start day.
    setTabOrder(ButtonCauta, cxGrid1);
    setTabOrder(cxGrid1, cxDateEditDataIncep);

    declareComponents();

    connectGuarded(ButtonCauta, &QPushButton::clicked, this, &TfEmcsFacturiFurnizor::ButtonCautaClick);
    // The query runs these inside operations that the guard or the grid already reports for.
    dsDocFactF.afterScroll = [this](korvat::pg::Query &) { dsDocFactFAfterScroll(); };
    // The hook can still change the row's fields before they are written, which
    // dsDocFactFBeforePost relies on.
    dsDocFactF.beforePost = [this](korvat::pg::Query &) { dsDocFactFBeforePost(); };
}

void TfEmcsFacturiFurnizor::declareComponents()
{
    // The nir column joins, with commas, the date and number of each NIR created from the invoice;
    // it is NULL when there is none. The upper bound is current_date, so an invoice dated after
    // today is not listed.
    dsDocFactF.setSql(QStringList{
        "select doc.data_doc,",
        "       doc.tip_doc,",
        "       doc.nr_doc,",
        "       doc.partener,",
        "       doc.data_doc_ue_baza,",
        "       doc.tip_doc_ue_baza,",
        "       doc.nr_doc_ue_baza,",
        "       doc.emcs_eu_cod_acciza_depozit,",
        "       doc.emcs_partener_cod_acciza_depozit,",
        "       (select string_agg(data_doc || ' ' || nr_doc, ', ')",
        "        from doc_creare",
        "        where doc_creare.data_doc_sursa = doc.data_doc",
        "          and doc_creare.tip_doc_sursa  = doc.tip_doc",
        "          and doc_creare.nr_doc_sursa   = doc.nr_doc",
        "          and doc_creare.tip_doc        = 'NIR'",
        "       ) as nir",
        "from doc",
        "where doc.tip_doc in ('FactFI', 'FactFE')",
        "  and doc.data_doc between :pDataIncep and current_date",
        "  and exists (select *",
        "       from doc_poz",
        "       where data_doc = doc.data_doc",
        "         and tip_doc  = doc.tip_doc",
        "         and nr_doc   = doc.nr_doc",
        "         and acciza_id is not null",
        "      )",
        "order by data_doc,",
        "         tip_doc,",
        "         nr_doc",
        ";",
    });
    dsDocFactF.declareParam(QStringLiteral("pDataIncep"), ParamType::Date);
    dsDocFactF.addFields({"data_doc D R", "tip_doc S7 R", "nr_doc S15 R", "partener S100", "data_doc_ue_baza D",
                          "tip_doc_ue_baza S7", "nr_doc_ue_baza S30", "emcs_eu_cod_acciza_depozit S23",
                          "emcs_partener_cod_acciza_depozit S23", "nir M RO"});
    // The update finds the invoice by date, type and number as they were read; nir is computed and
    // is not written.
    dsDocFactF.setUpdateTable(QStringLiteral("doc"),
                              {QStringLiteral("data_doc"), QStringLiteral("tip_doc"), QStringLiteral("nr_doc")});
    // These three fields are the ones that dsDocFactFBeforePost turns to NULL when they are empty.
    dsDocFactFtip_doc_ue_baza = dsDocFactF.field(QStringLiteral("tip_doc_ue_baza"));
    dsDocFactFemcs_eu_cod_acciza_depozit = dsDocFactF.field(authorisationColumn);
    dsDocFactFemcs_partener_cod_acciza_depozit = dsDocFactF.field(supplierNumberColumn);

    // This list offers any authorisation whose type starts with "destinatar", in any letter case.
    dsEmcsAutorizatie.setSql(QStringList{
        "select *",
        "from emcs_autorizatie",
        "where tip_autorizatie ilike 'destinatar%'",
        "order by nr_autorizatie",
        ";",
    });
    dsEmcsAutorizatie.addFields({"nr_autorizatie S23 R", "tip_autorizatie S100 R", "data_ins T R"});
    dsEmcsAutorizatienr_autorizatie = dsEmcsAutorizatie.field(QStringLiteral("nr_autorizatie"));

    // The supplier numbers come from all of the partner's eDA invoices with excise lines, whatever
    // their date. The start day and the current_date bound of the list do not apply here, and
    // distinct leaves one row per number.
    dsEmcsPartenerCodAccizaDepozit.setSql(QStringList{
        "select distinct partener,",
        "                emcs_partener_cod_acciza_depozit",
        "from",
        "(",
        "select doc.data_doc,",
        "       doc.tip_doc,",
        "       doc.nr_doc,",
        "       doc.partener,",
        "       doc.data_doc_ue_baza,",
        "       doc.tip_doc_ue_baza,",
        "       doc.nr_doc_ue_baza,",
        "       doc.emcs_eu_cod_acciza_depozit,",
        "       doc.emcs_partener_cod_acciza_depozit",
        "from doc",
        "where doc.tip_doc in ('FactFI', 'FactFE')",
        "  and tip_doc_ue_baza = 'eDA'",
        "  and partener = :partener",
        "  and exists (select *",
        "       from doc_poz",
        "       where data_doc = doc.data_doc",
        "         and tip_doc  = doc.tip_doc",
        "         and nr_doc   = doc.nr_doc",
        "         and acciza_id is not null",
        "      )",
        "order by partener,",
        "         emcs_partener_cod_acciza_depozit",
        ") as a",
        ";",
    });
    dsEmcsPartenerCodAccizaDepozit.addFields({"partener S100 RO", "emcs_partener_cod_acciza_depozit S23 RO"});
    dsEmcsPartenerCodAccizaDepozitemcs_partener_cod_acciza_depozit =
        dsEmcsPartenerCodAccizaDepozit.field(supplierNumberColumn);
    // Tying the detail query to the invoice list makes it follow the list's current row.
    dsEmcsPartenerCodAccizaDepozit.setMaster(&dsDocFactF);

    cxGrid1->setQuery(&dsDocFactF);
    cxGrid1->setColumns({
        GridColumn{QStringLiteral("data_doc"), QStringLiteral("dataDoc"), 69, true},
        GridColumn{QStringLiteral("tip_doc"), QStringLiteral("tipDoc"), 55, true},
        GridColumn{QStringLiteral("nr_doc"), QStringLiteral("nrDoc"), 100, true},
        GridColumn{QStringLiteral("partener"), {}, 282, true},
        GridColumn{QStringLiteral("data_doc_ue_baza"), QStringLiteral("dataDocUE"), 78},
        GridColumn{QStringLiteral("tip_doc_ue_baza"), QStringLiteral("tipDocUE"), 80},
        GridColumn{QStringLiteral("nr_doc_ue_baza"), QStringLiteral("nrDocUE"), 158},
        GridColumn{authorisationColumn, QStringLiteral("nrAutorizatieEu"), 110},
        GridColumn{supplierNumberColumn, QStringLiteral("nrAutorizatieFurn"), 110},
        GridColumn{QStringLiteral("nir"), {}, 144, true},
    });
    // The base document kind is offered only as eDA or VAMA.
    cxGrid1->setComboItems(QStringLiteral("tip_doc_ue_baza"), {QStringLiteral("eDA"), QStringLiteral("VAMA")});
    // The whole invoice goes, also from a date cell's Ctrl+Delete: the question names it as the
    // grid shows it.
    cxGrid1->deletionQuestion = [this] {
        // Reads a cell's displayed text in the current row by its column name, not by its
        // position.
        const auto shown = [this](const char *field) {
            return cxGrid1->model()->displayText(cxGrid1->currentRow(), cxGrid1->model()->columnOf(QLatin1String(field)));
        };
        const QString partner = shown("partener");
        // With the cells showing 123 as number and ACME as partner, the question ends in "123
        // (ACME)?". With no partner, the bracket is left out.
        return QStringLiteral("Stergeti factura %1 %2 %3%4?")
            .arg(shown("data_doc"), shown("tip_doc"), shown("nr_doc"),
                 partner.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(partner));
    };
}

void TfEmcsFacturiFurnizor::FormShow()
{
    // Each showing resets the start day and refills the authorisation choices, but it does not
    // re-read the list; that waits for Cauta.
    cxDateEditDataIncep->setValue(startDate(today()));

    // The authorisation choices are the numbers the authorisation query reads, in its order by
    // number.
    cxGrid1->setComboItems(authorisationColumn, korvat::pg::collectColumn(dsEmcsAutorizatie, dsEmcsAutorizatienr_autorizatie));
}

void TfEmcsFacturiFurnizor::ButtonCautaClick()
{
    // An emptied editor sends NULL, for which the list has no rows.
    const QDate start = cxDateEditDataIncep->value();
    // An invalid date from the editor is sent as NULL.
    dsDocFactF.setParam(QStringLiteral("pDataIncep"), start.isValid() ? QVariant(start) : QVariant());
    cxGrid1->reloadQuery();
}

// The supplier numbers already entered on the eDA invoices of the current row's partner, which the
// detail query takes from the invoice list; a NULL among them is an empty entry.
void TfEmcsFacturiFurnizor::dsDocFactFAfterScroll()
{
    // The choices are reset on every scroll, so a number offered for one partner is not offered on
    // another partner's row.
    cxGrid1->setComboItems(supplierNumberColumn, korvat::pg::collectColumn(dsEmcsPartenerCodAccizaDepozit,
                                                                            dsEmcsPartenerCodAccizaDepozitemcs_partener_cod_acciza_depozit));
}

// A cleared reference cell leaves an empty text; the invoice is to carry no reference there.
void TfEmcsFacturiFurnizor::dsDocFactFBeforePost()
{
    // Only these three references are turned to NULL; the other text cells are written as the
    // clerk left them.
    if (dsDocFactFemcs_eu_cod_acciza_depozit.asString().isEmpty())
        dsDocFactFemcs_eu_cod_acciza_depozit.setNull();
    if (dsDocFactFemcs_partener_cod_acciza_depozit.asString().isEmpty())
        dsDocFactFemcs_partener_cod_acciza_depozit.setNull();
    if (dsDocFactFtip_doc_ue_baza.asString().isEmpty())
        dsDocFactFtip_doc_ue_baza.setNull();
}

// Public entry for opening one invoice: the signal of the declaration window carries the same day,
// type and number.
void TfEmcsFacturiFurnizor::showInvoice(const QDate &day, const QString &type, const QString &number)
{
    showModeless();
    // The list is set to start on the first day of the invoice's month and is read at once, so the
    // invoice is in it when it is dated no later than today.
    cxDateEditDataIncep->setValue(QDate(day.year(), day.month(), 1));
    ButtonCautaClick();

    // The invoice list's key: the day as the server writes it, the type, the number.
    const int row = dsDocFactF.rowOfKey({day.toString(Qt::ISODate), type, number});
    // The list ends today, and the invoice may have changed since it was named.
    if (row < 0)
        throw korvat::Error(QStringLiteral("Factura %1 %2 %3 nu mai este in lista: a fost modificata, stearsa sau "
                                           "are data dupa ziua de azi")
                                .arg(cxGrid1->model()->format().dateText(day), korvat::forms::plainText(type, false),
                                     korvat::forms::plainText(number, false)));
    // Moves the grid to the found row.
    cxGrid1->showRecord(row);
}
