/*
 * Turns the server's text for a field into the text the grid shows under a QLocale's settings, and
 * reads the clerk's typed numbers and dates back into values. The constructor compiles the
 * locale's short date pattern into tokens, a widened pattern and a day-month-year order once.
 * format picks by field kind a fast path that writes into the caller's Scratch buffers and
 * otherwise falls back to QLocale; view first brings any string encoding to UTF-16. A returned
 * view may point into the scratch or the input, so it is good only until either changes.
 */
#include "platform/grid/displayformat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <string>
#include <charconv>
#include <cmath>

namespace korvat::grid {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Writes value's decimal digits, left-padded with zeros to width, and returns the position after
// them: 7 at width 2 gives "07"; a wider value is written in full, so 12345 at width 4 gives five
// characters. Callers pass only non-negative values.
QChar *writeNumber(QChar *out, int value, int width)
{
    char buffer[12];
    int length = 0;
    do {
        buffer[length++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = length; i < width; ++i)
        *out++ = QLatin1Char('0');
    while (length > 0)
        *out++ = QLatin1Char(buffer[--length]);
    return out;
}

// The number that count digits from from on make, or -1 when any of them is not a digit; in
// "2024-03-15", from 5 with count 2 gives 3. The caller has checked the range.
int digitsAt(QStringView s, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (!isDigit(s[i]))
            return -1;
        value = value * 10 + (s[i].unicode() - '0');
    }
    return value;
}

} // namespace

DisplayFormat::DisplayFormat(const QLocale &locale) : m_locale(locale)
{
    // Numbers come out without thousands separators, as the fast paths write them too, and typed
    // ones with a separator are refused.
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    const QString decimal = m_locale.decimalPoint();
    // A decimal point of more than one unit falls back to '.', but then the fast paths are turned
    // off and QLocale writes every number.
    m_decimalPoint = decimal.size() == 1 ? decimal[0] : QLatin1Char('.');
    m_negativeSign = m_locale.negativeSign();
    // The fast paths copy ASCII digits as the server sent them, so they run only where the
    // locale's zero digit is '0'.
    m_latinDigits = m_locale.zeroDigit() == QLatin1String("0") && decimal.size() == 1;
    compileDatePattern();

    QString time = m_locale.timeFormat(QLocale::ShortFormat);
    // A short time format without seconds gets them after the minutes: "h:mm AP" becomes "h:mm:ss
    // AP".
    if (!time.contains(QLatin1Char('s')))
        time.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    m_dateTimePattern = m_datePattern + QLatin1Char(' ') + time;
}

// Reads the locale's short date pattern once, widening two-digit years, and keeps it as tokens when it
// uses only numeric day, month and year, which every common regional setting does.
void DisplayFormat::compileDatePattern()
{
    const QString pattern = m_locale.dateFormat(QLocale::ShortFormat);
    bool fast = true;
    QString literal;
    const auto flushLiteral = [&] {
        if (!literal.isEmpty())
            m_dateTokens.push_back({DateToken::Literal, literal});
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // A quoted run is literal text, an empty quote pair stands for one apostrophe and an
        // unclosed quote runs to the end; m_datePattern keeps the quotes so QLocale reads it back
        // as literal.
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            const QString quoted = pattern.mid(i + 1, stop - i - 1);
            literal += quoted.isEmpty() ? QStringLiteral("'") : quoted;
            m_datePattern += pattern.mid(i, stop + 1 - i);
            i = stop + 1;
            continue;
        }
        // run counts repeats of the same letter: "dd" gives 2, "yyyy" 4.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // Every year run becomes "yyyy", so a two-digit year setting shows four digits; runs other
        // than 2 or 4 keep the pattern but turn the token path off.
        if (c == QLatin1Char('y')) {
            flushLiteral();
            m_dateTokens.push_back({DateToken::Year4, {}});
            fast = fast && (run == 2 || run == 4);
            m_datePattern += QStringLiteral("yyyy");
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M')) {
            flushLiteral();
            const bool day = c == QLatin1Char('d');
            m_dateTokens.push_back({day ? (run == 1 ? DateToken::Day : DateToken::Day2)
                                        : (run == 1 ? DateToken::Month : DateToken::Month2),
                                    {}});
            // d, dd, M and MM map to number tokens; longer runs, which are names, turn the token
            // path off.
            fast = fast && run <= 2;
            m_datePattern += QString(run, c);
        } else {
            // Any other letter is a field only QLocale can write, so it turns the token path off;
            // anything else is a separator.
            fast = fast && !c.isLetter();
            literal += QString(run, c);
            m_datePattern += QString(run, c);
        }
        i += run;
    }
    flushLiteral();
    // The order of day, month and year as the settings write them, for reading a typed date.
    for (const QChar c : m_datePattern)
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !m_dateOrder.contains(c))
            m_dateOrder += c;
    // A pattern that lacks one of day, month or year falls back to reading day, month, year.
    if (m_dateOrder.size() != 3)
        m_dateOrder = QStringLiteral("dMy");
    // Without tokens fastDate declines every value and dates go through QLocale.
    if (!fast || !m_latinDigits)
        m_dateTokens.clear();
    // The longest a date can come out: room for the formatting to write into without checks.
    m_dateLength = 0;
    // Each number token counts 4 units: the year has at most four digits and a day or month at
    // most two, so the buffer is never overrun.
    for (const DateToken &token : m_dateTokens)
        m_dateLength += token.kind == DateToken::Literal ? token.literal.size() : 4;
}

