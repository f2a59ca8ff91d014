// What the writing of rows and the settling of a write whose reply never came share: identifiers and
// parameters for the statements, the cells of their results, and the reason a reply was lost.
#pragma once

#include "platform/pg/connection.h"
#include "platform/pg/error.h"

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>
#include <optional>

namespace korvat::pg::querysql {

inline QByteArray quoteIdent(const QString &identifier)
{
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

// A cell of a result as text; std::nullopt for NULL.
inline std::optional<QString> textAt(const pg_result *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return std::nullopt;
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

inline bool isTrue(const pg_result *result, int row, int column)
{
    return *PQgetvalue(result, row, column) == 't';
}

inline WireParam wireCell(const std::optional<QString> &cell)
{
    WireParam p;
    if (cell)
        p.text = cell->toUtf8();
    return p;
}

// The connection broke, or the clerk cancelled the wait: a statement that went out may have run.
inline bool lostOrCancelled(const Error &error)
{
    return error.sqlState() == QLatin1String(sqlstate::connectionLost)
           || error.sqlState() == QLatin1String(sqlstate::cancelled);
}

inline QString whatHappened(const Error &error)
{
    return QLatin1String(error.sqlState() == QLatin1String(sqlstate::cancelled) ? texts::waitCancelled
                                                                                 : texts::connectionBroke);
}

} // namespace korvat::pg::querysql
