// The order of a sorted grid: the query rows a grid shows, put in the order of one column's values.
// Numbers and dates go by value, texts in Romanian alphabetical order without regard to letter case;
// an empty cell (NULL or no text) comes before every value. Rows with equal values keep the query's
// order, so that a second sort key is the order the list was read in.
#pragma once

#include "platform/grid/displayformat.h"
#include "platform/pg/query.h"

#include <Qt>
#include <vector>

namespace korvat::grid {

void sortRows(std::vector<int> &rows, const pg::Query &query, int fieldIndex, Qt::SortOrder order,
              const DisplayFormat &format);

} // namespace korvat::grid