QString DisplayFormat::dateText(const QDate &date) const
{
    // An invalid date shows as empty text.
    return date.isValid() ? m_locale.toString(date, m_datePattern) : QString();
}

QString DisplayFormat::floatText(double value) const
{
    // 'f' with FloatingPointShortest gives the fewest digits that read back as the same double,
    // never in exponent form.
    return m_locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString DisplayFormat::integerText(int value) const { return m_locale.toString(value); }

bool DisplayFormat::fastDate(QStringView iso, Out &out) const
{
    // Only the server's ISO form yyyy-MM-dd is taken: "2024-03-05" under "dd.MM.yyyy" tokens
    // writes "05.03.2024".
    if (m_dateTokens.empty() || iso.size() != 10 || iso[4] != QLatin1Char('-') || iso[7] != QLatin1Char('-'))
        return false;
    const int year = digitsAt(iso, 0, 4), month = digitsAt(iso, 5, 2), day = digitsAt(iso, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // Sized to the longest possible form first, then cut to what was written.
    out.resize(m_dateLength);
    QChar *p = out.data();
    for (const DateToken &token : m_dateTokens) {
        switch (token.kind) {
        case DateToken::Day: p = writeNumber(p, day, 1); break;
        case DateToken::Day2: p = writeNumber(p, day, 2); break;
        case DateToken::Month: p = writeNumber(p, month, 1); break;
        case DateToken::Month2: p = writeNumber(p, month, 2); break;
        case DateToken::Year4: p = writeNumber(p, year, 4); break;
        case DateToken::Literal: p = std::copy(token.literal.cbegin(), token.literal.cend(), p); break;
        }
    }
    out.resize(p - out.data());
    return true;
}

// Digits as they are, the signs and the decimal point of the regional settings.
void DisplayFormat::appendNumberText(const char *ascii, qsizetype size, Out &out) const
{
    // out is emptied first, so the result replaces whatever the scratch held.
    out.resize(0);
    for (qsizetype i = 0; i < size; ++i) {
        if (ascii[i] == '-')
            out.append(m_negativeSign.constData(), m_negativeSign.size());
        else
            out.append(ascii[i] == '.' ? m_decimalPoint : QChar(QLatin1Char(ascii[i])));
    }
}

// From PostgreSQL 12 on the server prints floats in their shortest exact form (extra_float_digits=3),
// and a numeric with its scale: in fixed notation, the text itself without trailing fraction zeros is
// the number as the grid shows it, only the signs differ. A text of at most 15 significant digits is
// the shortest form of the double it reads as, whatever printed it; one of more digits may not be
// (PostgreSQL 10 and 11 print 0.872 as 0.871999999999999997), and goes through shortestFloat.
bool DisplayFormat::fastNumber(QStringView server, bool isFloat, Out &out) const
{
    // Only an optional '-', digits and, for a float, one '.' pass; exponents and words such as NaN
    // go on to shortestFloat or QLocale.
    if (!m_latinDigits || server.isEmpty() || server.size() > 60)
        return false;
    const qsizetype sign = server[0] == QLatin1Char('-') ? 1 : 0;
    qsizetype point = -1, end = server.size();
    for (qsizetype i = sign; i < server.size(); ++i) {
        const QChar c = server[i];
        if (c == QLatin1Char('.') && isFloat && point < 0)
            point = i;
        else if (!isDigit(c))
            return false;
    }
    // A point right after the sign or at the end, or a lone '-', is declined: ".5", "5." and "-"
    // all fall back.
    if (point == sign || point == server.size() - 1 || server.size() == sign)
        return false;
    // Trailing fraction zeros go, then a bare point: "12.500" becomes "12.5" and "3.000" becomes
    // "3"; an integer keeps its zeros because it has no point.
    if (point >= 0) {
        while (server[end - 1] == QLatin1Char('0'))
            --end;
        if (end - 1 == point)
            --end;
    }
    // Significant digits count from the first non-zero digit: "0.00123" has 3, while
    // "1234567890.1234567" has 17 and is declined.
    if (isFloat) {
        qsizetype first = sign;
        while (first < end && (server[first] == QLatin1Char('0') || server[first] == QLatin1Char('.')))
            ++first;
        if (end - first - (point >= first ? 1 : 0) > 15)
            return false;
    }
    // Exactly the length written: each digit and the point take one unit, the '-' becomes the
    // locale's negative sign.
    out.resize(end - sign + (sign ? m_negativeSign.size() : 0));
    QChar *p = out.data();
    if (sign)
        p = std::copy(m_negativeSign.cbegin(), m_negativeSign.cend(), p);
    for (qsizetype i = sign; i < end; ++i)
        *p++ = i == point ? m_decimalPoint : server[i];
    return true;
}

// A float the server wrote with an exponent: the shortest text that reads back as the same double,
// in fixed notation, as QLocale gives it for FloatingPointShortest, without QLocale's cost.
bool DisplayFormat::shortestFloat(QStringView server, Out &out) const
{
    // Takes what fastNumber declines, such as "1e+20" or "1.5e-07", provided it is plain ASCII.
    if (!m_latinDigits || server.isEmpty() || server.size() > 60)
        return false;
    // 64 bytes hold the at most 60 characters checked above.
    char ascii[64];
    for (qsizetype i = 0; i < server.size(); ++i) {
        if (server[i].unicode() > 127)
            return false;
        ascii[i] = char(server[i].unicode());
    }
    double value = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + server.size(), value);
    // from_chars must read the whole text; NaN and infinities are declined here.
    if (error != std::errc() || end != ascii + server.size() || !std::isfinite(value))
        return false;
    // std::to_chars without a precision gives the shortest form that reads back as the same
    // double; in fixed notation that can run to a few hundred characters, since 1e308 alone has
    // 309 digits.
    char shortest[400];
    const auto result = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return false;
    appendNumberText(shortest, result.ptr - shortest, out);
    return true;
}

// The result points into server, scratch.out or scratch.text, so it is valid only as long as those
// are unchanged.
QStringView DisplayFormat::format(pg::FieldKind kind, QStringView server, Scratch &scratch) const
{
    Out &out = scratch.out;
    const auto viewOf = [](const Out &o) { return QStringView(o.constData(), o.size()); };
    switch (kind) {
    case pg::FieldKind::String:
    case pg::FieldKind::Memo:
        return server;
    case pg::FieldKind::Boolean:
        // The server writes booleans as "t" and "f"; any text other than "t" shows as false.
        return server == u"t" ? trueText() : falseText();
    case pg::FieldKind::Date:
        if (fastDate(server, out))
            return viewOf(out);
        // Anything fastDate declines goes through QDate and dateText, which shows an invalid
        // result as empty.
        scratch.text = dateText(pg::convert::fromText(kind, server.toString()).toDate());
        return scratch.text;
    case pg::FieldKind::DateTime: {
        const QDateTime value = pg::convert::fromText(kind, server.toString()).toDateTime();
        // A timestamp that does not convert is shown as the server wrote it.
        scratch.text = value.isValid() ? m_locale.toString(value, m_dateTimePattern) : server.toString();
        return scratch.text;
    }
    case pg::FieldKind::Integer:
        if (fastNumber(server, false, out))
            return viewOf(out);
        // QString::toInt gives 0 for text it cannot read.
        scratch.text = integerText(server.toInt());
        return scratch.text;
    case pg::FieldKind::Float:
        if (fastNumber(server, true, out) || shortestFloat(server, out))
            return viewOf(out);
        scratch.text = floatText(pg::convert::fromText(kind, server.toString()).toDouble());
        return scratch.text;
    }
    return server;
}

QStringView DisplayFormat::view(pg::FieldKind kind, QAnyStringView cell, Scratch &scratch) const
{
    QStringView server;
    // UTF-16 is used in place, Latin-1 is copied into scratch.text, and UTF-8 is widened or
    // decoded into scratch.source, so server always views UTF-16.
    cell.visit([&](auto text) {
        using Text = decltype(text);
        if constexpr (std::is_same_v<Text, QStringView>) {
            server = text;
        } else if constexpr (std::is_same_v<Text, QLatin1StringView>) {
            scratch.text = text.toString();
            server = scratch.text;
        } else if (kind != pg::FieldKind::String && kind != pg::FieldKind::Memo && text.size() <= 64) {
            // The server's form of dates and numbers is ASCII: widening it costs less than a call
            // into the decoder.
            scratch.source.resize(text.size());
            QChar *out = scratch.source.data();
            // Each byte is widened as Latin-1, which for ASCII text is what UTF-8 decoding would
            // give.
            for (const char c : text)
                *out++ = QLatin1Char(c);
            server = QStringView(scratch.source.constData(), text.size());
        } else {
            // UTF-8 never needs more UTF-16 units than it has bytes.
            scratch.source.resize(text.size());
            // appendToBuffer returns the end of what it wrote, which sets the view's length.
            QChar *end = scratch.decoder.appendToBuffer(scratch.source.data(), QByteArrayView(text.data(), text.size()));
            server = QStringView(scratch.source.constData(), end - scratch.source.constData());
        }
    });
    return format(kind, server, scratch);
}

// A null server value shows as empty and text fields come back as they are; the rest goes through
// format with a scratch of its own, which is why the view is copied into a QString before the
// scratch goes away.
QString DisplayFormat::text(pg::FieldKind kind, const std::optional<QString> &serverText) const
{
    if (!serverText)
        return {};
    if (kind == pg::FieldKind::String || kind == pg::FieldKind::Memo)
        return *serverText;
    Scratch scratch;
    return format(kind, *serverText, scratch).toString();
}

namespace {

// The clerk's number as ASCII for std::from_chars: an optional sign, digits, and for a float at most
// one decimal mark. Empty when the text is anything else.
std::string numberAscii(const QString &text, const QString &negativeSign, bool isFloat)
{
    const QString t = text.trimmed();
    std::string ascii;
    qsizetype i = 0;
    // The locale's negative sign is tried first, then an ASCII '-' or '+'; the '+' is dropped.
    if (t.startsWith(negativeSign) && !negativeSign.isEmpty()) {
        ascii += '-';
        i = negativeSign.size();
    } else if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        if (t[0] == QLatin1Char('-'))
            ascii += '-';
        i = 1;
    }
    bool mark = false, digits = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) {
            ascii += char(c.unicode());
            digits = true;
        } else if (isFloat && !mark && (c == QLatin1Char('.') || c == QLatin1Char(','))) {
            ascii += '.';
            mark = true;
        } else {
            return {};
        }
    }
    // A sign or a mark alone, such as "-" or ",", has no digits and gives empty.
    return digits ? ascii : std::string();
}

} // namespace

