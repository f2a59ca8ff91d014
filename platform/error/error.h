// The program's one family of failures. Error is what the clerk is told: a short message, the name of
// the component it is about and, where a server gave one, the SQLSTATE. ProgrammingError is a mistake
// in the program itself (a parameter its SQL does not have, a malformed field declaration): never the
// clerk's doing, and kept apart so that no handler of clerk errors takes it for one.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvat {

struct ServerReport;

class Error : public std::exception {
public:
    explicit Error(QString message, QString sqlState = {}, QString component = {});

    // An error about one of the program's components: "name: text".
    static Error about(const QString &component, const QString &text);
    // A server's refusal: the message is the refusal table's text for it (platform/error/refusal.h).
    static Error refusal(const ServerReport &report, QString sqlState, QString component);

    const QString &message() const noexcept { return m_message; }
    const QString &sqlState() const noexcept { return m_sqlState; }
    const QString &component() const noexcept { return m_component; }
    const char *what() const noexcept override { return m_what.constData(); }

    // What the server said, for a refusal; null for the program's own errors.
    const ServerReport *serverReport() const noexcept { return m_report.get(); }

    // The write or deletion of a row that a refusal answered, so that the window showing the row can
    // name the row and the refused value's column: the row as the component counts its rows, the
    // field whose value the refusal concerns ("" when that is not known) and the table written.
    struct RowChange {
        bool deletion = false;
        int row = -1;
        QString field;
        QString table;
    };
    const std::optional<RowChange> &rowChange() const noexcept { return m_rowChange; }
    void setRowChange(RowChange change) { m_rowChange = std::move(change); }

private:
    QString m_message;
    QString m_sqlState;
    QString m_component;
    QByteArray m_what;
    std::shared_ptr<const ServerReport> m_report;
    std::optional<RowChange> m_rowChange;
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
