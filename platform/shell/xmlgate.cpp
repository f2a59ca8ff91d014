/*
 * Walks an XML document's bytes once, ahead of the reader. It checks that they are UTF-8 and
 * follows just enough markup to refuse what would make reading grow faster than the file: a
 * DOCTYPE or other markup declaration, an over-long comment, instruction or CDATA section, too
 * deep nesting, too many attributes, or too many namespace declarations in scope. scan() moves the
 * place (line, column in UTF-16 units, byte offset) up to an offset and stops at the first fault.
 * passable() then tells how much a reader may be given, and placeOf() maps a reader's line and
 * column back to a place using checkpoints.
 */
#include "platform/shell/xmlgate.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <tuple>

namespace korvat::shell {
namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");
// A place kept every this many bytes: finding a line and column again reads no more than this.
constexpr qsizetype checkpointEvery = 64 * 1024;

bool isSpace(unsigned char b)
{
    return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// The place after the character at place, of the given byte and units.
void advance(XmlPlace &place, unsigned char b, const Utf8Char &c)
{
    if (b == '\r' || (b == '\n' && !place.afterCr)) {
        ++place.line;
        place.column = 1;
    } else if (b != '\n') {
        // Columns count UTF-16 units, so a four-byte character adds 2.
        place.column += c.units;
    }
    place.afterCr = b == '\r';
    place.offset += c.length;
}

} // namespace

// Gives the character at i as its byte length and its UTF-16 units, with units 0 for bytes that
// are no UTF-8; i must be within bytes.
Utf8Char utf8CharAt(const QByteArray &bytes, qsizetype i)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const unsigned char lead = p[i];
    if (lead < 0x80)
        return {1, 1};
    int length = 0;
    char32_t code = 0, least = 0;
    // least is the smallest code point that needs this length, so an overlong form such as C0 80
    // (code 0) is refused below.
    if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07, least = 0x10000;
    else
        return {1, 0};
    // A sequence that breaks off counts the bytes read plus the breaking byte, or only those read
    // at the data's end: E2 41 gives length 2, a lone E2 at the end gives length 1.
    for (int k = 1; k < length; ++k) {
        if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
            return {k + (i + k < n ? 1 : 0), 0};
        code = (code << 6) | (p[i + k] & 0x3F);
    }
    // Surrogate halves and values above U+10FFFF are no characters, whatever their encoding.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {length, 0};
    // A four-byte character is a surrogate pair in UTF-16.
    return {length, length == 4 ? 2 : 1};
}

XmlGate::XmlGate(QByteArray bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.startsWith(byteOrderMark))
        m_at.offset = byteOrderMark.size();
    // The first checkpoint is the start, which placeOf() relies on to always find one at or before
    // any place.
    m_checkpoints.push_back(m_at);
}

