/*
 * Waits for the server in two ways, on a socket through poll or on a done() check through short
 * pauses, both timed from construction. The WaitLimit in force when the wait is made caps every
 * limit and, through factoryFor, keeps the wait window from ever opening. Once the window is up,
 * each round polls briefly, lets the application's events run and returns Cancelled when the
 * window says so.
 */
#include "platform/pg/serverwait.h"

#include "platform/pg/wait.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

namespace korvat::pg {
namespace {

const WaitWindowFactory &factoryFor(int limit)
{
    static const WaitWindowFactory none;
    // A negative limit means no WaitLimit is in force; with any limit the empty factory comes
    // back, so no window opens.
    return limit < 0 ? waitWindowFactory() : none;
}

// True when the socket is ready or failed (libpq then finds out which); false on a time-out.
bool pollSocket(int socket, bool read, bool write, int timeoutMs)
{
#ifdef Q_OS_WIN
    WSAPOLLFD fd{};
    fd.fd = SOCKET(socket);
    fd.events = short((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
    return WSAPoll(&fd, 1, timeoutMs) != 0;
#else
    pollfd fd{};
    fd.fd = socket;
    fd.events = short((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    const int ready = ::poll(&fd, 1, timeoutMs);
    // EINTR counts as not ready, so the caller loops and polls again; any other error reports
    // ready.
    return ready > 0 || (ready < 0 && errno != EINTR);
#endif
}

} // namespace

ServerWait::ServerWait(const char *what) : m_what(what), m_limit(WaitLimit::current())
{
    m_clock.start();
}

ServerWait::~ServerWait() = default;

qint64 ServerWait::effectiveLimit(qint64 limitMs) const
{
    if (m_limit >= 0)
        return limitMs < 0 ? m_limit : std::min<qint64>(limitMs, m_limit);
    return limitMs;
}

void ServerWait::showWindowWhenDue()
{
    const WaitWindowFactory &factory = factoryFor(m_limit);
    if (!m_window && factory && m_clock.elapsed() >= waitWindowDelay())
        m_window = factory(QString::fromLatin1(m_what));
}

ServerWait::Outcome ServerWait::until(int socket, bool read, bool write, qint64 limitMs)
{
    const bool withWindow = bool(factoryFor(m_limit));
    limitMs = effectiveLimit(limitMs);
    for (;;) {
        showWindowWhenDue();
        const qint64 elapsed = m_clock.elapsed();
        qint64 timeout = -1;
        if (m_window)
            timeout = 25;
        else if (withWindow)
            timeout = waitWindowDelay() - elapsed;
        if (limitMs >= 0) {
            if (elapsed >= limitMs)
                return Outcome::TimedOut;
            // Example: delay 1000, elapsed 300, limit 500 and no window yet: the poll lasts
            // min(700, 200) = 200 ms.
            timeout = timeout < 0 ? limitMs - elapsed : std::min(timeout, limitMs - elapsed);
        }
        if (pollSocket(socket, read, write, int(std::max<qint64>(timeout, -1))))
            return Outcome::Ready;
        if (m_window) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (m_window->cancelled())
                return Outcome::Cancelled;
        }
    }
}

ServerWait::Outcome ServerWait::pause(qint64 limitMs)
{
    limitMs = effectiveLimit(limitMs);
    showWindowWhenDue();
    if (limitMs >= 0 && m_clock.elapsed() >= limitMs)
        return Outcome::TimedOut;
    if (m_window) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_window->cancelled())
            return Outcome::Cancelled;
    }
    QThread::msleep(m_window ? 5 : 2);
    return Outcome::Ready;
}

} // namespace korvat::pg
