// Declared fields: the declaration language, and the check of every declared field against the
// columns and types of each result.
#include "platform/pg/query.h"

#include "platform/pg/error.h"
#include "platform/pg/pgtypes.h"

#include <libpq-fe.h>

namespace korvat::pg {
namespace {

bool accepts(FieldKind kind, unsigned int oid)
{
    switch (kind) {
    case FieldKind::String:
    // Memo accepts the same text types as String. Integer takes int2 and int4 but not int8, and
    // Float also takes numeric.
    case FieldKind::Memo: return oid == TextOid || oid == VarcharOid || oid == BpcharOid || oid == NameOid;
    case FieldKind::Boolean: return oid == BoolOid;
    case FieldKind::Date: return oid == DateOid;
    case FieldKind::DateTime: return oid == TimestampOid || oid == TimestamptzOid;
    case FieldKind::Integer: return oid == Int2Oid || oid == Int4Oid;
    case FieldKind::Float: return oid == Float4Oid || oid == Float8Oid || oid == NumericOid;
    }
    return false;
}

QString typeName(unsigned int oid)
{
    switch (oid) {
    case BoolOid: return QStringLiteral("bool");
    case NameOid: return QStringLiteral("name");
    case Int2Oid: return QStringLiteral("int2");
    case Int4Oid: return QStringLiteral("int4");
    case Int8Oid: return QStringLiteral("int8");
    case TextOid: return QStringLiteral("text");
    case Float4Oid: return QStringLiteral("float4");
    case Float8Oid: return QStringLiteral("float8");
    case BpcharOid: return QStringLiteral("bpchar");
    case VarcharOid: return QStringLiteral("varchar");
    case DateOid: return QStringLiteral("date");
    case TimeOid: return QStringLiteral("time");
    case TimestampOid: return QStringLiteral("timestamp");
    case TimestamptzOid: return QStringLiteral("timestamptz");
    case NumericOid: return QStringLiteral("numeric");
    case JsonOid: return QStringLiteral("json");
    case JsonbOid: return QStringLiteral("jsonb");
    case UuidOid: return QStringLiteral("uuid");
    case ByteaOid: return QStringLiteral("bytea");
    case XmlOid: return QStringLiteral("xml");
    // Any type not listed appears in the message as "type" followed by its number.
    default: return QStringLiteral("type %1").arg(oid);
    }
}

} // namespace

Field Query::addField(const FieldDef &def)
{
    FieldDef d = def;
    // The default name has no separator: query "Orders" with column "id" becomes "Ordersid".
    // Duplicate declarations are not checked.
    if (d.name.isEmpty())
        d.name = m_name + d.column;
    m_fields.push_back(d);
    // The returned Field refers to the query and the field's position, which stays valid because
    // fields are only appended.
    return Field(this, int(m_fields.size()) - 1);
}

void Query::addFields(std::initializer_list<const char *> declarations)
{
    for (const char *declaration : declarations) {
        // Runs of spaces are skipped, so "amount  F R" splits into three parts. Only the first
        // character of the kind is examined.
        const QStringList parts = QString::fromUtf8(declaration).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            throw ProgrammingError::about(m_name, QStringLiteral("Bad field declaration '%1'").arg(QLatin1String(declaration)));
        FieldDef def(parts[0]);
        const QString kind = parts[1];
        switch (kind.at(0).toLatin1()) {
        // The size comes from the digits after S: "S40" gives 40, and a bare "S" gives 0.
        case 'S': def.kind = FieldKind::String; def.size = kind.mid(1).toInt(); break;
        case 'M': def.kind = FieldKind::Memo; break;
        case 'B': def.kind = FieldKind::Boolean; break;
        case 'D': def.kind = FieldKind::Date; break;
        case 'T': def.kind = FieldKind::DateTime; break;
        case 'I': def.kind = FieldKind::Integer; break;
        case 'F': def.kind = FieldKind::Float; break;
        default:
            throw ProgrammingError::about(m_name, QStringLiteral("Bad field declaration '%1'").arg(QLatin1String(declaration)));
        }
        // R and RO must appear as whole parts after the kind. Any other part is ignored.
        def.required = parts.contains(QLatin1String("R"));
        def.readOnly = parts.contains(QLatin1String("RO"));
        addField(def);
    }
}

int Query::fieldIndex(const QString &columnOrName) const
{
    // The first field in declaration order whose column or name matches, ignoring case, wins.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].column.compare(columnOrName, Qt::CaseInsensitive) == 0
            || m_fields[i].name.compare(columnOrName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field Query::field(const QString &columnOrName)
{
    const int i = fieldIndex(columnOrName);
    if (i < 0)
        throw Error::about(m_name, QString::fromLatin1(texts::fieldNotFound).arg(columnOrName));
    return Field(this, i);
}

void Query::checkFields()
{
    std::vector<int> columns;
    columns.reserve(m_fields.size());
    pg_result *res = m_result.get();
    const int n = PQnfields(res);
    for (const FieldDef &def : m_fields) {
        const QByteArray wanted = def.column.toUtf8();
        int column = -1;
        // An exact byte match on the column name is tried over all columns first. Only if none
        // matches is a case-insensitive match tried, so a column named exactly as declared wins
        // over one that differs only in case.
        for (int c = 0; c < n && column < 0; ++c)
            if (wanted == PQfname(res, c))
                column = c;
        for (int c = 0; c < n && column < 0; ++c)
            if (def.column.compare(QString::fromUtf8(PQfname(res, c)), Qt::CaseInsensitive) == 0)
                column = c;
        // The first missing or mistyped field raises. m_columns is replaced only after every field
        // and the readability check pass.
        if (column < 0)
            throw Error::about(m_name, QString::fromLatin1(texts::fieldNotFound).arg(def.column));
        const unsigned int oid = PQftype(res, column);
        if (!accepts(def.kind, oid))
            throw Error::about(m_name, QString::fromLatin1(texts::typeMismatch)
                                           .arg(def.name, fieldKindName(def.kind), typeName(oid)));
        columns.push_back(column);
    }
    checkValuesReadable(columns);
    m_columns = std::move(columns);
}

} // namespace korvat::pg

namespace korvat::pg {

// The server's text of dates and numbers follows settings a database or role may change; every
// statement sets the forms the program reads, and this is the check that they arrived: a column whose
// first value is in another form fails the open with the column's name, rather than showing every
// cell of it empty.
void Query::checkValuesReadable(const std::vector<int> &columns) const
{
    pg_result *res = m_result.get();
    const int rows = PQntuples(res);
    // Text fields are not checked. For every other field, only its first non-NULL value is tested.
    for (size_t f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (def.kind == FieldKind::String || def.kind == FieldKind::Memo)
            continue;
        const int column = columns[f];
        int row = 0;
        while (row < rows && PQgetisnull(res, row, column))
            ++row;
        // A column that is all NULL, or a result with no rows, passes the check.
        if (row == rows)
            continue;
        const QString text = QString::fromUtf8(PQgetvalue(res, row, column), PQgetlength(res, row, column));
        if (!convert::isReadable(def.kind, text))
            throw Error::about(m_name, QString::fromLatin1(texts::unreadableValue).arg(def.column, text.left(40)));
    }
}

} // namespace korvat::pg
