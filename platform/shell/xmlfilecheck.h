// A written file read back as XML a slice at a time between the owner's events, so that a long file
// keeps nobody waiting: a slice lasts about 10 ms whatever the file holds, and the outcome is told on
// the owner's thread once the reading is done, a failure of the reading itself (out of memory, a file
// that is no longer a regular file) as an unreadable file. No thread of its own: a program that ends
// while such a thread has run can hang at its exit under Wine.
#pragma once

#include "platform/shell/xmlcheck.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace korvat::shell {

class XmlFileCheck : public QObject {
    Q_OBJECT
public:
    explicit XmlFileCheck(QObject *parent = nullptr);
    ~XmlFileCheck() override;

    // Reads path back; a reading under way is finished and told first.
    void start(const QString &path);
    // Finishes the reading under way, if any, and tells its outcome now.
    void wait();
    // A reading is under way (its outcome not yet told).
    bool isReading() const { return m_timer.isActive(); }

signals:
    // The file is no well-formed UTF-8 XML document.
    void faultFound(const QString &path, const korvat::shell::XmlFault &fault);
    // The file could not be read back: the system's reason.
    void unreadable(const QString &path, const QString &reason);

private:
    // Reads for about ms (all that remains when negative); tells the outcome once it is known.
    void step(qint64 ms) noexcept;

    QTimer m_timer;
    QString m_path;
    QString m_unreadable;                     // the file could not be opened: why
    std::unique_ptr<XmlFaultFinder> m_finder; // the reading under way
};

} // namespace korvat::shell
