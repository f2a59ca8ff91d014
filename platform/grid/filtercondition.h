// One filter cell's condition: a cell matches when its displayed text contains the condition without
// regard to letter case or diacritics. A condition that folds to ASCII, as a clerk types it, is looked
// for in the cell's folded bytes: a text cell's UTF-8 is folded as it comes from the server, without
// decoding it to UTF-16, which keeps a keystroke over 200 000 rows close to the cost of the search.
// In a number column "." and "," are the same decimal mark, as in the editors. Two texts are not
// looked for but stand for the cells left blank and those that are not, which a clerk cannot type
// a condition for otherwise.
#pragma once

#include "platform/grid/displayformat.h"

#include <QString>
#include <string>

namespace korvat::grid {

class FilterCondition {
public:
    explicit FilterCondition(QString text = {});

    // The conditions that match the blank cells (NULL, no text or only spaces) and the others.
    static QString blankText() { return QStringLiteral("(Goale)"); }
    static QString filledText() { return QStringLiteral("(Completate)"); }

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // True when every cell this condition matches also matches the other one, so that a filter going
    // from the other to this need only test the rows still shown.
    bool narrows(const FilterCondition &other) const
    {
        return m_match == Match::Text && other.m_match == Match::Text && m_folded.contains(other.m_folded);
    }

    // cell as Query::cellView gives it; NULL shows as an empty cell and matches no text.
    bool matches(pg::FieldKind kind, const std::optional<QAnyStringView> &cell, const DisplayFormat &format,
                 DisplayFormat::Scratch &scratch) const;

private:
    enum class Match { Text, Blank, Filled };
    bool foundIn(const DisplayFormat::Scratch &scratch, const std::string &ascii) const;
    static bool isBlank(const std::optional<QAnyStringView> &cell);

    Match m_match = Match::Text;
    QString m_text;
    QString m_folded;
    std::string m_ascii;    // the folded condition when it is ASCII
    std::string m_number;   // the same with "," for its decimal marks, for number cells
    bool m_isAscii = false;
};

} // namespace korvat::grid
