// A file's bytes read as an XML document, to tell the clerk where a written file is not well-formed
// XML or not valid UTF-8 before it goes anywhere: the place, what is wrong there in the clerk's
// words, and the reader's own words for whoever mends the data.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvat::shell {

struct XmlFault {
    qint64 line = 0;        // from 1
    qint64 column = 0;      // from 1, in characters of the line (a byte-order mark is no character)
    QString what;           // short Romanian without diacritics
    QString reader;         // the XML reader's message, or the bytes that are no UTF-8
    QString excerpt;        // the line's text around the place
};

// The first fault of bytes as a UTF-8 XML document; nothing when they are one.
std::optional<XmlFault> findXmlFault(const QByteArray &bytes);

} // namespace korvat::shell
