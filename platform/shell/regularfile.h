// The program's own files (the last-login file, a declaration) are read and replaced only where they
// are regular files themselves: a symbolic link planted in their place would send a write to the
// link's target, one of the clerk's other files, and a FIFO or a device named like one would block
// the reading or never end it.
#pragma once

#include <QFile>
#include <QString>

namespace korvat::shell {

enum class FileKind {
    Missing,
    Regular,
    Link,  // a symbolic link, whatever it points at; on Windows also a junction
    Other, // a folder, a FIFO, a device, a socket
};

// What stands at path, a link not followed.
FileKind fileKindAt(const QString &path);

// The clerk's words for why a file of the kind is neither read nor replaced ("" for a regular or
// missing one).
QString refusalOf(FileKind kind);

// Opens file (by its name) for reading when it is a regular file itself, without waiting on a FIFO
// planted there meanwhile; otherwise false and why.
bool openRegularFile(QFile &file, QString *why);

} // namespace korvat::shell
