#include "platform/shell/xmlfilecheck.h"

#include <QFile>
#include <utility>

namespace korvat::shell {
namespace {
// About 20 ms of reading on an ordinary machine: the window answers the clerk between slices.
constexpr qsizetype slice = 512 * 1024;
} // namespace

XmlFileCheck::XmlFileCheck(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(slice); });
}

XmlFileCheck::~XmlFileCheck() = default;

void XmlFileCheck::start(const QString &path)
{
    wait();
    m_path = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_finder = std::make_unique<XmlFaultFinder>(file.readAll());
    else
        m_unreadable = file.errorString();
    // Told from the event loop, also when the file cannot be opened, as the reading's outcome is.
    m_timer.start();
}

void XmlFileCheck::wait()
{
    if (m_timer.isActive())
        step(-1);
}

void XmlFileCheck::step(qsizetype size)
{
    if (m_finder) {
        if (size < 0) {
            while (!m_finder->step(slice))
                ;
        } else if (!m_finder->step(size)) {
            return;
        }
    }
    m_timer.stop();
    const QString path = std::exchange(m_path, QString());
    const QString unreadable = std::exchange(m_unreadable, QString());
    const std::unique_ptr<XmlFaultFinder> finder = std::move(m_finder);
    if (!unreadable.isEmpty())
        emit this->unreadable(path, unreadable);
    else if (finder && finder->fault())
        emit faultFound(path, *finder->fault());
}

} // namespace korvat::shell
