#include "declarations/u_fEmcsDeclA47.h"

#include "data/u_dmCon.h"
#include "platform/error/error.h"
#include "platform/forms/guard.h"
#include "platform/forms/keys.h"
#include "platform/forms/layout.h"
#include "platform/forms/plaintext.h"
#include "platform/forms/valuelist.h"
#include "platform/pg/connection.h"
#include "platform/shell/filename.h"
#include "platform/shell/folders.h"
#include "platform/shell/open.h"
#include "platform/shell/savefile.h"
#include "platform/shell/xmlfilecheck.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <optional>
#include <type_traits>

using namespace korvat::forms;
using korvat::pg::ParamType;

namespace {

const char *const noAuthorisationText = "Alegeti codul de acciza pentru care se genereaza declaratia";
const char *const declarationSql = "SELECT * FROM o_emcs_xml_anexa19(:pdata, :pemcseucodaccizadepozit)";

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label sized to its caption.
QLabel *label(QWidget *parent, const char *name, const char *caption, int left, int top)
{
    auto *l = named(place(new QLabel(QString::fromUtf8(caption), parent), left, top, 0, 0), name);
    l->setTextFormat(Qt::PlainText);
    fitLabelToText(l, LabelFit::Exact);
    return l;
}

// The declaration as the file holds it: the byte-order mark, then every row in UTF-8 followed by
// CR LF, a NULL row as an empty line. The rows are the server's text; nothing is checked or changed.
QByteArray declarationBytes(const korvat::pg::Query &rows, int field)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int r = 0; r < rows.recordCount(); ++r) {
        if (const std::optional<QAnyStringView> text = rows.cellView(r, field))
            text->visit([&bytes](auto view) {
                // The server's own UTF-8 is written as it came; only an edited cell is a QString.
                if constexpr (std::is_same_v<decltype(view), QUtf8StringView>)
                    bytes.append(view.data(), view.size());
                else
                    bytes.append(view.toString().toUtf8());
            });
        bytes.append("\r\n", 2);
    }
    return bytes;
}

// Writes beside the file and renames over it, so that an existing declaration of that name stays
// whole until the new one is complete, and a failed write leaves no partial file. In a folder the
// clerk cannot create files in, an existing writable file is written in place.
void saveDeclaration(const QString &path, const QByteArray &bytes)
{
    korvat::shell::replaceFile(QFileInfo(path).absoluteFilePath(), bytes, korvat::shell::WriteInPlace::WhenFolderIsReadOnly);
}

// A declaration the file's reading found broken, told with the place so that whoever mends the data
// can find it. The reader's words come last: the error box's final "." belongs after them, not after
// the excerpt.
[[noreturn]] void declarationIsBroken(const korvat::shell::XmlFault &fault)
{
    QString text = QStringLiteral("Declaratia a fost salvata, dar fisierul nu este un XML corect (linia %1, coloana %2): "
                                  "%3. Nu il incarcati asa; corectati datele din care provine si generati-l din nou.")
                       .arg(fault.line)
                       .arg(fault.column)
                       .arg(fault.what);
    if (!fault.excerpt.isEmpty())
        text += QStringLiteral("\nLinia %1: ").arg(fault.line) + fault.excerpt;
    throw korvat::Error(text + QLatin1Char('\n') + fault.reader);
}

[[noreturn]] void declarationIsUnreadable(const QString &reason)
{
    throw korvat::Error(QStringLiteral("Declaratia a fost salvata, dar fisierul nu poate fi recitit pentru verificare: ")
                        + reason);
}

} // namespace

