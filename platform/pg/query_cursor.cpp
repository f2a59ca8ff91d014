// The cursor and the cells: moving over the visible rows, and reading a cell through the edit buffer,
// the posted overlay or the server's result.
#include "platform/pg/query.h"

#include "platform/pg/error.h"

#include <libpq-fe.h>

namespace korvat::pg {
namespace {

std::optional<QAnyStringView> viewOf(const std::optional<QString> &text)
{
    // The view points into the QString held by text, so it stays valid only while that optional
    // lives.
    return text ? std::optional<QAnyStringView>(QAnyStringView(*text)) : std::nullopt;
}

} // namespace

int Query::recordCount() const
{
    if (!isOpen())
        return 0;
    // The count is zero on a closed query. Once the row index exists, deleted rows no longer
    // count.
    return m_rowIndex ? int(m_rowIndex->size()) : m_resultRows;
}

int Query::resultRow(int row) const
{
    // No range check is done here; callers pass a visible row. With an index of {0, 2}, visible
    // row 1 reads result row 2.
    return m_rowIndex ? (*m_rowIndex)[size_t(row)] : row;
}

void Query::requireOpen() const
{
    if (!isOpen())
        throw Error::about(m_name, QLatin1String(texts::notOpen));
}

void Query::requireRow() const
{
    requireOpen();
    if (m_current < 0)
        throw Error::about(m_name, QLatin1String(texts::noCurrentRow));
}

void Query::scrollTo(int row)
{
    // The row in editing is posted before m_current changes, so a post that raises leaves the
    // cursor where it was. Signals and afterScroll fire only when the row actually changes.
    if (m_state == State::Edit)
        post();
    const bool moved = row != m_current;
    m_current = row;
    if (moved) {
        emit currentRowChanged(m_current);
        if (afterScroll)
            afterScroll(*this);
    }
}

void Query::first()
{
    requireOpen();
    // On an empty query nothing moves, and bof and eof both end up true.
    if (recordCount() > 0)
        scrollTo(0);
    m_bof = true;
    m_eof = recordCount() == 0;
}

void Query::last()
{
    requireOpen();
    if (recordCount() > 0)
        scrollTo(recordCount() - 1);
    m_eof = true;
    m_bof = recordCount() == 0;
}

void Query::next()
{
    requireOpen();
    if (m_current + 1 < recordCount()) {
        scrollTo(m_current + 1);
        m_bof = false;
        m_eof = false;
    } else {
        // At the last row the cursor stays put, but an edit is still posted before eof is set; bof
        // is left unchanged.
        if (m_state == State::Edit)
            post();
        m_eof = true;
    }
}

void Query::prior()
{
    requireOpen();
    if (m_current > 0) {
        scrollTo(m_current - 1);
        m_bof = false;
        m_eof = false;
    } else {
        if (m_state == State::Edit)
            post();
        m_bof = true;
    }
}

void Query::moveTo(int row)
{
    requireOpen();
    // An out-of-range row raises. After a valid move eof is false even on the last row.
    if (row < 0 || row >= recordCount())
        throw Error::about(m_name, QStringLiteral("Row %1 out of range").arg(row));
    scrollTo(row);
    m_bof = row == 0;
    m_eof = false;
}

// A cell as posted or read: the posted overlay, else the server's UTF-8 bytes. A NULL has length 0,
// so only an empty cell needs the second question.
std::optional<QAnyStringView> Query::storedView(int row, int fieldIndex) const
{
    const int r = resultRow(row);
    if (!m_overlay.empty())
        if (auto it = m_overlay.find(r); it != m_overlay.end())
            if (auto f = it->second.find(fieldIndex); f != it->second.end())
                return viewOf(f->second);
    // m_columns maps each declared field to the result column found by checkFields.
    const int column = m_columns[size_t(fieldIndex)];
    pg_result *result = m_result.get();
    const int length = PQgetlength(result, r, column);
    if (length == 0 && PQgetisnull(result, r, column))
        return std::nullopt;
    // The view points into libpq's result memory and lasts only as long as m_result.
    return QAnyStringView(QUtf8StringView(PQgetvalue(result, r, column), length));
}

std::optional<QString> Query::storedCell(int row, int fieldIndex) const
{
    const std::optional<QAnyStringView> view = storedView(row, fieldIndex);
    return view ? std::optional<QString>(view->toString()) : std::nullopt;
}

bool Query::isVisibleCell(int row, int fieldIndex) const
{
    // Rows or fields outside the visible range read as NULL rather than raising.
    return isOpen() && row >= 0 && row < recordCount() && fieldIndex >= 0 && fieldIndex < fieldCount();
}

const std::optional<QString> *Query::editedCell(int row, int fieldIndex) const
{
    // Only the current row in Edit state reads from the buffer. Fields the clerk has not touched
    // fall through to the stored value.
    if (m_state == State::Edit && row == m_current)
        if (auto it = m_editBuffer.find(fieldIndex); it != m_editBuffer.end())
            return &it->second;
    return nullptr;
}

std::optional<QString> Query::cell(int row, int fieldIndex) const
{
    if (!isVisibleCell(row, fieldIndex))
        return std::nullopt;
    if (const std::optional<QString> *edited = editedCell(row, fieldIndex))
        return *edited;
    return storedCell(row, fieldIndex);
}

std::optional<QAnyStringView> Query::cellView(int row, int fieldIndex) const
{
    if (!isVisibleCell(row, fieldIndex))
        return std::nullopt;
    if (const std::optional<QString> *edited = editedCell(row, fieldIndex))
        return viewOf(*edited);
    return storedView(row, fieldIndex);
}

QVariant Query::value(int row, int fieldIndex) const
{
    const std::optional<QString> text = cell(row, fieldIndex);
    if (!text)
        return {};
    return convert::fromText(m_fields[size_t(fieldIndex)].kind, *text);
}

QStringList collectColumn(Query &query, const Field &field)
{
    // open() does nothing on an already open query, but the query is closed at the end either way.
    // On an empty result first() sets eof, so nothing is read; next() on the last row sets eof and
    // ends the loop.
    query.open();
    QStringList values;
    try {
        for (query.first(); !query.eof(); query.next())
            values << field.asString();
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
    return values;
}

} // namespace korvat::pg
