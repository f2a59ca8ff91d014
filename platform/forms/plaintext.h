// Text that comes from a server or a file, made fit to be shown: never read as markup (set it with
// Qt::PlainText), control characters shown as their visible pictures, bidirectional overrides and
// isolates removed (they could make a text read backwards), and a very long text cut.
#pragma once

#include <QString>

namespace korvat::forms {

// The longest text a message box or a cell shows; longer ones end in an ellipsis.
inline constexpr qsizetype maxShownText = 4000;

// Line breaks are kept where keepLineBreaks is set (a message box), shown as pictures otherwise. A
// text longer than maxLength keeps its first maxLength characters, never half of a surrogate pair,
// and ends in an ellipsis.
QString plainText(const QString &text, bool keepLineBreaks = true, qsizetype maxLength = maxShownText);

// A value from data shown where it must not pass for another value (an entry of a list, a file's
// name): as plainText on one line, but each invisible formatting character (a direction mark or
// override, a zero-width character, the byte-order mark, a soft hyphen) shown as its code, "<U+202E>",
// instead of dropped, so that "RO1" and "RO1" followed by a zero-width space read differently.
QString visibleText(const QString &text);

// A tooltip that shows text exactly as it is. Qt reads a tooltip as markup whenever it guesses that
// it is (Qt::mightBeRichText): "<img src=//host/x.png>" would fetch an image, "&lt;" would show as
// "<". The result is text made plain (plainText), escaped and given as markup, so that nothing in
// it is read as markup; "" stays "" (no tooltip).
QString plainToolTip(const QString &text);

} // namespace korvat::forms
