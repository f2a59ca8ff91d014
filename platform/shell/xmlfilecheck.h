// A written file read back as XML on a thread of its own, so that a long file keeps nobody waiting:
// the outcome comes back on the owner's thread once the reading is done.
#pragma once

#include "platform/shell/xmlcheck.h"

#include <QObject>
#include <QThread>
#include <QString>
#include <mutex>
#include <memory>
#include <optional>

namespace korvat::shell {

class XmlFileCheck : public QObject {
    Q_OBJECT
public:
    explicit XmlFileCheck(QObject *parent = nullptr);
    // Waits for a reading under way; its outcome is not told any more.
    ~XmlFileCheck() override;

    // Reads path back; a reading under way is finished and told first.
    void start(const QString &path);
    // Finishes the reading under way, if any, and tells its outcome now.
    void wait();

signals:
    // The file is no well-formed UTF-8 XML document.
    void faultFound(const QString &path, const korvat::shell::XmlFault &fault);
    // The file could not be read back: the system's reason.
    void unreadable(const QString &path, const QString &reason);

private:
    struct Outcome {
        QString path;
        QString unreadable;
        std::optional<XmlFault> fault;
    };
    void deliver();

    // A QThread rather than a thread Qt does not know: Qt on Windows watches a thread it has to adopt
    // (the file is a QFile) from a thread of its own, which under Wine once brought the program down.
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::optional<Outcome> m_outcome;   // the reading's outcome, not told yet
};

} // namespace korvat::shell
