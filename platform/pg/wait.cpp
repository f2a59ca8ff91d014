/*
 * Keeps every wait setting of the process in one static Hooks: the cursor callbacks with their
 * nesting depth, the window factory and delay, and the innermost WaitLimit.
 */
#include "platform/pg/wait.h"

#include <algorithm>

namespace korvat::pg {
namespace {
struct Hooks {
    std::function<void()> begin;
    std::function<void()> end;
    int depth = 0;
    WaitWindowFactory window;
    int windowDelay = 1000;
    int limit = -1;     // the innermost WaitLimit's, or -1
};
Hooks &hooks()
{
    static Hooks h;
    return h;
}
} // namespace

void setWaitHooks(std::function<void()> begin, std::function<void()> end)
{
    hooks().begin = std::move(begin);
    hooks().end = std::move(end);
}

// Nested scopes (a detail opened inside a master's scroll handler) show the cursor once.
WaitScope::WaitScope()
{
    if (hooks().depth++ == 0 && hooks().begin)
        hooks().begin();
}

WaitScope::~WaitScope()
{
    if (--hooks().depth == 0 && hooks().end)
        hooks().end();
}

void setWaitWindowFactory(WaitWindowFactory factory) { hooks().window = std::move(factory); }

const WaitWindowFactory &waitWindowFactory() { return hooks().window; }

void setWaitWindowDelay(int milliseconds) { hooks().windowDelay = milliseconds; }

int waitWindowDelay() { return hooks().windowDelay; }

WaitLimit::WaitLimit(int milliseconds) : m_previous(hooks().limit)
{
    // A nested limit only shortens: inside 3000, a scope of 5000 keeps 3000 and one of 1000 gives
    // 1000. The destructor restores the saved value, so scopes must end in reverse order.
    if (milliseconds >= 0)
        hooks().limit = m_previous < 0 ? milliseconds : std::min(m_previous, milliseconds);
}

WaitLimit::~WaitLimit() { hooks().limit = m_previous; }

int WaitLimit::current() { return hooks().limit; }

} // namespace korvat::pg
