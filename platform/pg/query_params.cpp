// Parameters: found in the SQL text by the scanner, typed by declaration, bound by name and sent as
// libpq parameters (a detail query's from its master's current row).
#include "platform/pg/query.h"

#include "platform/pg/error.h"
#include "platform/pg/pgtypes.h"
#include "platform/pg/query_sql.h"

#include <libpq-fe.h>

namespace korvat::pg {
namespace {

WireParam wireValue(ParamType type, const QVariant &value)
{
    WireParam p;
    if (type == ParamType::Date)
        p.typeOid = DateOid;
    if (value.isNull() || !value.isValid())
        return p;
    FieldKind kind = FieldKind::String;
    switch (type) {
    case ParamType::Date: kind = FieldKind::Date; break;
    case ParamType::Integer: kind = FieldKind::Integer; break;
    case ParamType::Float: kind = FieldKind::Float; break;
    case ParamType::Boolean: kind = FieldKind::Boolean; break;
    default: break;
    }
    QVariant v = value;
    // A date parameter given a date and time sends the date part only.
    if (type == ParamType::Date && v.typeId() == QMetaType::QDateTime)
        v = v.toDateTime().date();
    p.text = convert::toText(kind, v).toUtf8();
    return p;
}

} // namespace

void Query::setSql(const QString &sql)
{
    if (isOpen())
        close();
    m_sql = sql;
    m_scanned = scanParameters(sql);
    std::vector<Param> params;
    for (const QString &name : m_scanned.names) {
        Param p;
        p.name = name;
        if (const Param *old = findParam(name)) {
            p.type = old->type;
            p.value = old->value;
        }
        params.push_back(p);
    }
    m_params = std::move(params);
}

Param *Query::findParam(const QString &name)
{
    for (Param &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param *Query::findParam(const QString &name) const
{
    return const_cast<Query *>(this)->findParam(name);
}

void Query::declareParam(const QString &name, ParamType type)
{
    Param *p = findParam(name);
    if (!p)
        throw ProgrammingError::about(m_name, QStringLiteral("Parameter '%1' not found").arg(name));
    p->type = type;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    Param *p = findParam(name);
    if (!p)
        throw ProgrammingError::about(m_name, QStringLiteral("Parameter '%1' not found").arg(name));
    p->value = value;
}

const Param &Query::param(const QString &name) const
{
    const Param *p = findParam(name);
    if (!p)
        throw ProgrammingError::about(m_name, QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

ResultHandle Query::runStatement(Connection::Lease &lease)
{
    return lease.exec(m_scanned.text, boundParams(),
                      onlyReads() ? Connection::Lease::Resend::IfIdle : Connection::Lease::Resend::Never);
}

WireStatement Query::wireStatement() const { return WireStatement{m_scanned.text, boundParams()}; }

std::vector<WireParam> Query::boundParams() const
{
    std::vector<WireParam> wire;
    wire.reserve(size_t(m_scanned.names.size()));
    for (const QString &name : m_scanned.names) {
        const Param *p = findParam(name);
        QVariant value = p->value;
        if (m_master) {
            const int masterField = m_master->fieldIndex(name);
            if (masterField >= 0)
                value = m_master->currentRow() >= 0 ? m_master->value(m_master->currentRow(), masterField)
                                                    : QVariant();
        }
        wire.push_back(wireValue(p->type, value));
    }
    return wire;
}

// The list's own statement narrowed to the row at key, so that a row reads back with every column the
// list computes (a join's, a subquery's) under the parameters it was read with. The key columns are
// named as the list's result names them.
WireStatement Query::rowStatement(const std::vector<std::optional<QString>> &key) const
{
    QByteArray listed = m_scanned.text.trimmed();
    while (listed.endsWith(';'))
        listed = listed.chopped(1).trimmed();
    WireStatement statement{"SELECT * FROM (\n" + listed + "\n) AS korvat_row WHERE ", boundParams()};
    for (qsizetype i = 0; i < m_keyColumns.size(); ++i) {
        const int field = fieldIndex(m_keyColumns[i]);
        const QString column = QString::fromUtf8(PQfname(m_result.get(), m_columns.at(size_t(field))));
        statement.params.push_back(querysql::wireCell(key[size_t(i)]));
        statement.sql += (i == 0 ? "" : " AND ") + querysql::quoteIdent(column) + " = $"
                         + QByteArray::number(statement.params.size());
    }
    return statement;
}

} // namespace korvat::pg
