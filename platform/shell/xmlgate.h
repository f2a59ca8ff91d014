// A pass over a file's bytes ahead of Qt's XML reader, one byte at a time and in slices of any size,
// that stops at what a declaration never holds and would make the reader's work or memory grow faster
// than the file: a DOCTYPE (its entities can expand a short file a thousandfold), a tag with very many
// attributes (the reader compares each with each), very deep nesting or very many namespaces in scope
// (the reader keeps and searches them all), a long comment, instruction or CDATA section (the reader
// reads one again from its start at every slice that ends inside it). It also finds the bytes that are
// no UTF-8, and keeps enough places to find a line and column again without reading the file twice.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace korvat::shell {

// A place in the bytes: the offset of a character and its line and column, counted as an editor
// counts them (CR LF, CR and LF each end a line; a column is a UTF-16 unit, from 1; a leading
// byte-order mark is no character).
struct XmlPlace {
    qsizetype offset = 0;
    qint64 line = 1;
    qint64 column = 1;
    bool afterCr = false; // the previous byte was a CR, so an LF here ends no further line
};

class XmlGate {
public:
    static constexpr int maxDepth = 256;
    static constexpr int maxAttributes = 256;
    static constexpr int maxNamespaces = 64;          // declared on the open elements together
    static constexpr qsizetype maxSectionBytes = 65536; // a comment, instruction or CDATA section

    struct Fault {
        XmlPlace place;
        QString what;   // short Romanian without diacritics
        QString reader; // the same for whoever mends the data
    };

    explicit XmlGate(QByteArray bytes);

    // Passes over the bytes before end (a character that starts before it is read whole); stops at
    // the first fault.
    void scan(qsizetype end);
    qsizetype scanned() const { return m_at.offset; }
    bool complete() const { return m_fault || m_at.offset >= m_bytes.size(); }
    // The bytes before this offset may go to the reader: they hold no section still open, and end at
    // the fault.
    qsizetype passable() const;
    const std::optional<Fault> &fault() const { return m_fault; }

    // The place of a line and column among the bytes passed over; the end of its line when the
    // column lies past it, the end of the bytes passed over when the line does.
    XmlPlace placeOf(qint64 line, qint64 column) const;
    // The bytes of the file, the byte-order mark included.
    const QByteArray &bytes() const { return m_bytes; }

private:
    enum class State { Text, Lt, Bang, TagName, TagSpace, AttrName, AttrEq, AttrValue, TagSlash, EndTag, Section };

    void take(unsigned char b, qsizetype i);
    void openElement();
    void openAttribute(qsizetype i);
    void closeElement();
    void openSection(qsizetype body, const char *end);
    void fail(const XmlPlace &place, const QString &what, const QString &reader);
    bool startsAt(qsizetype i, const char *text) const;

    QByteArray m_bytes;
    XmlPlace m_at;
    State m_state = State::Text;
    XmlPlace m_markup;             // the '<' of the tag or section being read
    unsigned char m_quote = 0;     // of the attribute value being read
    int m_attributes = 0;          // of the start tag being read
    std::vector<int> m_open;       // the namespaces each open element declares
    int m_namespaces = 0;          // in scope
    qsizetype m_sectionBody = 0;   // where the section's end may begin
    const char *m_sectionEnd = ""; // "-->", "?>" or "]]>"
    std::vector<XmlPlace> m_checkpoints;
    std::optional<Fault> m_fault;
};

// The length in bytes of the UTF-8 character at i and its UTF-16 units; no units when the bytes are
// no character, with the length of the bytes to show (a cut sequence shows the byte that cut it).
struct Utf8Char {
    int length = 1;
    int units = 0;
};
Utf8Char utf8CharAt(const QByteArray &bytes, qsizetype i);

} // namespace korvat::shell
