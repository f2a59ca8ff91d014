// Beside a saved declaration: the supplier invoices with excise goods of the declared month whose
// excise references the declaration cannot use (an empty base document kind, number or date, an empty
// company authorisation, a kind the list does not offer, an authorisation that is not the company's).
// The ERP's function leaves such an invoice out without a word; this names it, and a click on it asks
// for the invoice to be opened where the clerk completes it. An invoice received under another of the
// company's authorisations belongs to that authorisation's declaration and is not named.
#pragma once

#include "platform/forms/linklabel.h"
#include "platform/pg/query.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class IncompleteInvoices : public QWidget {
    Q_OBJECT
public:
    // At most this many invoices are named; the rest are counted.
    static constexpr int shownInvoices = 10;

    IncompleteInvoices(korvat::pg::Connection *connection, QWidget *parent);

    // Read-only; the declaration opens it along with its own rows, in the same round trip.
    korvat::pg::Query dsFacturiIncomplete;

    QLabel *LabelRezultat;
    std::vector<korvat::forms::LinkLabel *> LabelFacturi;
    QLabel *LabelSiInca;

    // Closes the query and sets it for the month of day and the declared authorisation.
    void prepare(const QDate &day, const QString &authorisation);
    // Tells what the opened query found; month is the declared month as the file's name gives it.
    void showFound(const QString &month);
    // Shows nothing, as before the first declaration.
    void clear();

signals:
    void invoiceRequested(const QDate &day, const QString &type, const QString &number);

private:
    struct Invoice {
        QDate day;
        QString type;
        QString number;
    };
    std::vector<Invoice> m_invoices;
};
