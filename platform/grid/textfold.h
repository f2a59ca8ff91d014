// How the filter row compares texts: without regard to letter case or to diacritics, so that a clerk
// typing "bauturi" finds "Băuturi", and the cedilla and comma forms of s and t ("ş" and "ș", "ţ" and
// "ț") that both occur in real data match each other and the plain letter.
#pragma once

#include <QString>
#include <QStringView>

namespace korvat::grid::fold {

// The lower-case base letter of a character: "Ă" -> "a", "Ș" -> "s", "ţ" -> "t", the Kelvin sign ->
// "k". Characters without a base letter fold to their lower case.
char32_t character(char32_t c);

// The folded character when it is ASCII, 0 when it is not.
inline char ascii(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c);
    const char32_t folded = character(c);
    return folded < 0x80 ? char(folded) : 0;
}

// A whole text folded character by character.
QString text(QStringView text);

} // namespace korvat::grid::fold
