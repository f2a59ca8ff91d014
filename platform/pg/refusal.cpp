/*
 * Turns libpq's refusals into a ServerReport. reportOf takes the text from the failed result, or
 * from the connection when the result has none, and fills the diagnostic fields only when the
 * result carries the server's primary message. The parameter a value was refused at is read out of
 * the CONTEXT text. reportOfConnectFailure joins libpq's connection message back into lines,
 * keeping each distinct line once in the order it first appears.
 */
#include "platform/pg/refusal.h"

#include <QRegularExpression>
#include <QStringList>
#include <libpq-fe.h>

namespace korvat::pg {
namespace {

QString field(const pg_result *result, int code)
{
    // A field the result lacks comes back as null and becomes an empty string.
    const char *value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

// The parameter the server names where it could not take a parameter's value: its CONTEXT reads
// "unnamed portal parameter $2" (with " = '...'" where the server logs values).
int parameterOf(const QString &context)
{
    static const QRegularExpression parameter(QStringLiteral("portal parameter \\$(\\d+)"));
    const QRegularExpressionMatch m = parameter.match(context);
    // No match gives 0, which means no parameter: "unnamed portal parameter $2 = 'x'" gives 2.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

ServerReport reportOf(const pg_result *result, const pg_conn *conn)
{
    ServerReport report;
    const char *text = result ? PQresultErrorMessage(result) : "";
    if ((!text || !*text) && conn)
        text = PQerrorMessage(conn);
    report.text = QString::fromUtf8(text ? text : "").trimmed();
    report.message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : QString();
    // Without a primary message libpq made the error itself, so sqlState and the other fields stay
    // empty and the message repeats the text.
    if (report.message.isEmpty()) {
        report.message = report.text;
        return report;
    }
    report.sqlState = field(result, PG_DIAG_SQLSTATE);
    report.severity = field(result, PG_DIAG_SEVERITY);
    report.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    report.hint = field(result, PG_DIAG_MESSAGE_HINT);
    report.column = field(result, PG_DIAG_COLUMN_NAME);
    report.table = field(result, PG_DIAG_TABLE_NAME);
    report.parameter = parameterOf(field(result, PG_DIAG_CONTEXT));
    return report;
}

ServerReport reportOfConnectFailure(const pg_conn *conn)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(PQerrorMessage(conn)).trimmed().split(QLatin1Char('\n')))
        if (!lines.contains(line))
            lines << line;
    ServerReport report;
    report.message = report.text = lines.join(QLatin1Char('\n'));
    return report;
}

} // namespace korvat::pg
