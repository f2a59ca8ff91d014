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

// The server's order of numbers: -Infinity, the numbers, Infinity, then NaN after every value. NaN
// compares false with everything, so it has a place of its own rather than a value.
struct Number {
    bool empty = true;
    bool nan = false;
    double value = 0;
};

Number numberKey(const std::optional<QString> &cell)
{
    if (!cell)
        return {};
    if (*cell == QLatin1String("Infinity"))
        return {false, false, HUGE_VAL};
    if (*cell == QLatin1String("-Infinity"))
        return {false, false, -HUGE_VAL};
    bool ok = false;
    const double value = cell->toDouble(&ok);
    if (!ok || std::isnan(value))
        return {false, true, 0};
    return {false, false, value};
}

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
        for (const int row : rows)
            keys.push_back(numberKey(query.cell(row, fieldIndex)));
        sortByKeys(rows, keys, order, [](const Number &a, const Number &b) {
            if (a.empty != b.empty)
                return a.empty;
            if (a.nan != b.nan)
                return b.nan;
            return !a.nan && a.value < b.value;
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
