/*
 * Decides whether a cell passes one filter condition. The constructor folds the condition once and
 * keeps an ASCII fold as bytes, plus a copy with "," for ".", so that matches can compare folded
 * bytes with a substring search. matches takes the cheapest path the cell's form allows, and every
 * path writes into the caller's Scratch.
 */
#include "platform/grid/filtercondition.h"

#include "platform/grid/textfold.h"

#include <algorithm>
#include <string_view>

namespace korvat::grid {

namespace {

// Stands for a character that folds to no ASCII letter: no ASCII condition contains it.
constexpr char other = '\x01';

inline char foldedByte(char32_t c)
{
    // fold::ascii gives zero for a character it maps to no ASCII letter; that zero becomes other,
    // so such a character never matches a condition byte.
    const char folded = fold::ascii(c);
    return folded ? folded : other;
}

// Folds UTF-8 into out, one byte a character; malformed bytes fold to no letter.
void foldUtf8(const char *text, qsizetype size, QVarLengthArray<char, 256> &out)
{
    // Each input byte yields at most one output byte, so out is sized once here and trimmed below
    // to what was written.
    out.resize(size);
    char *p = out.data();
    for (qsizetype i = 0; i < size;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            *p++ = b >= 'A' && b <= 'Z' ? char(b + ('a' - 'A')) : char(b);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length and its payload bits: for "ă", 0xC4 0x83, length
        // is 2, c starts as 0xC4 & 0x1F = 4 and becomes (4 << 6) | 3 = 0x103. A stray continuation
        // byte gets length 1 and is invalid.
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = b & (0x3F >> (length - 1));
        bool valid = length > 1 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        *p++ = valid ? foldedByte(c) : other;
        // An invalid sequence advances one byte only, so each of its remaining bytes is judged on
        // its own.
        i += valid ? length : 1;
    }
    out.resize(p - out.data());
}

void foldUtf16(QStringView text, QVarLengthArray<char, 256> &out)
{
    out.resize(text.size());
    char *p = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair folds as one character; a lone surrogate goes through foldedByte as it
        // is.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        *p++ = c < 0x80 ? (c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c)) : foldedByte(c);
    }
    out.resize(p - out.data());
}

} // namespace

FilterCondition::FilterCondition(QString text) : m_text(std::move(text)), m_folded(fold::text(m_text))
{
    if (m_text == blankText())
        m_match = Match::Blank;
    else if (m_text == filledText())
        m_match = Match::Filled;
    m_isAscii = true;
    for (const QChar c : m_folded)
        m_isAscii = m_isAscii && c.unicode() < 0x80;
    if (m_isAscii) {
        m_ascii = m_folded.toStdString();
        m_number = m_ascii;
        std::replace(m_number.begin(), m_number.end(), '.', ',');
    }
}

bool FilterCondition::foundIn(const DisplayFormat::Scratch &scratch, const std::string &ascii) const
{
    // An empty needle is found at position 0, so an empty ascii string matches any folded cell.
    return std::string_view(scratch.folded.constData(), size_t(scratch.folded.size())).find(ascii)
           != std::string_view::npos;
}

bool FilterCondition::isBlank(const std::optional<QAnyStringView> &cell)
{
    if (!cell)
        return true;
    bool blank = true;
    cell->visit([&](auto text) {
        if constexpr (std::is_same_v<decltype(text), QStringView>) {
            blank = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
        } else {
            // UTF-8 or Latin-1: only the ASCII spaces count, never a byte of a longer character.
            blank = std::all_of(text.begin(), text.end(), [](auto c) {
                const auto b = static_cast<unsigned char>(c);
                return b < 0x80 && QChar::isSpace(char32_t(b));
            });
        }
    });
    return blank;
}

bool FilterCondition::matches(pg::FieldKind kind, const std::optional<QAnyStringView> &cell,
                              const DisplayFormat &format, DisplayFormat::Scratch &scratch) const
{
    // The filled condition is the negation of the blank one: it matches exactly when isBlank is
    // false.
    if (m_match != Match::Text)
        return isBlank(cell) == (m_match == Match::Blank);
    if (!cell)
        return false;
    // Only a UTF-8 view of a text column skips formatting; a Latin-1 or UTF-16 view leaves folded
    // false and takes the displayed-text path below.
    if (m_isAscii && (kind == pg::FieldKind::String || kind == pg::FieldKind::Memo)) {
        bool folded = false;
        cell->visit([&](auto text) {
            if constexpr (std::is_same_v<decltype(text), QUtf8StringView>) {
                foldUtf8(text.data(), text.size(), scratch.folded);
                folded = true;
            }
        });
        if (folded)
            return foundIn(scratch, m_ascii);
    }
    const QStringView shown = format.view(kind, *cell, scratch);
    if (m_isAscii) {
        foldUtf16(shown, scratch.folded);
        if (kind != pg::FieldKind::Float)
            return foundIn(scratch, m_ascii);
        // The cell shows the regional decimal mark, the clerk may have typed either.
        std::replace(scratch.folded.begin(), scratch.folded.end(), '.', ',');
        // Example: the condition "1.5" is kept as "1,5" in m_number, and a cell shown as "1.5" or
        // "1,5" folds to "1,5" here, so either mark matches.
        return foundIn(scratch, m_number);
    }
    return fold::text(shown).contains(m_folded);
}

} // namespace korvat::grid
