#include "platform/shell/xmlcheck.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace korvat::shell {
namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

// The first byte sequence that is no UTF-8 character (a stray continuation byte, a cut or overlong
// sequence, a surrogate, a code past U+10FFFF): its offset and length, or offset -1.
std::pair<qsizetype, int> firstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0, least = 0;
        if ((lead & 0xE0) == 0xC0)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, code = lead & 0x07, least = 0x10000;
        else
            return {i, 1};
        for (int k = 1; k < length; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return {i, k + (i + k < n ? 1 : 0)};
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {i, length};
        i += length;
    }
    return {-1, 0};
}

// The document's lines as XML counts them: CR LF, CR and LF each end one.
QStringList linesOf(const QByteArray &bytes)
{
    QByteArray body = bytes.startsWith(byteOrderMark) ? bytes.mid(byteOrderMark.size()) : bytes;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(body).split(lineEnd);
}

// Up to 30 characters either side of the column (from 1), cut ends marked.
QString excerptOf(const QString &line, qint64 column)
{
    constexpr qint64 reach = 30;
    const qint64 from = std::max<qint64>(0, column - 1 - reach);
    const qint64 to = std::min<qint64>(line.size(), column + reach);
    return (from > 0 ? QStringLiteral("...") : QString()) + line.mid(from, to - from)
           + (to < line.size() ? QStringLiteral("...") : QString());
}

std::optional<XmlFault> utf8Fault(const QByteArray &bytes)
{
    const auto [offset, length] = firstInvalidUtf8(bytes);
    if (offset < 0)
        return std::nullopt;
    const qsizetype lineStart = bytes.lastIndexOf('\n', offset - 1) + 1;
    XmlFault fault;
    fault.line = bytes.left(lineStart).count('\n') + 1;
    QByteArray before = bytes.mid(lineStart, offset - lineStart);
    if (lineStart == 0 && before.startsWith(byteOrderMark))
        before.remove(0, byteOrderMark.size());
    fault.column = QString::fromUtf8(before).size() + 1;
    QStringList hex;
    for (const char b : bytes.mid(offset, length))
        hex << QStringLiteral("0x%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
    fault.what = QStringLiteral("octeti care nu sunt text UTF-8");
    fault.reader = QStringLiteral("UTF-8: ") + hex.join(QLatin1Char(' '));
    fault.excerpt = excerptOf(linesOf(bytes).value(int(fault.line - 1)).remove(QLatin1Char('\r')), fault.column);
    return fault;
}

// What is wrong at the reader's place, in the clerk's words: the markup characters a text must
// escape, a control character, a document cut short; else the rule broken is told by the reader.
void describe(XmlFault &fault, const QXmlStreamReader &reader, const QString &line)
{
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        fault.what = QStringLiteral("documentul se termina inainte de a fi complet");
        return;
    }
    const qsizetype at = std::clamp<qsizetype>(fault.column - 1, 0, std::max<qsizetype>(0, line.size() - 1));
    const qsizetype amp = line.lastIndexOf(QLatin1Char('&'), at);
    if (amp >= 0 && !line.mid(amp, at - amp).contains(QLatin1Char(';'))) {
        fault.column = amp + 1;
        fault.what = QStringLiteral("un \"&\" care nu este scris \"&amp;\"");
        return;
    }
    const QChar ch = at < line.size() ? line.at(at) : QChar();
    if (ch == QLatin1Char('<')) {
        fault.what = QStringLiteral("un \"<\" care nu este scris \"&lt;\"");
        return;
    }
    if (ch.unicode() < 0x20 && ch != QLatin1Char('\t')) {
        fault.what = QStringLiteral("un caracter de control (U+%1) pe care XML nu il primeste")
                         .arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        return;
    }
    fault.what = QStringLiteral("textul nu respecta regulile XML");
}

} // namespace

XmlFaultFinder::XmlFaultFinder(QByteArray bytes) : m_bytes(std::move(bytes)) {}

bool XmlFaultFinder::step(qsizetype slice)
{
    if (m_done)
        return true;
    if (!m_utf8Checked) {
        // The reader would take a byte that is no UTF-8 for a replacement character, or stop at a
        // place that is not where the byte stands.
        m_utf8Checked = true;
        m_fault = utf8Fault(m_bytes);
        if (m_fault)
            return m_done = true;
    }
    const qsizetype n = std::min(std::max<qsizetype>(1, slice), m_bytes.size() - m_fed);
    if (n > 0) {
        m_reader.addData(m_bytes.mid(m_fed, n));
        m_fed += n;
    }
    while (!m_reader.atEnd())
        m_reader.readNext();
    // The end of what has been given so far is no end of the document while bytes remain.
    if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_fed < m_bytes.size())
        return false;
    m_done = true;
    if (!m_reader.hasError())
        return true;
    XmlFault fault;
    fault.line = std::max<qint64>(1, m_reader.lineNumber());
    // The reader counts the characters of the line it has read, the wrong one last.
    fault.column = std::max<qint64>(1, m_reader.columnNumber());
    fault.reader = m_reader.errorString();
    const QString line = linesOf(m_bytes).value(int(fault.line - 1));
    describe(fault, m_reader, line);
    fault.excerpt = excerptOf(line, fault.column);
    m_fault = std::move(fault);
    return true;
}

std::optional<XmlFault> findXmlFault(const QByteArray &bytes)
{
    XmlFaultFinder finder(bytes);
    while (!finder.step(bytes.size()))
        ;
    return finder.fault();
}

} // namespace korvat::shell
