/*
 * Makes text from outside fit to be shown. plainText drops bidirectional controls, replaces
 * control characters with pictures and cuts the text at a length. visibleText spells out invisible
 * formatting characters as codes and then passes the result through plainText on one line.
 * plainToolTip escapes plainText's result and wraps it in a paragraph.
 */
#include "platform/forms/plaintext.h"

#include <algorithm>

namespace korvat::forms {

namespace {

bool isBidiControl(char16_t c)
{
    // These are the embeddings and overrides, the isolates, and the three direction marks.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F
           || c == 0x061C;
}

} // namespace

QString plainText(const QString &text, bool keepLineBreaks, qsizetype maxLength)
{
    // Most texts need nothing: they are shared, not copied.
    if (text.size() <= maxLength
        && std::none_of(text.cbegin(), text.cend(), [keepLineBreaks](QChar ch) {
               const char16_t c = ch.unicode();
               return (c < 0x20 && !(keepLineBreaks && c == u'\n')) || (c >= 0x7F && c < 0xA0) || isBidiControl(c);
           }))
        return text;
    QString out;
    // The extra character leaves room for the ellipsis.
    out.reserve(std::min(text.size(), maxLength + 1));
    for (const QChar ch : text) {
        // Only kept characters count toward the length; dropped bidirectional controls do not. For
        // example, with maxLength 3, "abcd" becomes "abc…". A trailing high surrogate is dropped,
        // leaving one character fewer before the ellipsis.
        if (out.size() >= maxLength) {
            if (!out.isEmpty() && out.back().isHighSurrogate())
                out.chop(1);
            out += QChar(0x2026);
            break;
        }
        const char16_t c = ch.unicode();
        if (isBidiControl(c))
            continue;
        // With line breaks kept, "\r\n" becomes a single break; without them, "\n" and "\r" become
        // their pictures.
        if (c == u'\n' && keepLineBreaks)
            out += ch;
        else if (c == u'\r' && keepLineBreaks)
            continue;
        else if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));     // the Control Pictures block: ␀ .. ␟
        else if (c == 0x7F)
            out += QChar(char16_t(0x2421));         // ␡
        else if (c >= 0x80 && c < 0xA0)
            out += QChar(0xFFFD);
        else
            out += ch;
    }
    return out;
}

QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const QChar::Category category = ch.category();
        // Codes are written before plainText runs, so plainText sees only ASCII for them; the
        // limit then applies to the expanded text.
        if (category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || isBidiControl(ch.unicode()))
            out += QStringLiteral("<U+%1>").arg(uint(ch.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += ch;
    }
    return plainText(out, false);
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // pre-wrap keeps the text's blanks and line breaks and still wraps a long text.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + plainText(text).toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace korvat::forms
