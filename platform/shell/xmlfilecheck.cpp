#include "platform/shell/xmlfilecheck.h"

#include "platform/shell/regularfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <exception>
#include <new>
#include <utility>

namespace korvat::shell {
namespace {
// A slice reads pieces of this size until about maxSliceMs have gone by: the window answers the clerk
// between slices, on a slow machine as on a fast one. A piece costs at most a constant times its
// bytes (XmlFaultFinder), so a slice overruns by no more than one piece.
constexpr qsizetype piece = 64 * 1024;
constexpr qint64 maxSliceMs = 10;
} // namespace

XmlFileCheck::XmlFileCheck(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(maxSliceMs); });
}

XmlFileCheck::~XmlFileCheck() = default;

void XmlFileCheck::start(const QString &path)
{
    wait();
    m_path = path;
    QFile file(path);
    QString why;
    if (openRegularFile(file, &why))
        m_finder = std::make_unique<XmlFaultFinder>(file.readAll());
    else
        m_unreadable = why;
    // Told from the event loop, also when the file cannot be opened, as the reading's outcome is.
    m_timer.start();
}

void XmlFileCheck::wait()
{
    if (m_timer.isActive())
        step(-1);
}

// Runs from the timer, where nothing may throw: Qt's event loop lets no exception through, and the
// program would end with the clerk's unsaved edits. A reading that fails (out of memory) is told.
void XmlFileCheck::step(qint64 ms) noexcept
{
    try {
        if (m_finder) {
            QElapsedTimer clock;
            clock.start();
            bool done = false;
            while (!(done = m_finder->step(piece)) && (ms < 0 || clock.elapsed() < ms))
                ;
            if (!done)
                return;
        }
    } catch (const std::bad_alloc &) {
        m_finder.reset();
        m_unreadable = QStringLiteral("memoria nu ajunge pentru citirea lui.");
    } catch (const std::exception &e) {
        m_finder.reset();
        m_unreadable = QString::fromUtf8(e.what());
    }
    m_timer.stop();
    const QString path = std::exchange(m_path, QString());
    const QString unreadable = std::exchange(m_unreadable, QString());
    const std::unique_ptr<XmlFaultFinder> finder = std::move(m_finder);
    // The receivers are the program's guarded handlers, which throw nothing.
    if (!unreadable.isEmpty())
        emit this->unreadable(path, unreadable);
    else if (finder && finder->fault())
        emit faultFound(path, *finder->fault());
}

} // namespace korvat::shell
