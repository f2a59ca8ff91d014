/*
 * Lists a month's excise invoices whose EU base-document references are incomplete or name an
 * authorisation that is not the company's, each as a link that requests the invoice. prepare
 * closes the query and sets its month range and authorisation; once the query has been opened,
 * showFound turns its rows into link texts, and clear hides everything. The SQL returns at most
 * shownInvoices rows, one per link label made up front, while its window count carries the full
 * total. The panel can therefore show the first invoices and say how many more there are.
 * m_invoices is kept index for index with the shown links, so a click on link i emits
 * invoiceRequested with the day, kind and number of row i.
 */
#include "declarations/incompleteinvoices.h"

#include "platform/forms/guard.h"
#include "platform/forms/layout.h"
#include "platform/forms/plaintext.h"
#include "platform/grid/displayformat.h"

#include <QLabel>
#include <QVBoxLayout>

using korvat::pg::ParamType;

namespace {

// A partner's name is cut here, so that an invoice stays on a line or two however long the ERP's
// text is.
constexpr qsizetype longestPartner = 40;

// The invoices the invoice window lists (FactFI and FactFE with an excise line) dated in the month,
// less the cancelled ones, which no declaration counts. "Empty" includes blanks, which the ERP's
// comparisons would not take for a value either; a kind or an authorisation must match exactly, as
// the declaration compares them. Only the declared authorisation, an empty one or one that is not
// the company's make an invoice this declaration's concern.
const char *const checkSql = R"(select data_doc, tip_doc, nr_doc, partener, tip_doc_ue_baza, emcs_eu_cod_acciza_depozit,
       lipsa_tip, lipsa_nr, lipsa_data, lipsa_autorizatie, tip_strain, autorizatie_straina,
       (count(*) over ())::integer as numar
from (
  select d.data_doc, d.tip_doc, d.nr_doc, d.partener, d.tip_doc_ue_baza, d.emcs_eu_cod_acciza_depozit,
         coalesce(btrim(d.tip_doc_ue_baza), '') = '' as lipsa_tip,
         coalesce(btrim(d.nr_doc_ue_baza), '') = '' as lipsa_nr,
         d.data_doc_ue_baza is null as lipsa_data,
         coalesce(btrim(d.emcs_eu_cod_acciza_depozit), '') = '' as lipsa_autorizatie,
         coalesce(btrim(d.tip_doc_ue_baza), '') <> '' and d.tip_doc_ue_baza not in ('eDA', 'VAMA') as tip_strain,
         coalesce(btrim(d.emcs_eu_cod_acciza_depozit), '') <> ''
           and not exists (select *
                           from emcs_autorizatie a
                           where a.nr_autorizatie = d.emcs_eu_cod_acciza_depozit
                             and a.tip_autorizatie = 'destinatar inregistrat') as autorizatie_straina
  from doc d
  where d.tip_doc in ('FactFI', 'FactFE')
    and d.data_doc between :pIncep and :pSfarsit
    and d.data_anulare is null
    and exists (select *
                from doc_poz p
                where p.data_doc = d.data_doc
                  and p.tip_doc  = d.tip_doc
                  and p.nr_doc   = d.nr_doc
                  and p.acciza_id is not null)
) as f
where (emcs_eu_cod_acciza_depozit = :pAutorizatie or lipsa_autorizatie or autorizatie_straina)
  and (lipsa_tip or lipsa_nr or lipsa_data or lipsa_autorizatie or tip_strain or autorizatie_straina)
order by data_doc, tip_doc, nr_doc
limit %1)";

// A text from the database on one line, never read as markup, cut after length characters.
QString shownText(const QString &text, qsizetype length = korvat::forms::maxShownText)
{
    return korvat::forms::plainText(text, false, length);
}

// "1 factura", "2 facturi", "20 de facturi": Romanian puts "de" before numbers ending in 00 or 20-99.
QString invoices(int count)
{
    // A single invoice takes the singular noun; zero never reaches here from showFound, which
    // words that case on its own.
    if (count == 1)
        return QStringLiteral("1 factura");
    const int lastTwo = count % 100;
    // Worked: 5 and 19 give "facturi"; 20 and 100 give "de facturi"; 101 has lastTwo 1 and 119 has
    // lastTwo 19, so both give "facturi"; 120 gives "120 de facturi".
    const bool de = count >= 20 && (lastTwo == 0 || lastTwo >= 20);
    return QString::number(count) + (de ? QStringLiteral(" de facturi") : QStringLiteral(" facturi"));
}

} // namespace

