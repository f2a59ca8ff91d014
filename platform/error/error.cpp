/*
 * Builds the program's errors and turns whatever was thrown into the text an error box shows.
 * Refusals take their message from the refusal table and keep a shared copy of the server's
 * report.
 */
#include "platform/error/error.h"

#include "platform/error/refusal.h"

namespace korvat {

// m_what is copied from m_message, not from the moved-from message; this works because m_message
// is declared before m_what.
Error::Error(QString message, QString sqlState, QString component)
    : m_message(std::move(message)), m_sqlState(std::move(sqlState)), m_component(std::move(component)),
      m_what(m_message.toUtf8())
{
}

Error Error::about(const QString &component, const QString &text)
{
    return Error(component + QStringLiteral(": ") + text, {}, component);
}

Error Error::refusal(const ServerReport &report, QString sqlState, QString component)
{
    Error error(refusalText(report), std::move(sqlState), std::move(component));
    error.m_report = std::make_shared<const ServerReport>(report);
    return error;
}

QString clerkText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    if (const auto *mistake = dynamic_cast<const ProgrammingError *>(&error))
        return mistake->message();
    return QString::fromUtf8(error.what());
}

QString clerkText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return clerkText(e);
    } catch (...) {
        // Anything not derived from std::exception gets this fixed text.
        return QStringLiteral("Unexpected error");
    }
}

} // namespace korvat
