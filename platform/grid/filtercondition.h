// One filter cell's condition: a cell matches when its displayed text contains the condition without
// regard to letter case or diacritics. A condition that folds to ASCII, as a clerk types it, is looked
// for in the cell's folded bytes: a text cell's UTF-8 is folded as it comes from the server, without
// decoding it to UTF-16, which keeps a keystroke over 200 000 rows close to the cost of the search.
#pragma once

#include "platform/grid/displayformat.h"

#include <QString>
#include <string>

namespace korvat::grid {

class FilterCondition {
public:
    explicit FilterCondition(QString text = {});

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // True when every cell this condition matches also matches the other one, so that a filter going
    // from the other to this need only test the rows still shown.
    bool narrows(const FilterCondition &other) const { return m_folded.contains(other.m_folded); }

    // cell as Query::cellView gives it; NULL shows as an empty cell and matches no condition.
    bool matches(pg::FieldKind kind, const std::optional<QAnyStringView> &cell, const DisplayFormat &format,
                 DisplayFormat::Scratch &scratch) const;

private:
    bool foundIn(const DisplayFormat::Scratch &scratch) const;

    QString m_text;
    QString m_folded;
    std::string m_ascii;    // the folded condition when it is ASCII
    bool m_isAscii = false;
};

} // namespace korvat::grid
