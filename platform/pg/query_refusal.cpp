// Which written value a server's refusal concerns: the server names it in several ways, or not at
// all, and the window that shows the row wants the column.
#include "platform/pg/query.h"

#include "platform/error/refusal.h"

namespace korvat::pg {

namespace {

// A refusal of a value the statement carried (data exceptions, integrity constraints), as opposed to
// one of the statement as a whole (a read-only server, a missing privilege).
bool aboutAValue(const ServerReport &report)
{
    return report.sqlState.startsWith(QLatin1String("22")) || report.sqlState.startsWith(QLatin1String("23"));
}

} // namespace

// The column of the written field the refusal concerns, "" when it cannot be told. carried names the
// field each parameter of the statement carried, in the order of $1, $2, ...
QString Query::refusedColumn(const Error &error, const std::map<int, std::optional<QString>> &changes,
                             const std::vector<int> &carried) const
{
    const ServerReport *report = error.serverReport();
    if (!report || !aboutAValue(*report))
        return {};
    const auto columnOf = [this](int field) { return field >= 0 ? m_fields[size_t(field)].column : QString(); };
    // The parameter whose value the server could not take (a character its encoding lacks).
    if (report->parameter > 0 && size_t(report->parameter) <= carried.size())
        return columnOf(carried[size_t(report->parameter) - 1]);
    // Only what the server says of the table written is about the clerk's row; a refusal may name
    // another table (one whose rows refer to this one).
    const bool thisTable = report->table.isEmpty() || report->table == m_updateTable;
    std::vector<int> written;
    for (const auto &[field, value] : changes)
        written.push_back(field);
    const auto oneWritten = [&](const auto &matches) {
        int found = -1;
        for (int field : written) {
            if (!matches(field))
                continue;
            if (found >= 0)
                return -1;
            found = field;
        }
        return found;
    };
    // The column the server names (a required value), or the key a DETAIL names ("Key (x)=(...)").
    if (thisTable) {
        QStringList named = korvat::keyColumns(*report);
        if (!report->column.isEmpty())
            named = {report->column};
        if (const int field = oneWritten([&](int f) {
                return named.contains(m_fields[size_t(f)].column, Qt::CaseInsensitive);
            });
            field >= 0)
            return columnOf(field);
    }
    // A text longer than the length the server names.
    if (const int limit = lengthLimit(*report); limit >= 0) {
        if (const int field = oneWritten([&](int f) {
                const std::optional<QString> &value = changes.at(f);
                return value && value->size() > limit;
            });
            field >= 0)
            return columnOf(field);
    }
    // One value written: the refusal of a value can only be about it, the row being as the server
    // had it before.
    return thisTable && written.size() == 1 ? columnOf(written.front()) : QString();
}

} // namespace korvat::pg
