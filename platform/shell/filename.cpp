#include "platform/shell/filename.h"

#include <QStringList>
#include <algorithm>

namespace korvat::shell {
namespace {

bool forbidden(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return true;
    if (QStringView(u"<>:\"/\\|?*").contains(ch))
        return true;
    // Format characters (bidirectional marks and overrides, zero-width characters, the byte-order
    // mark, the soft hyphen) and the line and paragraph separators show nothing or reorder what
    // follows; a non-character may be dropped by a file system.
    switch (ch.category()) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return ch.isNonCharacter();
    }
}

// The names Windows keeps for devices in every folder, whatever follows them after a dot.
bool isDeviceName(const QString &name)
{
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL"),
                         QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        // COM0 and LPT0 as well, and the superscript digits Windows also counts.
        for (const QString &digit : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                     QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                     QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("\u00B9"),
                                     QStringLiteral("\u00B2"), QStringLiteral("\u00B3")})
            list << QStringLiteral("COM") + digit << QStringLiteral("LPT") + digit;
        return list;
    }();
    // Windows also ignores blanks before the extension: "NUL .txt" is the device.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    return devices.contains(base, Qt::CaseInsensitive);
}

} // namespace

QString safeFileNamePart(const QString &text)
{
    QString out;
    out.reserve(std::min(text.size(), maxFileNamePart));
    for (qsizetype i = 0; i < text.size() && out.size() < maxFileNamePart; ++i) {
        const QChar ch = text[i];
        // A character beyond the Basic Multilingual Plane stays whole; half of one never does.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(ch, text[i + 1]);
            const bool bad = QChar::category(code) == QChar::Other_Format || QChar::isNonCharacter(code)
                             || QChar::category(code) == QChar::Other_PrivateUse;
            if (bad || out.size() + 2 > maxFileNamePart)
                out += QLatin1Char('_');
            else
                out += QStringView(text).mid(i, 2);
            ++i;
            continue;
        }
        const bool dotOfRun = ch == QLatin1Char('.')
                              && ((i > 0 && text[i - 1] == QLatin1Char('.'))
                                  || (i + 1 < text.size() && text[i + 1] == QLatin1Char('.')));
        out += ch.isSurrogate() || dotOfRun || forbidden(ch) ? QChar(u'_') : ch;
    }
    for (qsizetype end = out.size(); end > 0 && (out[end - 1] == QLatin1Char('.') || out[end - 1].isSpace()); --end)
        out[end - 1] = QLatin1Char('_');
    if (out.isEmpty())
        return QStringLiteral("_");
    if (isDeviceName(out))
        out.prepend(QLatin1Char('_'));
    return out;
}

} // namespace korvat::shell
