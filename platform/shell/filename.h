// A part of a file name that comes from data (a value of the database) made safe to stand in a name
// on Windows and on Linux alike: it cannot leave the folder the name is made for, name a device or a
// stream, or look like another name than the one written.
#pragma once

#include <QString>

namespace korvat::shell {

// text with "_" in place of each character that cannot stand in a file name (the separators "/" and
// "\", the characters Windows forbids <>:"|?*, control characters, and direction-changing or other
// invisible formatting characters), of each dot of a run of dots (".."), and of dots and blanks at
// its end, which Windows drops. A text that Windows would take for a device (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, also with an extension) gets a "_" in front; an empty text is "_". At most
// maxFileNamePart characters are kept.
QString safeFileNamePart(const QString &text);

inline constexpr qsizetype maxFileNamePart = 100;

} // namespace korvat::shell