void XmlGate::scan(qsizetype end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(m_bytes.constData());
    end = std::min(end, m_bytes.size());
    // The loop stops at the first fault, so later bytes are never scanned.
    while (!m_fault && m_at.offset < end) {
        const qsizetype i = m_at.offset;
        const Utf8Char c = utf8CharAt(m_bytes, i);
        if (c.units == 0) {
            QStringList hex;
            for (const char b : m_bytes.mid(i, c.length))
                hex << QStringLiteral("0x%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
            fail(m_at, QStringLiteral("octeti care nu sunt text UTF-8"), QStringLiteral("UTF-8: ") + hex.join(QLatin1Char(' ')));
            return;
        }
        // Checkpoints are pushed in ascending order of offset and of line and column, which the
        // binary search in placeOf() needs.
        if (i - m_checkpoints.back().offset >= checkpointEvery)
            m_checkpoints.push_back(m_at);
        // take() runs while m_at is still the byte's own place, so a fault placed at m_at points
        // at that byte; advance comes after it.
        take(p[i], i);
        if (m_fault)
            return;
        advance(m_at, p[i], c);
    }
}

qsizetype XmlGate::passable() const
{
    if (m_fault)
        return m_fault->place.offset;
    // Until the end, a reader at "<" or "<!" is held back to the markup's start, so it never sees
    // a DOCTYPE the next bytes would reveal, nor a section that is not yet whole.
    if (m_at.offset >= m_bytes.size())
        return m_bytes.size();
    // "<!" or "<!-" may yet open a section.
    if (m_state == State::Section || m_state == State::Lt || m_state == State::Bang)
        return m_markup.offset;
    return m_at.offset;
}

// Only what a well-formed file holds needs to be followed exactly: in a file that is not, the reader
// stops at or before the place where this pass loses its way.
void XmlGate::take(unsigned char b, qsizetype i)
{
    switch (m_state) {
    case State::Text:
        if (b == '<') {
            // The "<" is kept as the place that faults about this markup, and passable(), point
            // back to.
            m_markup = m_at;
            m_state = State::Lt;
        }
        break;
    case State::Lt:
        if (b == '/')
            m_state = State::EndTag;
        else if (b == '!')
            m_state = State::Bang;
        else if (b == '?')
            openSection(i + 1, "?>");
        else if (isSpace(b) || b == '<' || b == '>')
            m_state = State::Text;
        else
            openElement();
        break;
    case State::Bang:
        // At the byte after "!", the look ahead finds the body's start: for "<!--" it is 2 bytes
        // on, and for "<![CDATA[" 7.
        if (startsAt(i, "--"))
            openSection(i + 2, "-->");
        else if (startsAt(i, "[CDATA["))
            openSection(i + 7, "]]>");
        else if (startsAt(i, "DOCTYPE"))
            fail(m_markup, QStringLiteral("o definitie de tip de document (DOCTYPE), pe care o declaratie nu o are"),
                 QStringLiteral("A DOCTYPE is not read."));
        else // <!ENTITY, <!ELEMENT...: where the reader stops in them depends on its slices
            fail(m_markup, QStringLiteral("un \"<!\" care nu incepe un comentariu sau o sectiune CDATA"),
                 QStringLiteral("A markup declaration is not read."));
        break;
    case State::TagName:
    case State::TagSpace:
        if (b == '>')
            m_state = State::Text;
        else if (b == '/')
            m_state = State::TagSlash;
        else if (isSpace(b))
            m_state = State::TagSpace;
        else if (m_state == State::TagSpace)
            openAttribute(i);
        break;
    case State::AttrName:
        if (b == '=')
            m_state = State::AttrEq;
        else if (b == '>')
            m_state = State::Text;
        break;
    case State::AttrEq:
        // The opening quote is kept, so the other kind of quote, or a '>', inside the value ends
        // nothing.
        if (b == '"' || b == '\'') {
            m_quote = b;
            m_state = State::AttrValue;
        } else if (!isSpace(b)) {
            m_state = State::TagSpace;
        }
        break;
    case State::AttrValue:
        if (b == m_quote)
            m_state = State::TagSpace;
        break;
    case State::TagSlash:
        // "/>" closes the element just opened, as an end tag would.
        if (b == '>') {
            closeElement();
            m_state = State::Text;
        } else {
            m_state = State::TagSpace;
        }
        break;
    case State::EndTag:
        if (b == '>') {
            closeElement();
            m_state = State::Text;
        }
        break;
    case State::Section: {
        const qsizetype endLength = qsizetype(std::strlen(m_sectionEnd));
        // The end text must lie wholly inside the body: "<!-->" closes no comment, as its "--"
        // starts before the body at offset 4. A section's length is counted from its "<".
        if (b == '>' && i + 1 - endLength >= m_sectionBody && startsAt(i + 1 - endLength, m_sectionEnd))
            m_state = State::Text;
        else if (i + 1 - m_markup.offset > maxSectionBytes)
            fail(m_markup,
                 QStringLiteral("un comentariu, o instructiune sau o sectiune CDATA mai lunga de %1 de octeti").arg(maxSectionBytes),
                 QStringLiteral("A comment, instruction or CDATA section longer than %1 bytes.").arg(maxSectionBytes));
        break;
    }
    }
}

void XmlGate::openElement()
{
    // The depth is checked before pushing, so at most maxDepth levels are ever held. Each level
    // counts the namespace declarations its element made.
    if (m_open.size() >= size_t(maxDepth)) {
        fail(m_markup, QStringLiteral("elemente cuprinse unul in altul pe mai mult de %1 de niveluri").arg(maxDepth),
             QStringLiteral("Elements nested deeper than %1 levels.").arg(maxDepth));
        return;
    }
    m_open.push_back(0);
    m_attributes = 0;
    m_state = State::TagName;
}

void XmlGate::openAttribute(qsizetype i)
{
    m_state = State::AttrName;
    // Attributes are counted per element, as openElement() resets the count. The fault points at
    // the attribute's first byte.
    if (++m_attributes > maxAttributes) {
        fail(m_at, QStringLiteral("un element cu mai mult de %1 de atribute").arg(maxAttributes),
             QStringLiteral("An element with more than %1 attributes.").arg(maxAttributes));
        return;
    }
    // Only "xmlns" followed by ':', '=' or a blank counts, so an attribute named "xmlnsx" does
    // not.
    const char next = i + 5 < m_bytes.size() ? m_bytes.at(i + 5) : '\0';
    if (!startsAt(i, "xmlns") || !(next == ':' || next == '=' || isSpace(uchar(next))))
        return;
    if (m_namespaces >= maxNamespaces) {
        fail(m_at, QStringLiteral("mai mult de %1 de spatii de nume (xmlns) declarate in acelasi loc").arg(maxNamespaces),
             QStringLiteral("More than %1 namespace declarations in scope.").arg(maxNamespaces));
        return;
    }
    ++m_namespaces;
    ++m_open.back();
}

void XmlGate::closeElement()
{
    // An end tag with nothing open changes nothing; the reader reports it.
    if (m_open.empty())
        return;
    // Declarations made by the closed element leave scope with it.
    m_namespaces -= m_open.back();
    m_open.pop_back();
}

void XmlGate::openSection(qsizetype body, const char *end)
{
    m_sectionBody = body;
    m_sectionEnd = end;
    m_state = State::Section;
}

void XmlGate::fail(const XmlPlace &place, const QString &what, const QString &reader)
{
    m_fault = Fault{place, what, reader};
}

bool XmlGate::startsAt(qsizetype i, const char *text) const
{
    const qsizetype length = qsizetype(std::strlen(text));
    // i can be negative when a section's end is looked for too near its start.
    return i >= 0 && i + length <= m_bytes.size() && std::memcmp(m_bytes.constData() + i, text, size_t(length)) == 0;
}

// Searches from the second checkpoint for the first one past (line, column) and steps back to the
// last one at or before it. It then walks at most checkpointEvery bytes, never past the scanned
// offset.
XmlPlace XmlGate::placeOf(qint64 line, qint64 column) const
{
    const auto before = [](const XmlPlace &place, qint64 line, qint64 column) {
        return std::tie(place.line, place.column) < std::tie(line, column);
    };
    // The last checkpoint before the place, then no more than the bytes up to the next one.
    const auto next = std::partition_point(m_checkpoints.begin() + 1, m_checkpoints.end(), [&](const XmlPlace &c) {
        return before(c, line, column + 1);
    });
    XmlPlace place = *std::prev(next);
    const auto *p = reinterpret_cast<const unsigned char *>(m_bytes.constData());
    while (place.offset < m_at.offset && before(place, line, column)) {
        const unsigned char b = p[place.offset];
        // A line break on the wanted line stops the walk, so a column past the line's end gives
        // the line's end and not the next line.
        if (place.line == line && (b == '\r' || (b == '\n' && !place.afterCr)))
            break;
        advance(place, b, utf8CharAt(m_bytes, place.offset));
    }
    return place;
}

} // namespace korvat::shell
