// Text that comes from a server or a file, made fit to be shown: never read as markup (set it with
// Qt::PlainText), control characters shown as their visible pictures, bidirectional overrides and
// isolates removed (they could make a text read backwards), and a very long text cut.
#pragma once

#include <QString>

namespace korvat::forms {

// The longest text a message box or a cell shows; longer ones end in an ellipsis.
inline constexpr qsizetype maxShownText = 4000;

// Line breaks are kept where keepLineBreaks is set (a message box), shown as pictures otherwise.
QString plainText(const QString &text, bool keepLineBreaks = true);

} // namespace korvat::forms