TfEmcsDeclA47::TfEmcsDeclA47(TdmCon &dmCon, QWidget *owner)
    : Form(owner),
      dsEmcsAutorizatie(QStringLiteral("dsEmcsAutorizatie"), &dmCon.conZub),
      o_emcs_xml_anexa19(QStringLiteral("o_emcs_xml_anexa19"), &dmCon.conZub),
      dsXML(QStringLiteral("dsXML"), &dmCon.conZub),
      today(&QDate::currentDate),
      machineFolder(&korvat::shell::machineAppDataFolder)
{
    setUpWindow(this, QStringLiteral("fEmcsDeclA47"), 1035, 431);

    Label3 = titleLabel(this, QStringLiteral("Label3"),
                        QStringLiteral("EMCS Declaratia A47  ( Anexa 19) - achizitii/importuri de produse accizabile"),
                        8, 8);

    Label1 = label(this, "Label1", "Alege an/luna raportare", 8, 39);

    DateTimePicker1 = named(place(new QDateEdit(this), 141, 35, 70, 23), "DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    // Month and year only are shown; the value keeps the day picked in the calendar, which is
    // what the server is sent.
    DateTimePicker1->setDisplayFormat(QStringLiteral("MMM.yyyy"));
    // Alt+Down would lower the month under the cursor: it opens the calendar instead.
    addCalendarKeys(DateTimePicker1);
    DateTimePicker1->setAccessibleName(QStringLiteral("Alege an/luna raportare"));
    // The month names of some regional settings are longer than the 70 pixels allow: the picker
    // grows to show month and year whole.
    Label1->setBuddy(DateTimePicker1);

    Label2 = label(this, "Label2", "Cod acciza ", 226, 39);

    cxComboBoxCodEuAcciza = named(new QComboBox(this), "cxComboBoxCodEuAcciza");
    cxComboBoxCodEuAcciza->setEditable(true);
    // Enter would otherwise add the typed text to the list.
    cxComboBoxCodEuAcciza->setInsertPolicy(QComboBox::NoInsert);
    place(cxComboBoxCodEuAcciza, 290, 36, 121, cxComboBoxCodEuAcciza->sizeHint().height());
    cxComboBoxCodEuAcciza->setAccessibleName(QStringLiteral("Cod acciza"));
    Label2->setBuddy(cxComboBoxCodEuAcciza);

    // The month names of some regional settings are longer than the picker's 70 pixels allow: it
    // grows to show month and year whole, and what stands beside it keeps its distance.
    fitMonthPicker();
    connectGuarded(DateTimePicker1, &QDateEdit::dateChanged, this, &TfEmcsDeclA47::fitMonthPicker);

    ButtonGenerareXmlDecl47 =
        named(place(new QPushButton(QStringLiteral("Generare XML"), this), 8, 74, 125, 25), "ButtonGenerareXmlDecl47");
    ButtonGenerareXmlDecl47->setAutoDefault(false);
    fitButtonToCaption(ButtonGenerareXmlDecl47);

    Label6 = label(this, "Label6", "Ultimul XML generat: ", 146, 78);

    LabelPathSave = named(place(new korvat::forms::LinkLabel(this), 272, 78, 0, 0), "LabelPathSave");
    QFont linkFont = pixelFont(QStringLiteral("Segoe UI"), 12);
    linkFont.setUnderline(true);
    LabelPathSave->setFont(linkFont);
    LabelPathSave->setCursor(Qt::PointingHandCursor);
    fitLabelToText(LabelPathSave, LabelFit::Exact);
    LabelPathSave->setAccessibleName(QStringLiteral("Ultimul XML generat"));
    LabelPathSave->setAccessibleDescription(QStringLiteral("Deschide fisierul cu programul asociat"));

    SaveDialog1 = named(new korvat::forms::SaveDialog(this), "SaveDialog1");

    setTabOrder(ButtonGenerareXmlDecl47, DateTimePicker1);
    setTabOrder(DateTimePicker1, cxComboBoxCodEuAcciza);
    setTabOrder(cxComboBoxCodEuAcciza, LabelPathSave);
    // Until a declaration is saved the link names nothing: Tab passes it by. (Set after the tab
    // order, which Qt does not change for a widget that takes no focus.)
    LabelPathSave->setFocusPolicy(Qt::NoFocus);

    PanelFacturiIncomplete = place(new IncompleteInvoices(&dmCon.conZub, this), 8, 104, 1019, 319);
    anchor(PanelFacturiIncomplete, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    setTabOrder(LabelPathSave, PanelFacturiIncomplete->LabelFacturi.front());
    connect(PanelFacturiIncomplete, &IncompleteInvoices::invoiceRequested, this, &TfEmcsDeclA47::invoiceRequested);

    declareComponents();

    connectGuarded(ButtonGenerareXmlDecl47, &QPushButton::clicked, this, &TfEmcsDeclA47::ButtonGenerareXmlDecl47Click);
    connectGuarded(LabelPathSave, &korvat::forms::LinkLabel::clicked, this, &TfEmcsDeclA47::LabelPathSaveClick);

    // The clerk uploads the file to the authority's portal, which refuses a document that is not XML:
    // the file as written is read back, beside the window, so that a long declaration keeps the clerk
    // no longer than its writing does, and a fault the server's rows put into it is told.
    declarationCheck = named(new korvat::shell::XmlFileCheck(this), "declarationCheck");
    connectGuarded(declarationCheck, &korvat::shell::XmlFileCheck::faultFound, this,
                   [](const QString &, const korvat::shell::XmlFault &fault) { declarationIsBroken(fault); });
    connectGuarded(declarationCheck, &korvat::shell::XmlFileCheck::unreadable, this,
                   [](const QString &, const QString &reason) { declarationIsUnreadable(reason); });
}

void TfEmcsDeclA47::fitMonthPicker()
{
    fitDateEditToMonths(DateTimePicker1, 70);
    const int shift = std::max(0, DateTimePicker1->geometry().right() + 1 + 15 - 226);
    Label2->move(226 + shift, Label2->y());
    // The label sizes to its text; in a wider stand-in font the box keeps the label's 3-pixel gap.
    cxComboBoxCodEuAcciza->move(std::max(290 + shift, Label2->geometry().right() + 1 + 3), cxComboBoxCodEuAcciza->y());
}

void TfEmcsDeclA47::declareComponents()
{
    dsEmcsAutorizatie.setSql(QStringList{"select *", "from emcs_autorizatie",
                                         "where tip_autorizatie = 'destinatar inregistrat'",
                                         "order by nr_autorizatie", ";"});
    dsEmcsAutorizatie.addFields({"nr_autorizatie S23 R", "tip_autorizatie S100 R", "data_ins T R"});
    dsEmcsAutorizatienr_autorizatie = dsEmcsAutorizatie.field(QStringLiteral("nr_autorizatie"));
    dsEmcsAutorizatietip_autorizatie = dsEmcsAutorizatie.field(QStringLiteral("tip_autorizatie"));
    dsEmcsAutorizatiedata_ins = dsEmcsAutorizatie.field(QStringLiteral("data_ins"));

    o_emcs_xml_anexa19.setSql(QString::fromLatin1(declarationSql));
    o_emcs_xml_anexa19.declareParam(QStringLiteral("pdata"), ParamType::Date);
    o_emcs_xml_anexa19.declareParam(QStringLiteral("pemcseucodaccizadepozit"), ParamType::String);
    o_emcs_xml_anexa19.addFields({"o_emcs_xml_anexa19 M RO"});
    o_emcs_xml_anexa19o_emcs_xml_anexa19 = o_emcs_xml_anexa19.field(QStringLiteral("o_emcs_xml_anexa19"));

    // Its parameters have no declared type: the server takes them from the function's signature.
    dsXML.setSql(QString::fromLatin1(declarationSql));
    dsXML.addFields({"o_emcs_xml_anexa19 M RO"});
    dsXMLo_emcs_xml_anexa19 = dsXML.field(QStringLiteral("o_emcs_xml_anexa19"));
}

void TfEmcsDeclA47::FormShow()
{
    DateTimePicker1->setDate(today());
    if (cxComboBoxCodEuAcciza->count() > 0)
        return;

    const QStringList numbers = korvat::pg::collectColumn(dsEmcsAutorizatie, dsEmcsAutorizatienr_autorizatie);
    // Adding the first item would select it; the box keeps what it showed. An entry shows the
    // invisible characters of its number, so that no entry passes for another; the declaration is
    // asked for the number exactly as the database holds it, which the entry keeps beside its text.
    const QString text = cxComboBoxCodEuAcciza->currentText();
    korvat::forms::addValueItems(cxComboBoxCodEuAcciza, numbers);
    cxComboBoxCodEuAcciza->setCurrentIndex(-1);
    cxComboBoxCodEuAcciza->setEditText(text);
}

void TfEmcsDeclA47::ButtonGenerareXmlDecl47Click()
{
    // A number typed over the list is none of the company's authorisations.
    const std::optional<QString> chosen = korvat::forms::chosenValue(*cxComboBoxCodEuAcciza);
    if (!chosen)
        throw korvat::Error(QString::fromLatin1(noAuthorisationText));
    const QString authorisation = *chosen;

    const QDate day = DateTimePicker1->date();
    {
        // Both executions on one connection: conZub connects per operation, and a second log-in
        // between them would cost as much as the rows themselves.
        korvat::pg::Connection::Lease lease(*dsXML.connection());
        o_emcs_xml_anexa19.setParam(QStringLiteral("pData"), day);
        o_emcs_xml_anexa19.setParam(QStringLiteral("pEmcsEuCodAccizaDepozit"), authorisation);
        o_emcs_xml_anexa19.execute();

        dsXML.close();
        dsXML.setParam(QStringLiteral("pdata"), day);
        dsXML.setParam(QStringLiteral("pEmcsEuCodAccizaDepozit"), authorisation);
        // The month's invoices are checked in the same round trip as the rows are read: the check
        // costs the clerk no wait of its own.
        PanelFacturiIncomplete->prepare(day, authorisation);
        korvat::pg::Query::openTogether({&dsXML, &PanelFacturiIncomplete->dsFacturiIncomplete});
    }

    SaveDialog1->setNameFilter(QStringLiteral("*.xml"));
    SaveDialog1->setFileName(proposedFileName(authorisation));
    const bool saved = SaveDialog1->execute();
    if (saved)
        saveDeclaration(SaveDialog1->fileName(), declarationBytes(dsXML, dsXMLo_emcs_xml_anexa19.index()));

    m_linkedFile = SaveDialog1->fileName();
    LabelPathSave->setText(korvat::forms::visibleText(QDir::toNativeSeparators(m_linkedFile)));
    fitLabelToText(LabelPathSave, LabelFit::Exact);
    LabelPathSave->setFocusPolicy(m_linkedFile.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    // The file stays as the server gave it, and the link names it, also when it is told to be wrong.
    if (saved)
        declarationCheck->start(SaveDialog1->fileName());
    // What is told of the invoices belongs to a saved file; after a cancel the link names none.
    if (saved)
        PanelFacturiIncomplete->showFound(declaredMonth(day));
    else
        PanelFacturiIncomplete->clear();
}

// The month as the proposed file name gives it ("dec.-2026" under Romanian settings).
QString TfEmcsDeclA47::declaredMonth(const QDate &day)
{
    return QLocale().monthName(day.month(), QLocale::ShortFormat) + QLatin1Char('-')
           + QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
}

// "EMCS_" + authorisation + "_" + month + ".xml" in the machine-wide folder; the authorisation is the
// chosen entry's number as the database holds it, not as the list shows it; the month is its
// abbreviated name under the clerk's regional settings, "-" and the four-digit year. The number and
// the month come from data: whatever in them could take the name out of the folder, name a device
// or hide a character is replaced (shell::safeFileNamePart). Where the system reports no machine-wide
// folder, the clerk's documents folder takes its place, never the program's current folder.
QString TfEmcsDeclA47::proposedFileName(const QString &authorisation) const
{
    const QDate day = DateTimePicker1->date();
    QString folder = machineFolder();
    if (folder.isEmpty())
        folder = korvat::shell::documentsFolder();
    const QString month = declaredMonth(day);
    return folder + QStringLiteral("/EMCS_") + korvat::shell::safeFileNamePart(authorisation)
           + QLatin1Char('_') + korvat::shell::safeFileNamePart(month) + QStringLiteral(".xml");
}

void TfEmcsDeclA47::LabelPathSaveClick()
{
    // Before the first generation the link names nothing; asked to open "", a shell may open a
    // folder window instead.
    if (!m_linkedFile.isEmpty())
        korvat::shell::openWithAssociatedProgram(QDir::toNativeSeparators(m_linkedFile));
}
