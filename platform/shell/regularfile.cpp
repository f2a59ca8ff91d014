#include "platform/shell/regularfile.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvat::shell {

FileKind fileKindAt(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    // A .lnk shortcut is a file of its own; a symbolic link and a junction lead elsewhere.
    if (info.isSymbolicLink() || info.isJunction())
        return FileKind::Link;
#else
    if (info.isSymLink())
        return FileKind::Link;
#endif
    if (!info.exists())
        return FileKind::Missing;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
}

QString refusalOf(FileKind kind)
{
    switch (kind) {
    case FileKind::Link:
        return QStringLiteral("Acolo se afla o legatura simbolica, pe care programul nu o urmeaza.");
    case FileKind::Other:
        return QStringLiteral("Acolo se afla altceva decat un fisier obisnuit.");
    case FileKind::Missing:
    case FileKind::Regular:
        break;
    }
    return {};
}

bool openRegularFile(QFile &file, QString *why)
{
#ifdef Q_OS_WIN
    // No FIFO can stand among a folder's files on Windows; a link is refused before the open.
    if (const QString refusal = refusalOf(fileKindAt(file.fileName())); !refusal.isEmpty()) {
        *why = refusal;
        return false;
    }
    if (file.open(QIODevice::ReadOnly))
        return true;
    *why = file.errorString();
    return false;
#else
    // Not waiting for a writer of a FIFO, not following a link; what was opened is then looked at,
    // so that nothing put in the file's place between a look and the open is read.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? refusalOf(FileKind::Link) : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *why = refusalOf(FileKind::Other);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = file.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace korvat::shell
