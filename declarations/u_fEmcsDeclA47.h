// The A47 declaration window ("Anexa 19"): the clerk picks a month and a registered-consignee
// authorisation, the company's database produces the declaration, and the window saves its rows as
// an XML file and shows the file's path as a link that opens it, with the month's invoices whose
// excise references the declaration could not use.
#pragma once

#include "declarations/incompleteinvoices.h"
#include "platform/forms/linklabel.h"
#include "platform/forms/savedialog.h"
#include "platform/forms/form.h"
#include "platform/pg/query.h"
#include "platform/pg/storedfunction.h"
#include "platform/shell/xmlfilecheck.h"

#include <QDate>
#include <QString>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TdmCon;

class TfEmcsDeclA47 : public korvat::forms::Form {
    Q_OBJECT
public:
    TfEmcsDeclA47(TdmCon &dmCon, QWidget *owner);

    QLabel *Label3;
    QLabel *Label1;
    QDateEdit *DateTimePicker1;
    QLabel *Label2;
    QComboBox *cxComboBoxCodEuAcciza;
    QPushButton *ButtonGenerareXmlDecl47;
    QLabel *Label6;
    korvat::forms::LinkLabel *LabelPathSave;
    korvat::forms::SaveDialog *SaveDialog1;
    // Reads each written declaration back as XML.
    korvat::shell::XmlFileCheck *declarationCheck;
    // The month's invoices with incomplete excise references, told once a declaration is saved.
    IncompleteInvoices *PanelFacturiIncomplete;

    korvat::pg::Query dsEmcsAutorizatie;
    korvat::pg::Field dsEmcsAutorizatienr_autorizatie{nullptr, -1};
    korvat::pg::Field dsEmcsAutorizatietip_autorizatie{nullptr, -1};
    korvat::pg::Field dsEmcsAutorizatiedata_ins{nullptr, -1};
    korvat::pg::StoredFunction o_emcs_xml_anexa19;
    korvat::pg::Field o_emcs_xml_anexa19o_emcs_xml_anexa19{nullptr, -1};
    korvat::pg::Query dsXML;
    korvat::pg::Field dsXMLo_emcs_xml_anexa19{nullptr, -1};

    void ButtonGenerareXmlDecl47Click();
    void FormShow();
    void LabelPathSaveClick();

    // Today's date, which each showing puts into the month picker.
    std::function<QDate()> today;
    // The folder the declaration is proposed in, in Qt's form; "" when the system reports none.
    std::function<QString()> machineFolder;

signals:
    // A click on an invoice the check named: the window that lists invoices opens it.
    void invoiceRequested(const QDate &day, const QString &type, const QString &number);

protected:
    void formShow() override { FormShow(); }

private:
    void declareComponents();
    void fitMonthPicker();
    QString proposedFileName(const QString &authorisation) const;
    static QString declaredMonth(const QDate &day);

    // The file the link names, as the save dialog gave it; the link shows it made visible.
    QString m_linkedFile;
};
