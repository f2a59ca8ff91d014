#include "platform/shell/xmlcheck.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace korvat::shell {
namespace {

// Characters of a line around a place: up to `before` UTF-16 units ahead of it and `after` from it
// on, never past the line's ends, so that a line of megabytes costs no more than its excerpt.
struct LineWindow {
    QString text;
    qsizetype at = 0;        // the place's index in text
    qint64 firstColumn = 1;  // the column of text's first character
    bool cutBefore = false;  // the line goes on before text
    bool cutAfter = false;   // and after it
};

bool endsLine(char b)
{
    return b == '\r' || b == '\n';
}

LineWindow lineAround(const QByteArray &bytes, const XmlPlace &place, int before, int after)
{
    const qsizetype n = bytes.size();
    const qsizetype lineFloor = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype from = std::min(place.offset, n);
    // A byte that is no part of a whole character counts as one, as it shows as one replacement.
    for (int units = 0; units < before && from > lineFloor && !endsLine(bytes.at(from - 1));) {
        --from;
        int length = 1;
        for (int back = 1; back <= 3 && from - back >= lineFloor && (uchar(bytes.at(from)) & 0xC0) == 0x80; ++back) {
            const Utf8Char c = utf8CharAt(bytes, from - back);
            if (c.units > 0 && c.length == back + 1) {
                from -= back;
                length = c.units;
                break;
            }
        }
        units += length;
    }
    qsizetype to = std::min(place.offset, n);
    for (int units = 0; units < after && to < n && !endsLine(bytes.at(to));) {
        const Utf8Char c = utf8CharAt(bytes, to);
        to = std::min(n, to + (c.units > 0 ? c.length : 1));
        units += std::max(1, c.units);
    }
    LineWindow window;
    window.text = QString::fromUtf8(bytes.mid(from, to - from));
    window.at = QString::fromUtf8(bytes.mid(from, std::min(place.offset, n) - from)).size();
    window.firstColumn = place.column - window.at;
    window.cutBefore = from > lineFloor && !endsLine(bytes.at(from - 1));
    window.cutAfter = to < n && !endsLine(bytes.at(to));
    return window;
}

// Up to 30 characters either side of the place, cut ends marked.
QString excerptAt(const QByteArray &bytes, const XmlPlace &place)
{
    constexpr int reach = 30;
    const LineWindow window = lineAround(bytes, place, reach, reach + 1);
    return (window.cutBefore ? QStringLiteral("...") : QString()) + window.text
           + (window.cutAfter ? QStringLiteral("...") : QString());
}

// What is wrong at the reader's place, in the clerk's words: the markup characters a text must
// escape, a control character, a document cut short; else the rule broken is told by the reader.
// A reference is looked for no further back than a name of a declaration's length.
void describe(XmlFault &fault, const QXmlStreamReader &reader, const QByteArray &bytes, const XmlPlace &place)
{
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        fault.what = QStringLiteral("documentul se termina inainte de a fi complet");
        return;
    }
    const LineWindow window = lineAround(bytes, place, 256, 1);
    const QString &line = window.text;
    const qsizetype at = std::clamp<qsizetype>(window.at, 0, std::max<qsizetype>(0, line.size() - 1));
    const qsizetype amp = line.lastIndexOf(QLatin1Char('&'), at);
    if (amp >= 0 && !line.mid(amp, at - amp).contains(QLatin1Char(';'))) {
        fault.column = window.firstColumn + amp;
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

XmlFaultFinder::XmlFaultFinder(QByteArray bytes) : m_gate(std::move(bytes)) {}

bool XmlFaultFinder::step(qsizetype slice)
{
    if (m_done)
        return true;
    m_gate.scan(m_gate.scanned() + std::max<qsizetype>(1, slice));
    // The reader is given only what the gate let through: it never sees a DOCTYPE, a tag past the
    // limits, or a section that is not whole; a fault of its own before the gate's comes first.
    if (const qsizetype passable = m_gate.passable(); passable > m_fed) {
        m_reader.addData(m_gate.bytes().mid(m_fed, passable - m_fed));
        m_fed = passable;
    }
    while (!m_reader.atEnd())
        m_reader.readNext();
    const bool readerWaits = !m_reader.hasError() || m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    if (readerWaits && m_gate.fault()) {
        const XmlGate::Fault &gate = *m_gate.fault();
        m_fault = XmlFault{gate.place.line, gate.place.column, gate.what, gate.reader, excerptAt(m_gate.bytes(), gate.place)};
    } else if (!readerWaits || (m_fed == m_gate.bytes().size() && m_gate.complete() && m_reader.hasError())) {
        m_fault = readerFault();
    } else if (!m_gate.complete() || m_fed < m_gate.bytes().size()) {
        // The end of what has been given so far is no end of the document while bytes remain; a
        // reader at the end of the root element reads on when given more.
        return false;
    }
    return m_done = true;
}

XmlFault XmlFaultFinder::readerFault() const
{
    XmlFault fault;
    fault.line = std::max<qint64>(1, m_reader.lineNumber());
    // The reader counts the characters of the line it has read, the wrong one last.
    fault.column = std::max<qint64>(1, m_reader.columnNumber());
    fault.reader = m_reader.errorString();
    const XmlPlace place = m_gate.placeOf(fault.line, fault.column);
    describe(fault, m_reader, m_gate.bytes(), place);
    fault.excerpt = excerptAt(m_gate.bytes(), m_gate.placeOf(fault.line, fault.column));
    return fault;
}

std::optional<XmlFault> findXmlFault(const QByteArray &bytes)
{
    XmlFaultFinder finder(bytes);
    while (!finder.step(bytes.size()))
        ;
    return finder.fault();
}

} // namespace korvat::shell
