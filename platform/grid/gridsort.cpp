#include "platform/grid/gridsort.h"

#include <QCollator>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvat::grid {

namespace {

// Sorts positions into rows by keys[position], then puts rows in that order. Descending order
// compares the other way round and stays stable, so equal values keep the query's order both ways.
template <typename Key, typename Less>
void sortByKeys(std::vector<int> &rows, const std::vector<Key> &keys, Qt::SortOrder order, Less less)
{
    std::vector<int> positions(rows.size());
    std::iota(positions.begin(), positions.end(), 0);
    if (order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    std::vector<int> sorted;
    sorted.reserve(rows.size());
    for (const int position : positions)
        sorted.push_back(rows[size_t(position)]);
    rows = std::move(sorted);
}

struct Number {
    bool empty = true;
    double value = 0;
};

} // namespace

void sortRows(std::vector<int> &rows, const pg::Query &query, int fieldIndex, Qt::SortOrder order,
              const DisplayFormat &format)
{
    const pg::FieldKind kind = query.fieldDef(fieldIndex).kind;
    switch (kind) {
    case pg::FieldKind::Integer:
    case pg::FieldKind::Float: {
        std::vector<Number> keys;
        keys.reserve(rows.size());
        for (const int row : rows) {
            const std::optional<QString> cell = query.cell(row, fieldIndex);
            bool ok = false;
            const double value = cell ? cell->toDouble(&ok) : 0;
            // A value the server writes in words (NaN, Infinity) sorts after every number.
            keys.push_back(cell ? Number{false, ok ? value : HUGE_VAL} : Number{});
        }
        sortByKeys(rows, keys, order, [](const Number &a, const Number &b) {
            return a.empty != b.empty ? a.empty : a.value < b.value;
        });
        return;
    }
    case pg::FieldKind::Date:
    case pg::FieldKind::DateTime:
    case pg::FieldKind::Boolean: {
        // The server's text of a date is ISO ("2024-03-05", "2024-03-05 10:30:00"), whose character
        // order is the order of the dates; a Boolean's "f" comes before its "t".
        std::vector<std::optional<QString>> keys;
        keys.reserve(rows.size());
        for (const int row : rows)
            keys.push_back(query.cell(row, fieldIndex));
        sortByKeys(rows, keys, order, [](const std::optional<QString> &a, const std::optional<QString> &b) {
            return a.has_value() != b.has_value() ? !a.has_value() : a && *a < *b;
        });
        return;
    }
    case pg::FieldKind::String:
    case pg::FieldKind::Memo: {
        QCollator collator(QLocale(QLocale::Romanian, QLocale::Romania));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QString> keys;
        keys.reserve(rows.size());
        for (const int row : rows)
            keys.push_back(format.text(kind, query.cell(row, fieldIndex)));
        sortByKeys(rows, keys, order, [&](const QString &a, const QString &b) {
            return a.isEmpty() != b.isEmpty() ? a.isEmpty() : collator.compare(a, b) < 0;
        });
        return;
    }
    }
}

} // namespace korvat::grid