IncompleteInvoices::IncompleteInvoices(korvat::pg::Connection *connection, QWidget *parent)
    : QWidget(parent), dsFacturiIncomplete(QStringLiteral("dsFacturiIncomplete"), connection)
{
    setObjectName(QStringLiteral("PanelFacturiIncomplete"));
    // The limit takes shownInvoices, so no more rows come back than there are links. count(*) over
    // () is computed before the limit applies, so numar still holds the month's full count on
    // every row.
    dsFacturiIncomplete.setSql(QString::fromLatin1(checkSql).arg(shownInvoices));
    dsFacturiIncomplete.declareParam(QStringLiteral("pIncep"), ParamType::Date);
    dsFacturiIncomplete.declareParam(QStringLiteral("pSfarsit"), ParamType::Date);
    dsFacturiIncomplete.declareParam(QStringLiteral("pAutorizatie"), ParamType::String);
    dsFacturiIncomplete.addFields({"data_doc D R", "tip_doc S7 R", "nr_doc S15 R", "partener S100",
                                   "tip_doc_ue_baza S7", "emcs_eu_cod_acciza_depozit S23", "lipsa_tip B R",
                                   "lipsa_nr B R", "lipsa_data B R", "lipsa_autorizatie B R", "tip_strain B R",
                                   "autorizatie_straina B R", "numar I R"});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Database text can be anything: every label shows plain text.
    LabelRezultat = new QLabel(this);
    LabelRezultat->setObjectName(QStringLiteral("LabelRezultat"));
    LabelRezultat->setTextFormat(Qt::PlainText);
    LabelRezultat->setWordWrap(true);
    layout->addWidget(LabelRezultat);

    QFont linkFont = korvat::forms::pixelFont(QStringLiteral("Segoe UI"), 12);
    linkFont.setUnderline(true);
    // Every link is made here, hidden by clear and filled only by showFound, so the panel never
    // adds or removes widgets; each link follows the previous one in the tab order.
    for (int i = 0; i < shownInvoices; ++i) {
        auto *link = new korvat::forms::LinkLabel(this);
        link->setObjectName(QStringLiteral("LabelFactura%1").arg(i + 1));
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
        link->setWordWrap(true);
        link->setAccessibleName(QStringLiteral("Factura cu referinte incomplete"));
        link->setAccessibleDescription(QStringLiteral("Deschide factura in Facturi Furnizor"));
        if (!LabelFacturi.empty())
            setTabOrder(LabelFacturi.back(), link);
        layout->addWidget(link);
        LabelFacturi.push_back(link);
        // The click reads m_invoices at the link's own index. showFound pushes entry i in the same
        // step that shows link i, and clear empties the list while hiding every link, so a visible
        // link has its entry.
        korvat::forms::connectGuarded(link, &korvat::forms::LinkLabel::clicked, this, [this, i] {
            const Invoice &invoice = m_invoices.at(size_t(i));
            emit invoiceRequested(invoice.day, invoice.type, invoice.number);
        });
    }

    LabelSiInca = new QLabel(this);
    LabelSiInca->setObjectName(QStringLiteral("LabelSiInca"));
    LabelSiInca->setTextFormat(Qt::PlainText);
    layout->addWidget(LabelSiInca);
    layout->addStretch(1);

    clear();
}

void IncompleteInvoices::prepare(const QDate &day, const QString &authorisation)
{
    // The query is closed before its parameters change, so an old result is not read against new
    // parameters.
    dsFacturiIncomplete.close();
    // The range runs from day 1 to daysInMonth of the given day's month, so any day selects the
    // whole month: a day in a 30-day month gives the 1st to the 30th, and February follows leap
    // years.
    dsFacturiIncomplete.setParam(QStringLiteral("pIncep"), QDate(day.year(), day.month(), 1));
    dsFacturiIncomplete.setParam(QStringLiteral("pSfarsit"), QDate(day.year(), day.month(), day.daysInMonth()));
    dsFacturiIncomplete.setParam(QStringLiteral("pAutorizatie"), authorisation);
}

