#include "platform/grid/textfold.h"

#include <array>

namespace korvat::grid::fold {

namespace {

// Letters whose stroke or dot is part of the letter for Unicode, not a mark it decomposes into.
char32_t strokeBase(char32_t c)
{
    switch (c) {
    case 0x0111: return U'd';   // đ
    case 0x0127: return U'h';   // ħ
    case 0x0131: return U'i';   // dotless ı
    case 0x0142: return U'l';   // ł
    case 0x00F8: return U'o';   // ø
    case 0x0167: return U't';   // ŧ
    default: return c;
    }
}

char32_t compute(char32_t c)
{
    if (!QChar::requiresSurrogates(c) && QChar::isSurrogate(c))
        return c;
    char32_t folded = QChar::toLower(c);
    // Canonical and compatibility decompositions both start with the base letter: "ș" is s with a
    // comma below, the long s is s, the Kelvin sign is K.
    for (int depth = 0; depth < 4; ++depth) {
        const QString parts = QChar::decomposition(folded);
        if (parts.isEmpty())
            break;
        const char32_t base = parts.at(0).unicode();
        if (!QChar::isLetter(base))
            break;
        folded = QChar::toLower(base);
    }
    return strokeBase(folded);
}

// Latin-1, Latin Extended-A and B: every letter a Romanian, Hungarian or German name uses.
constexpr char32_t tableSize = 0x250;

const std::array<char32_t, tableSize> &table()
{
    static const std::array<char32_t, tableSize> folded = [] {
        std::array<char32_t, tableSize> t{};
        for (char32_t c = 0; c < tableSize; ++c)
            t[c] = compute(c);
        return t;
    }();
    return folded;
}

} // namespace

char32_t character(char32_t c) { return c < tableSize ? table()[c] : compute(c); }

QString text(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const char32_t folded = character(c);
        if (QChar::requiresSurrogates(folded)) {
            out.append(QChar(QChar::highSurrogate(folded)));
            out.append(QChar(QChar::lowSurrogate(folded)));
        } else {
            out.append(QChar(char16_t(folded)));
        }
    }
    return out;
}

} // namespace korvat::grid::fold
