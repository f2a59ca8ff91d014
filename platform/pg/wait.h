// While an operation waits for the server the application shows the wait cursor, and once the wait
// has lasted past a moment a small modal window with a Cancel button. The layer knows no widget: the
// application installs the hooks, and every server round trip holds a WaitScope.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace korvat::pg {

void setWaitHooks(std::function<void()> begin, std::function<void()> end);

class WaitScope {
public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

// The window shown during a long wait. While it is up the layer keeps the application's events
// flowing and asks cancelled() between looks at the socket; destroying it takes it away.
class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    virtual bool cancelled() const = 0;
};

// Makes the window for one wait; what says in one line what is awaited. Without a factory a wait
// lasts until the server answers or the connection fails.
using WaitWindowFactory = std::function<std::unique_ptr<WaitWindow>(const QString &what)>;
void setWaitWindowFactory(WaitWindowFactory factory);
const WaitWindowFactory &waitWindowFactory();

// How long a wait lasts before the window shows, in milliseconds (1000 unless set).
void setWaitWindowDelay(int milliseconds);
int waitWindowDelay();

// Within its scope no wait for the server lasts longer than the limit, and none shows the window: a
// wait that reaches it fails as a cancelled one. A negative limit changes nothing. Scopes nest.
class WaitLimit {
public:
    explicit WaitLimit(int milliseconds);
    ~WaitLimit();
    WaitLimit(const WaitLimit &) = delete;
    WaitLimit &operator=(const WaitLimit &) = delete;
    // The limit in force, or -1.
    static int current();

private:
    int m_previous;
};

} // namespace korvat::pg
