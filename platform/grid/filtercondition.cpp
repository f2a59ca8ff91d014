#include "platform/grid/filtercondition.h"

#include "platform/grid/textfold.h"

#include <string_view>

namespace korvat::grid {

namespace {

// Stands for a character that folds to no ASCII letter: no ASCII condition contains it.
constexpr char other = '\x01';

inline char foldedByte(char32_t c)
{
    const char folded = fold::ascii(c);
    return folded ? folded : other;
}

// Folds UTF-8 into out, one byte a character; malformed bytes fold to no letter.
void foldUtf8(const char *text, qsizetype size, QVarLengthArray<char, 256> &out)
{
    out.resize(size);
    char *p = out.data();
    for (qsizetype i = 0; i < size;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            *p++ = b >= 'A' && b <= 'Z' ? char(b + ('a' - 'A')) : char(b);
            ++i;
            continue;
        }
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = b & (0x3F >> (length - 1));
        bool valid = length > 1 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        *p++ = valid ? foldedByte(c) : other;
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
    m_isAscii = true;
    for (const QChar c : m_folded)
        m_isAscii = m_isAscii && c.unicode() < 0x80;
    if (m_isAscii)
        m_ascii = m_folded.toStdString();
}

bool FilterCondition::foundIn(const DisplayFormat::Scratch &scratch) const
{
    return std::string_view(scratch.folded.constData(), size_t(scratch.folded.size())).find(m_ascii)
           != std::string_view::npos;
}

bool FilterCondition::matches(pg::FieldKind kind, const std::optional<QAnyStringView> &cell,
                              const DisplayFormat &format, DisplayFormat::Scratch &scratch) const
{
    if (!cell)
        return false;
    if (m_isAscii && (kind == pg::FieldKind::String || kind == pg::FieldKind::Memo)) {
        bool folded = false;
        cell->visit([&](auto text) {
            if constexpr (std::is_same_v<decltype(text), QUtf8StringView>) {
                foldUtf8(text.data(), text.size(), scratch.folded);
                folded = true;
            }
        });
        if (folded)
            return foundIn(scratch);
    }
    const QStringView shown = format.view(kind, *cell, scratch);
    if (m_isAscii) {
        foldUtf16(shown, scratch.folded);
        return foundIn(scratch);
    }
    return fold::text(shown).contains(m_folded);
}

} // namespace korvat::grid
