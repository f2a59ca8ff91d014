// A file's bytes read as an XML document, to tell the clerk where a written file is not well-formed
// XML or not valid UTF-8 before it goes anywhere: the place, what is wrong there in the clerk's
// words, and the reader's own words for whoever mends the data. The reading's work and memory grow
// with the file and no faster, whatever the bytes: what a declaration never holds and would make them
// grow faster (XmlGate) is told as a fault where it begins.
#pragma once

#include "platform/shell/xmlgate.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <optional>

namespace korvat::shell {

struct XmlFault {
    qint64 line = 0;        // from 1
    qint64 column = 0;      // from 1, in characters of the line (a byte-order mark is no character)
    QString what;           // short Romanian without diacritics
    QString reader;         // the XML reader's message, or the bytes that are no UTF-8
    QString excerpt;        // the line's text around the place
};

// The first fault of bytes as a UTF-8 XML document, in the order of the file; nothing when they are one.
std::optional<XmlFault> findXmlFault(const QByteArray &bytes);

// The same reading done a slice at a time, so that a long document can be read between the events
// of a window; wherever the slices end, the outcome is the one of the whole.
class XmlFaultFinder {
public:
    explicit XmlFaultFinder(QByteArray bytes);
    // Reads about slice more bytes; true once the outcome is known. A slice's work is at most a
    // constant times its bytes, plus a section the gate held back (XmlGate::maxSectionBytes).
    bool step(qsizetype slice);
    // The first fault, once step() has said the outcome is known.
    const std::optional<XmlFault> &fault() const { return m_fault; }

private:
    XmlFault readerFault() const;

    XmlGate m_gate;
    QXmlStreamReader m_reader;
    qsizetype m_fed = 0;
    bool m_done = false;
    std::optional<XmlFault> m_fault;
};

} // namespace korvat::shell
