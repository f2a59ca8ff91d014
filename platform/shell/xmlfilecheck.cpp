#include "platform/shell/xmlfilecheck.h"

#include <QFile>

namespace korvat::shell {

XmlFileCheck::XmlFileCheck(QObject *parent) : QObject(parent) {}

XmlFileCheck::~XmlFileCheck()
{
    if (m_thread)
        m_thread->wait();
}

void XmlFileCheck::start(const QString &path)
{
    wait();
    m_thread.reset(QThread::create([this, path] {
        Outcome outcome{path, {}, std::nullopt};
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            outcome.fault = findXmlFault(file.readAll());
        else
            outcome.unreadable = file.errorString();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_outcome = std::move(outcome);
        }
        // The object outlives the thread (its destructor waits for it); a call still queued when it
        // goes is dropped with it.
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void XmlFileCheck::wait()
{
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    deliver();
}

void XmlFileCheck::deliver()
{
    std::optional<Outcome> outcome;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        outcome = std::exchange(m_outcome, std::nullopt);
    }
    if (!outcome)
        return;
    if (!outcome->unreadable.isEmpty())
        emit unreadable(outcome->path, outcome->unreadable);
    else if (outcome->fault)
        emit faultFound(outcome->path, *outcome->fault);
}

} // namespace korvat::shell
