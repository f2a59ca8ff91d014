// One wait for the server on a connection's socket: a plain wait with the wait cursor at first, then,
// past the application's moment, the wait window with the application's events flowing and a Cancel.
// Used by the connect and by the statement exchange; nothing outside platform/pg sees it.
#pragma once

#include <QElapsedTimer>
#include <memory>

namespace korvat::pg {

class WaitWindow;

class ServerWait {
public:
    enum class Outcome { Ready, Cancelled, TimedOut };

    // what: the line the wait window shows (Latin-1 text that outlives the wait).
    explicit ServerWait(const char *what);
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

    // Until the socket can be read (or written), the clerk cancels, or limitMs after the wait began
    // (a negative limit: none). A WaitLimit in force shortens the limit and keeps the window away.
    Outcome until(int socket, bool read, bool write, qint64 limitMs = -1);
    // Until the clerk cancels, done() says true (asked between short looks), or limitMs has passed:
    // for work that has no socket to look at, such as a name lookup on a thread of its own.
    template <typename Done>
    Outcome until(Done done, qint64 limitMs)
    {
        for (;;) {
            if (done())
                return Outcome::Ready;
            const Outcome outcome = pause(limitMs);
            if (outcome != Outcome::Ready)
                return outcome;
        }
    }

private:
    // One short pause of a wait without a socket; Ready unless the clerk cancelled or time ran out.
    Outcome pause(qint64 limitMs);
    qint64 effectiveLimit(qint64 limitMs) const;
    void showWindowWhenDue();

    const char *m_what;
    int m_limit;
    QElapsedTimer m_clock;
    std::unique_ptr<WaitWindow> m_window;
};

} // namespace korvat::pg
