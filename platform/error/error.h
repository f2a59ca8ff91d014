// The program's one family of failures. Error is what the clerk is told: a short message, the name of
// the component it is about and, where a server gave one, the SQLSTATE. ProgrammingError is a mistake
// in the program itself (a parameter its SQL does not have, a malformed field declaration): never the
// clerk's doing, and kept apart so that no handler of clerk errors takes it for one.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <stdexcept>

namespace korvat {

class Error : public std::exception {
public:
    explicit Error(QString message, QString sqlState = {}, QString component = {});

    // An error about one of the program's components: "name: text".
    static Error about(const QString &component, const QString &text);

    const QString &message() const noexcept { return m_message; }
    const QString &sqlState() const noexcept { return m_sqlState; }
    const QString &component() const noexcept { return m_component; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_sqlState;
    QString m_component;
    QByteArray m_what;
};

class ProgrammingError : public std::logic_error {
public:
    explicit ProgrammingError(const QString &message) : std::logic_error(message.toStdString()), m_message(message) {}
    // "name: text", as Error::about.
    static ProgrammingError about(const QString &component, const QString &text)
    {
        return ProgrammingError(component + QStringLiteral(": ") + text);
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The text an error box shows for whatever was thrown: the message of the program's own errors,
// the description of any other exception.
QString clerkText(const std::exception &error);
QString clerkText(std::exception_ptr error);

} // namespace korvat
