#include "platform/forms/guard.h"

#include "platform/forms/application.h"
#include "platform/pg/connection.h"
#include "platform/error/error.h"

#include <QDebug>
#include <exception>

namespace korvat::forms {

void reportError(const QString &message) noexcept
{
    try {
        if (const Application *app = Application::instance())
            app->showError(message);
        else
            qCritical().noquote() << Application::errorText(message);
    } catch (...) {
        // The report itself failed (out of memory, say); there is nobody left to tell.
    }
}

void guarded(const std::function<void()> &fn) noexcept
{
    try {
        // A handler is one clerk action: its statements share one connection.
        pg::ActionScope action;
        fn();
    } catch (...) {
        reportError(clerkText(std::current_exception()));
    }
}

} // namespace korvat::forms
