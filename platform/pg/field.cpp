/*
 * Converts between the server's text form of a value and Qt values for each field kind, and reads
 * and writes one column of a Query's current row through Field. A Field holds only its query and
 * column index, so each read asks the query for its current row and cell and converts that text on
 * every call. With no current row (currentRow() below 0), every reader returns its NULL default.
 * Writes go straight to the query's setFieldValue.
 */
#include "platform/pg/field.h"

#include "platform/pg/error.h"
#include "platform/pg/query.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace korvat::pg {

// An enum value outside the seven kinds falls through the switch and gets an empty name.
QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String: return QStringLiteral("String");
    case FieldKind::Memo: return QStringLiteral("Memo");
    case FieldKind::Boolean: return QStringLiteral("Boolean");
    case FieldKind::Date: return QStringLiteral("Date");
    case FieldKind::DateTime: return QStringLiteral("DateTime");
    case FieldKind::Integer: return QStringLiteral("Integer");
    case FieldKind::Float: return QStringLiteral("Float");
    }
    return {};
}

namespace convert {
namespace {

double floatFromText(const QString &text)
{
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    return text.toDouble();
}

// The server's timestamps: "2026-12-11 10:20:30[.123456][+02[:30]]".
QDateTime dateTimeFromText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4,}-\\d\\d-\\d\\d)[ T](\\d\\d:\\d\\d:\\d\\d)(\\.\\d+)?([+-]\\d\\d(?::?\\d\\d)?(?::\\d\\d)?)?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime time = QTime::fromString(m.captured(2), Qt::ISODate);
    // Milliseconds, rounded half up from the server's microseconds as the server itself rounds to
    // timestamp(3), in whole numbers; a rounding up at the day's last instant carries into the next day.
    if (const QString fraction = m.captured(3); !fraction.isEmpty() && date.isValid() && time.isValid()) {
        // The fraction is padded or cut to six digits. ".5" gives 500000 µs and 500 ms; ".1234567"
        // gives 123456 µs and 123 ms. At 23:59:59.9996, 999600 µs adds 1000 ms, so ms reaches
        // 86400000 and the value becomes 00:00:00.000 of the next day.
        const int micro = (fraction.mid(1) + QStringLiteral("00000")).left(6).toInt();
        const int ms = time.msecsSinceStartOfDay() + (micro + 500) / 1000;
        date = date.addDays(ms / 86'400'000);
        time = QTime::fromMSecsSinceStartOfDay(ms % 86'400'000);
    }
    QDateTime result(date, time);
    // "+02:30" loses its colon and becomes "0230", which is 2*3600 + 30*60 = 9000 seconds. "-05"
    // has no minute digits, so mid(2,2) is empty and reads as 0, giving -18000.
    if (const QString zone = m.captured(4); !zone.isEmpty()) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int seconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60
                            + digits.mid(4, 2).toInt();
        result = QDateTime(date, time, Qt::OffsetFromUTC, sign * seconds);
    }
    return result;
}

} // namespace

QVariant fromText(FieldKind kind, const QString &text)
{
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo: return text;
    // Only "t" or "true" reads as true; any other text, including "1", reads as false.
    case FieldKind::Boolean: return text == QLatin1String("t") || text == QLatin1String("true");
    // Only the first ten characters are read, so a timestamp's text yields its date.
    case FieldKind::Date: return QDate::fromString(text.left(10), Qt::ISODate);
    case FieldKind::DateTime: return dateTimeFromText(text);
    // Text that is not a 32-bit integer, whether unreadable or out of range, reads as 0.
    case FieldKind::Integer: return text.toInt();
    case FieldKind::Float: return floatFromText(text);
    }
    return text;
}

QString toText(FieldKind kind, const QVariant &value)
{
    // The value's own type chooses the form, not kind. The kind matters only below, where a
    // Boolean field given a non-string value, for example the int 1, is written as "t".
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("t") : QStringLiteral("f");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        // The shortest text that reads back as the same double.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default: break;
    }
    if (kind == FieldKind::Boolean && value.typeId() != QMetaType::QString)
        return value.toBool() ? QStringLiteral("t") : QStringLiteral("f");
    // A string given for a Boolean field passes through unchanged.
    return value.toString();
}

bool isReadable(FieldKind kind, const QString &text)
{
    bool ok = true;
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo: return true;
    // Only "t" and "f" count here, although fromText also reads "true" as true.
    case FieldKind::Boolean: return text == QLatin1String("t") || text == QLatin1String("f");
    // A date must be exactly ten characters here, while fromText cuts longer text down to its
    // first ten.
    case FieldKind::Date: return text.size() == 10 && QDate::fromString(text, Qt::ISODate).isValid();
    case FieldKind::DateTime: return dateTimeFromText(text).isValid();
    case FieldKind::Integer: text.toInt(&ok); return ok;
    case FieldKind::Float:
        if (text == QLatin1String("NaN") || text == QLatin1String("Infinity") || text == QLatin1String("-Infinity"))
            return true;
        text.toDouble(&ok);
        return ok;
    }
    return false;
}

} // namespace convert

const FieldDef &Field::def() const
{
    return m_query->fieldDef(m_index);
}

// A query with no current row counts as NULL, just as a cell holding no value does.
bool Field::isNull() const
{
    return m_query->currentRow() < 0 || !m_query->cell(m_query->currentRow(), m_index).has_value();
}

QString Field::asString() const
{
    if (m_query->currentRow() < 0)
        return {};
    return m_query->cell(m_query->currentRow(), m_index).value_or(QString());
}

QVariant Field::value() const
{
    if (m_query->currentRow() < 0)
        return {};
    return m_query->value(m_query->currentRow(), m_index);
}

int Field::asInteger() const
{
    // The text is converted again on every read, through the same rules fromText applies to the
    // query's cells.
    return isNull() ? 0 : convert::fromText(FieldKind::Integer, asString()).toInt();
}

double Field::asFloat() const
{
    return isNull() ? 0.0 : convert::fromText(FieldKind::Float, asString()).toDouble();
}

bool Field::asBoolean() const
{
    return !isNull() && convert::fromText(FieldKind::Boolean, asString()).toBool();
}

QDate Field::asDate() const
{
    return isNull() ? QDate() : convert::fromText(FieldKind::Date, asString()).toDate();
}

QDateTime Field::asDateTime() const
{
    return isNull() ? QDateTime() : convert::fromText(FieldKind::DateTime, asString()).toDateTime();
}

void Field::setValue(const QVariant &value)
{
    m_query->setFieldValue(m_index, value);
}

} // namespace korvat::pg
