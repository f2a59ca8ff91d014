// A server's refusal in the clerk's words: what happened and what the clerk can do, in short Romanian
// without diacritics, then the server's own text for whoever looks after the server. One table,
// chosen by SQLSTATE, holds every refusal a clerk can meet; a refusal it does not hold is shown as the
// server gave it (an ERP's own trigger speaks to the clerk already).
#pragma once

#include <QString>
#include <QStringList>

namespace korvat {

// What the server said, as the data-access layer took it from its answer.
struct ServerReport {
    QString sqlState;       // "" where none came (a connection refused before it was made)
    QString severity;       // ERROR, FATAL, as the server names it
    QString message;        // the primary message; libpq's text where the server gave no fields
    QString detail;
    QString hint;
    QString column;         // the column the server names, where it names one
    QString table;
    int parameter = 0;      // the statement's parameter ($n) whose value the server could not take
    QString text;           // the whole text as libpq gives it, for a refusal the table does not hold
};

// Where the refusal met the clerk's data, as the window shows it.
struct RefusalPlace {
    // The refusal answered the write or the deletion of a row, of which nothing was stored then.
    enum class Change { None, Write, Delete };
    Change change = Change::None;
    QString column;         // the refused value's column, by its caption; "" when not known
    QString row;            // the row's key as shown
    QString table;          // the table written
};

// The clerk's text for a refusal: the table's sentences, then the server's message, DETAIL and HINT,
// each on a line of its own. The first line ends in "." and the last is the server's, so that the
// error box's final "." goes where it belongs.
QString refusalText(const ServerReport &report, const RefusalPlace &place = {});

// The length a "value too long" refusal names ("character varying(30)"); -1 when it names none.
int lengthLimit(const ServerReport &report);

// The columns a key DETAIL names: "Key (a, b)=(1, 2) already exists." gives a and b.
QStringList keyColumns(const ServerReport &report);

} // namespace korvat
