// The network faults' world: the excise world with its company connection through a fault proxy,
// helpers that act while the GUI thread waits for the server, and the clerk's hand on the wait window.
#pragma once

#include "support/cancelwhenshown.h"
#include "excise/excise_world.h"
#include "support/faultproxy.h"
#include "support/sandbox.h"

#include "platform/forms/application.h"
#include "platform/forms/waitwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace reliability {

// The error box's text for a write whose reply never came: the reason, then the outcome.
inline QString shownError(const char *reason, const char *outcome)
{
    return korvat::forms::Application::errorText(QLatin1String(reason) + QLatin1String(outcome));
}

// The company connection of the world goes through a fault proxy in front of the test's server.
struct NetWorld : excise_test::World {
    korvat::test::FaultProxy proxy{db.server().host, db.server().port};
    NetWorld()
    {
        dmCon.conZub.setServer(proxy.host());
        dmCon.conZub.setPort(proxy.port());
    }
};

// Runs fn on a thread of its own after ms, while the GUI thread may be inside a wait; joined at the end.
class After {
public:
    After(int ms, std::function<void()> fn)
        : m_thread([ms, fn = std::move(fn)] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              fn();
          })
    {
    }
    ~After() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Runs fn on a thread of its own once the server runs, in the test's database, a statement that starts
// with start, a LIKE pattern (at most ten seconds), while the GUI thread waits for it.
class WhenRunning : public After {
public:
    WhenRunning(korvat::test::TestDatabase &db, const QString &start, std::function<void()> fn)
        : After(0, [&db, start, fn = std::move(fn)] {
              const QString running = QStringLiteral("select count(*) from pg_stat_activity where state = 'active' "
                                                     "and datname = current_database() and pid <> pg_backend_pid() "
                                                     "and query like %1").arg(korvat::test::sqlLiteral(start + QLatin1Char('%')));
              for (int i = 0; i < 500 && db.scalar(running) == QLatin1String("0"); ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              fn();
          })
    {
    }
};

// The program's write of an article as the server shows it running, whatever statement holds the UPDATE.
inline const QString updateOfArticle = QStringLiteral("%UPDATE \"articol\"");

using korvat::test::CancelWhenShown;

} // namespace reliability