void IncompleteInvoices::clear()
{
    // The list and the links are reset together, which keeps the index match the click handler
    // relies on.
    m_invoices.clear();
    LabelRezultat->clear();
    LabelRezultat->hide();
    for (korvat::forms::LinkLabel *link : LabelFacturi) {
        link->clear();
        link->hide();
    }
    LabelSiInca->clear();
    LabelSiInca->hide();
}

void IncompleteInvoices::showFound(const QString &month)
{
    // Starting from clear means a shorter result leaves no links behind from a previous one.
    clear();
    korvat::pg::Query &q = dsFacturiIncomplete;
    const auto at = [&q](int row, const char *column) { return q.value(row, q.fieldIndex(QLatin1String(column))); };
    const int rows = q.recordCount();
    // Every row carries the same total, so the first row gives it; an empty result means zero.
    const int count = rows > 0 ? at(0, "numar").toInt() : 0;
    if (count == 0)
        LabelRezultat->setText(QStringLiteral("Toate facturile din luna %1 au referintele complete").arg(month));
    else
        LabelRezultat->setText(QStringLiteral("%1 din luna %2 %3 referintele incomplete (Enter sau clic pe una o "
                                              "deschide in Facturi Furnizor):")
                                   .arg(invoices(count), month, count == 1 ? QStringLiteral("are") : QStringLiteral("au")));
    LabelRezultat->show();

    const korvat::grid::DisplayFormat format;
    // The SQL limit already keeps rows within shownInvoices; the second bound also keeps the link
    // index in range.
    for (int row = 0; row < rows && row < shownInvoices; ++row) {
        Invoice invoice{at(row, "data_doc").toDate(), at(row, "tip_doc").toString(), at(row, "nr_doc").toString()};
        // An invoice with no number and no date gives "lipseste nrDocUE, dataDocUE" as its first
        // fault.
        QStringList missing;
        if (at(row, "lipsa_tip").toBool())
            missing << QStringLiteral("tipDocUE");
        if (at(row, "lipsa_nr").toBool())
            missing << QStringLiteral("nrDocUE");
        if (at(row, "lipsa_data").toBool())
            missing << QStringLiteral("dataDocUE");
        if (at(row, "lipsa_autorizatie").toBool())
            missing << QStringLiteral("nrAutorizatieEu");
        QStringList faults;
        if (!missing.isEmpty())
            faults << QStringLiteral("lipseste ") + missing.join(QStringLiteral(", "));
        // These two flags are true only for a non-blank value, so a value is never reported as
        // both missing and wrong; the value is quoted, cut and kept on one line.
        if (at(row, "tip_strain").toBool())
            faults << QStringLiteral("tipDocUE \"%1\" nu este eDA sau VAMA").arg(shownText(at(row, "tip_doc_ue_baza").toString()));
        if (at(row, "autorizatie_straina").toBool())
            faults << QStringLiteral("nrAutorizatieEu \"%1\" nu este a firmei")
                          .arg(shownText(at(row, "emcs_eu_cod_acciza_depozit").toString()));

        // The line reads date, kind, number, the partner if there is one, then the faults after a
        // colon, joined by semicolons.
        QString text = format.dateText(invoice.day) + QLatin1Char(' ') + shownText(invoice.type) + QLatin1Char(' ')
                       + shownText(invoice.number);
        // The partner is cut at longestPartner characters; an empty partner adds nothing, not even
        // a space.
        const QString partner = shownText(at(row, "partener").toString(), longestPartner);
        if (!partner.isEmpty())
            text += QLatin1Char(' ') + partner;
        text += QStringLiteral(": ") + faults.join(QStringLiteral("; "));

        korvat::forms::LinkLabel *link = LabelFacturi.at(size_t(row));
        link->setText(text);
        // Screen readers get the full invoice line in place of the generic name set at
        // construction.
        link->setAccessibleName(text);
        link->show();
        m_invoices.push_back(std::move(invoice));
    }
    // The label shows only when the total exceeds the links: three more invoices than links reads
    // "si inca 3". Otherwise it stays hidden from clear.
    if (count > shownInvoices) {
        LabelSiInca->setText(QStringLiteral("si inca %1").arg(count - shownInvoices));
        LabelSiInca->show();
    }
}
