#include "platform/error/refusal.h"

#include <QRegularExpression>

namespace korvat {
namespace {

// The refused value's column: its caption in the grid; outside a grid the server's own column name
// is all there is.
QString columnOf(const ServerReport &report, const RefusalPlace &place)
{
    return place.column.isEmpty() ? report.column : place.column;
}

// Where the refused value stands: " din coloana X a randului "K"", or as much of it as is known.
QString where(const ServerReport &report, const RefusalPlace &place)
{
    const QString column = columnOf(report, place);
    QString text;
    if (!column.isEmpty())
        text = QStringLiteral(" din coloana ") + column;
    if (!place.row.isEmpty())
        text += (column.isEmpty() ? QStringLiteral(" din randul \"") : QStringLiteral(" a randului \"")) + place.row
                + QLatin1Char('"');
    return text;
}

// "0xc8 0x99" as its bytes.
QByteArray bytesOf(const QString &hex)
{
    QByteArray bytes;
    static const QRegularExpression byte(QStringLiteral("0x([0-9a-fA-F]{2})"));
    for (const QRegularExpressionMatch &m : byte.globalMatch(hex))
        bytes.append(char(m.captured(1).toInt(nullptr, 16)));
    return bytes;
}

// A character as the clerk can find it in the text: itself, and its code, which tells apart
// characters that look alike (the comma-below "ș" from the cedilla "ş").
QString characterName(const QString &character)
{
    const QList<uint> codes = character.toUcs4();
    if (codes.size() != 1)
        return {};
    const QString code = QStringLiteral("U+") + QString::number(codes.first(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QChar::isPrint(char32_t(codes.first())) ? QStringLiteral("\"%1\" (%2)").arg(character, code) : code;
}

// What happened, and what the clerk can do about it.
struct Said {
    QString what;
    QString todo;
};

// 22P05: 'character with byte sequence 0xc8 0x99 in encoding "UTF8" has no equivalent in encoding
// "WIN1250"'. The bytes are the character in the first encoding; the program's own is UTF8.
Said noEquivalent(const ServerReport &report, const RefusalPlace &place)
{
    static const QRegularExpression pattern(
        QStringLiteral("((?:0x[0-9a-fA-F]{2} ?)+) in encoding \"([^\"]+)\" has no equivalent in encoding \"([^\"]+)\""));
    const QRegularExpressionMatch m = pattern.match(report.message);
    const QString todo = QStringLiteral("inlocuiti caracterul (de exemplu cu litera fara diacritice)");
    if (!m.hasMatch())
        return {QStringLiteral("Un caracter") + where(report, place) + QStringLiteral(" nu exista in codificarea bazei de date"),
                todo};
    const auto isUtf8 = [](const QString &encoding) { return encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0; };
    QString name;
    if (isUtf8(m.captured(2)))
        name = characterName(QString::fromUtf8(bytesOf(m.captured(1))));
    if (name.isEmpty())
        name = QStringLiteral("cu octetii ") + m.captured(1).trimmed();
    // Into UTF8: a text the database holds in its own encoding has a character Unicode lacks, which
    // only the database's keepers can mend.
    if (isUtf8(m.captured(3)))
        return {QStringLiteral("Un text din baza de date are caracterul ") + name
                    + QStringLiteral(" din codificarea %1, fara echivalent in UTF8").arg(m.captured(2)),
                QStringLiteral("anuntati administratorul bazei de date: textul trebuie corectat acolo")};
    return {QStringLiteral("Caracterul ") + name + where(report, place)
                + QStringLiteral(" nu exista in codificarea %1 a bazei de date").arg(m.captured(3)),
            todo};
}

// 22021: 'invalid byte sequence for encoding "UTF8": 0xba'. The bytes make no character of that
// encoding, so they are all there is to name. Met in a value written (a trigger that converts it) or
// in a text the server holds and cannot hand over (a database in SQL_ASCII with another encoding's
// bytes), which only the database's keepers can mend.
Said invalidBytes(const ServerReport &report, const RefusalPlace &place)
{
    static const QRegularExpression pattern(QStringLiteral("encoding \"([^\"]+)\": ((?:0x[0-9a-fA-F]{2} ?)+)"));
    const QRegularExpressionMatch m = pattern.match(report.message);
    const QString at = where(report, place);
    QString what = at.isEmpty() ? QStringLiteral("Un text din baza de date") : QStringLiteral("Textul") + at;
    if (m.hasMatch())
        what += QStringLiteral(" contine octeti (%1) care nu formeaza un caracter in codificarea %2")
                    .arg(m.captured(2).trimmed(), m.captured(1));
    else
        what += QStringLiteral(" contine octeti care nu formeaza un caracter");
    return {what, place.change == RefusalPlace::Change::Write
                      ? QStringLiteral("inlocuiti caracterele speciale din text")
                      : QStringLiteral("anuntati administratorul bazei de date: textul trebuie corectat acolo")};
}

Said tooLong(const ServerReport &report, const RefusalPlace &place)
{
    const int limit = lengthLimit(report);
    return {QStringLiteral("Textul") + where(report, place) + QStringLiteral(" este mai lung decat primeste baza de date")
                + (limit >= 0 ? QStringLiteral(" (cel mult %1 caractere)").arg(limit) : QString()),
            QStringLiteral("scurtati textul")};
}

// The range a number must keep to, where the server names the number's type or its precision.
QString numberRange(const ServerReport &report)
{
    static const struct {
        const char *type;
        const char *range;
    } integers[] = {
        {"smallint", "-32768 si 32767"},
        {"bigint", "-9223372036854775808 si 9223372036854775807"},
        {"integer", "-2147483648 si 2147483647"},
    };
    for (const auto &t : integers)
        if (report.message.contains(QLatin1String(t.type)))
            return QStringLiteral(" (intre %1)").arg(QLatin1String(t.range));
    // "A field with precision 5, scale 2 must round to an absolute value less than 10^3."
    static const QRegularExpression numeric(QStringLiteral("less than (?:10\\^(\\d+)|(1))\\b"));
    if (const QRegularExpressionMatch m = numeric.match(report.detail); m.hasMatch()) {
        const int zeros = m.captured(2).isEmpty() ? m.captured(1).toInt() : 0;
        if (zeros <= 30)
            return QStringLiteral(" (in valoare absoluta sub 1%1)").arg(QString(zeros, QLatin1Char('0')));
    }
    return {};
}

Said outOfRange(const ServerReport &report, const RefusalPlace &place)
{
    return {QStringLiteral("Numarul") + where(report, place) + QStringLiteral(" iese din limitele bazei de date")
                + numberRange(report),
            QStringLiteral("corectati numarul")};
}

Said required(const ServerReport &report, const RefusalPlace &place)
{
    const QString column = columnOf(report, place);
    const QString row = place.row.isEmpty() ? QString() : QStringLiteral(" a randului \"%1\"").arg(place.row);
    return {column.isEmpty()
                ? QStringLiteral("O valoare obligatorie") + where(report, place) + QStringLiteral(" a ramas goala")
                : QStringLiteral("Coloana ") + column + row + QStringLiteral(" nu poate ramane goala in baza de date"),
            QStringLiteral("completati valoarea")};
}

Said duplicate(const ServerReport &report, const RefusalPlace &place)
{
    return {QStringLiteral("Valoarea") + where(report, place)
                + QStringLiteral(" exista deja la alta inregistrare, iar baza de date nu primeste dubluri"),
            QStringLiteral("alegeti alta valoare")};
}

// A reference to a row that does not exist, written into the table; or the change or deletion of a
// row that other rows refer to, where the server names the referring table, not the one written.
Said reference(const ServerReport &report, const RefusalPlace &place)
{
    if (place.change != RefusalPlace::Change::None && !place.table.isEmpty() && !report.table.isEmpty()
        && report.table != place.table)
        return {QStringLiteral("Inregistrarea") + (place.row.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(place.row))
                    + QStringLiteral(" este folosita de alte documente din baza de date"),
                QStringLiteral("schimbati intai documentele care o folosesc")};
    return {QStringLiteral("Valoarea") + where(report, place)
                + QStringLiteral(" nu se gaseste in lista la care trimite in baza de date"),
            QStringLiteral("alegeti o valoare care exista")};
}

Said check(const ServerReport &report, const RefusalPlace &place)
{
    return {QStringLiteral("Valoarea") + where(report, place) + QStringLiteral(" nu respecta o regula a bazei de date"),
            QStringLiteral("corectati valoarea")};
}

struct Entry {
    const char *sqlState;
    Said (*say)(const ServerReport &, const RefusalPlace &);
    // The refusal is about a value the clerk wrote: once corrected, the row is saved again.
    bool aboutValue;
};

// A pseudo-state: a pooler's refusal of a startup parameter comes as 08P01 or without a SQLSTATE, and
// only its words tell it apart from another protocol failure.
const char *const pooler = "pooler";

#define SAYS(what, todo) [](const ServerReport &, const RefusalPlace &) { return Said{QStringLiteral(what), QStringLiteral(todo)}; }

const Entry table[] = {
    {"25006", SAYS("Baza de date primeste acum doar citiri (un server de rezerva sau un acces doar pentru citire)",
                   "anuntati administratorul bazei de date"), false},
    {"22P05", noEquivalent, true},
    {"22021", invalidBytes, true},
    {"22001", tooLong, true},
    {"22003", outOfRange, true},
    {"23502", required, true},
    {"23505", duplicate, true},
    {"23503", reference, true},
    {"23514", check, true},
    {"42501", SAYS("Utilizatorul cu care programul se conecteaza la baza de date nu are dreptul la aceasta operatie",
                   "cereti administratorului bazei de date dreptul necesar"), false},
    {"40P01", SAYS("Baza de date a oprit operatia: se bloca reciproc cu operatia altui utilizator", "incercati din nou"),
     false},
    {"40001", SAYS("Baza de date a oprit operatia: alt utilizator a modificat aceleasi date in acelasi timp",
                   "incercati din nou"), false},
    {"57P01", SAYS("Serverul bazei de date a inchis legatura: se opreste, sau administratorul a inchis sesiunea",
                   "incercati din nou peste cateva momente"), false},
    {"57P02", SAYS("Serverul bazei de date reporneste dupa o cadere", "incercati din nou peste cateva momente"), false},
    {"57P03", SAYS("Serverul bazei de date porneste sau se opreste si nu primeste acum conexiuni",
                   "incercati din nou peste cateva momente"), false},
    {"53300", SAYS("Serverul bazei de date are prea multe conexiuni deschise",
                   "incercati din nou peste cateva momente; daca se repeta, anuntati administratorul bazei de date"),
     false},
    {"28P01", SAYS("Serverul bazei de date a refuzat parola cu care se conecteaza programul",
                   "anuntati administratorul: parola din program nu mai este cea a serverului"), false},
    {pooler, SAYS("Intermediarul de conexiuni (pooler) din fata bazei de date a refuzat un parametru al conexiunii",
                  "anuntati administratorul bazei de date"), false},
};

#undef SAYS

// Where a connection failed before the server could give a SQLSTATE (libpq keeps it to itself), the
// server's words tell what it was. They are the server's English texts; a server set to speak another
// language is shown as it speaks.
const struct {
    const char *words;
    const char *sqlState;
} spoken[] = {
    {"password authentication failed", "28P01"},
    {"too many connections", "53300"},
    {"too many clients", "53300"},
    {"remaining connection slots are reserved", "53300"},
    {"the database system is starting up", "57P03"},
    {"the database system is shutting down", "57P03"},
    {"the database system is in recovery mode", "57P03"},
    {"the database system is not yet accepting connections", "57P03"},
    {"the database system is not accepting connections", "57P03"},
    {"terminating connection due to administrator command", "57P01"},
    {"unsupported startup parameter", pooler},
};

const Entry *entryFor(const ServerReport &report)
{
    QString state = report.sqlState;
    if (state.isEmpty() || state == QLatin1String("08P01")) {
        for (const auto &s : spoken)
            if (report.message.contains(QLatin1String(s.words), Qt::CaseInsensitive))
                state = QLatin1String(s.sqlState);
    }
    for (const Entry &e : table)
        if (state == QLatin1String(e.sqlState))
            return &e;
    return nullptr;
}

// The server's message, DETAIL and HINT as psql shows them.
QString serverLines(const ServerReport &report)
{
    if (report.severity.isEmpty())
        return report.message;
    QString text = report.severity + QStringLiteral(": ") + report.message;
    if (!report.detail.isEmpty())
        text += QStringLiteral("\nDETAIL: ") + report.detail;
    if (!report.hint.isEmpty())
        text += QStringLiteral("\nHINT: ") + report.hint;
    return text;
}

} // namespace

QString refusalText(const ServerReport &report, const RefusalPlace &place)
{
    const Entry *entry = entryFor(report);
    if (!entry)
        return report.text.isEmpty() ? report.message : report.text;
    const Said said = entry->say(report, place);
    QString text = said.what + QStringLiteral(". ");
    switch (place.change) {
    case RefusalPlace::Change::None:
        text += said.todo.left(1).toUpper() + said.todo.mid(1);
        break;
    case RefusalPlace::Change::Write:
        text += QStringLiteral("Nu s-a scris nimic; ") + said.todo
                + (entry->aboutValue ? QStringLiteral(" si salvati din nou") : QString());
        break;
    case RefusalPlace::Change::Delete:
        text += QStringLiteral("Inregistrarea nu a fost stearsa; ") + said.todo;
        break;
    }
    return text + QStringLiteral(".\n") + serverLines(report);
}

int lengthLimit(const ServerReport &report)
{
    static const QRegularExpression limit(QStringLiteral("\\((\\d+)\\)"));
    const QRegularExpressionMatch m = limit.match(report.message);
    return report.sqlState == QLatin1String("22001") && m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList keyColumns(const ServerReport &report)
{
    static const QRegularExpression key(QStringLiteral("\\(([^()]*)\\)=\\("));
    const QRegularExpressionMatch m = key.match(report.detail);
    if (!m.hasMatch())
        return {};
    QStringList columns = m.captured(1).split(QLatin1Char(','));
    for (QString &c : columns) {
        c = c.trimmed();
        if (c.size() > 1 && c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
            c = c.mid(1, c.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    }
    return columns;
}

} // namespace korvat