std::optional<double> DisplayFormat::parseFloat(const QString &text) const
{
    const std::string ascii = numberAscii(text, m_negativeSign, true);
    double value = 0;
    const char *end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // from_chars must take the whole text; a value past double's range reports an error and is
    // refused.
    if (ascii.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> DisplayFormat::parseInteger(const QString &text) const
{
    const std::string ascii = numberAscii(text, m_negativeSign, false);
    int value = 0;
    const char *end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // A value past int's range, such as "3000000000", reports an error and is refused.
    if (ascii.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Day, month and year as the text gives them, whether or not they make a date.
std::optional<DisplayFormat::DateParts> DisplayFormat::dateParts(const QString &text) const
{
    // Parts may be separated by '.', '/', '-' or a space in any mix, so "5/3.2024" splits like
    // "05.03.2024"; two separators in a row leave an empty part, which is refused.
    static const QRegularExpression separators(QStringLiteral("[./\\- ]"));
    const QString &order = m_dateOrder;
    const QStringList parts = text.trimmed().split(separators);
    if (parts.size() != 3)
        return std::nullopt;
    DateParts date;
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts[i];
        const bool isYear = order[i] == QLatin1Char('y');
        // Day and month take one or two digits, the year exactly four: under "dMy", "5.3.2024"
        // gives day 5, month 3, year 2024, while "5.3.24" is refused.
        if (part.isEmpty() || part.size() > (isYear ? 4 : 2) || (isYear && part.size() != 4)
            || !std::all_of(part.begin(), part.end(), isDigit))
            return std::nullopt;
        (order[i] == QLatin1Char('d') ? date.day : order[i] == QLatin1Char('M') ? date.month : date.year) = part.toInt();
    }
    return date;
}

std::optional<QDate> DisplayFormat::parseDate(const QString &text) const
{
    const std::optional<DateParts> parts = dateParts(text);
    if (!parts)
        return std::nullopt;
    // QDate checks the day against the month and year, so "31.02.2024" has a date's form but gives
    // no date.
    const QDate date(parts->year, parts->month, parts->day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

bool DisplayFormat::hasDateForm(const QString &text) const { return dateParts(text).has_value(); }

QString DisplayFormat::datePatternForClerk() const
{
    QString pattern = m_datePattern;
    // Each pattern letter is replaced by a letter shown to the clerk: "dd.MM.yyyy" becomes
    // "zz.ll.aaaa".
    pattern.replace(QLatin1Char('d'), QLatin1Char('z')).replace(QLatin1Char('M'), QLatin1Char('l'))
        .replace(QLatin1Char('y'), QLatin1Char('a'));
    return pattern;
}

} // namespace korvat::grid
