#include "platform/pg/trust.h"

#include "platform/pg/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace korvat::pg {

// On Windows any user may create a folder in C:\, so a path such as C:\nonexistent\... is one an
// ordinary user could fill with files of their choosing. '|' is a character Windows allows in no
// file or folder name: no user can create this path. libpq's lookup of it fails with
// ERROR_INVALID_NAME, which libpq counts as a file that does not exist, as it does a missing one.
#ifdef Q_OS_WIN
const char *const noFile = "C:\\nonexistent|korvat\\none";
#else
const char *const noFile = "/nonexistent/korvat/none";
#endif

namespace {

struct Written {
    QByteArray pem;
    std::unique_ptr<QTemporaryFile> file;
    QByteArray path;
};

// The files written so far, one for each set of certificates. Connections may be made on more than
// one thread; the files live as long as the process.
std::mutex s_mutex;
std::vector<Written> &written()
{
    static std::vector<Written> files;
    return files;
}

bool holds(const QString &name, const QByteArray &pem)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && file.size() == pem.size() && file.readAll() == pem;
}

Error unwritable(const QString &name, const QString &reason)
{
    return Error(QString::fromLatin1(texts::rootCertificatesUnwritable).arg(QDir::toNativeSeparators(name), reason));
}

// The path as libpq takes it. On Windows libpq looks a file up in the system's ANSI code page, and
// OpenSSL then opens it as UTF-8 if it is that, else in the same code page: a path the code page
// cannot spell (a user's folder named with letters outside it) is given by its short name, which is
// ASCII.
QByteArray libpqPath(const QString &name)
{
    const QString native = QDir::toNativeSeparators(name);
    const QByteArray encoded = QFile::encodeName(native);
    if (QFile::decodeName(encoded) == native)
        return encoded;
#ifdef Q_OS_WIN
    const std::wstring wide = native.toStdWString();
    std::wstring shortName(GetShortPathNameW(wide.c_str(), nullptr, 0), L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), shortName.data(), DWORD(shortName.size()));
    if (length > 0 && length < shortName.size()) {
        shortName.resize(length);
        const QString spelled = QString::fromStdWString(shortName);
        const QByteArray shortEncoded = QFile::encodeName(spelled);
        if (QFile::decodeName(shortEncoded) == spelled)
            return shortEncoded;
    }
#endif
    throw unwritable(name, QStringLiteral("calea nu poate fi data bibliotecii libpq"));
}

} // namespace

QByteArray rootCertificateFile(const QByteArray &pem)
{
    if (pem.isEmpty())
        return noFile;
    const std::lock_guard<std::mutex> lock(s_mutex);
    std::vector<Written> &files = written();
    auto it = std::find_if(files.begin(), files.end(), [&](const Written &w) { return w.pem == pem; });
    if (it != files.end() && holds(it->file->fileName(), pem))
        return it->path;

    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/korvat-rootcerts-XXXXXX.pem"));
    if (!file->open())
        throw unwritable(file->fileTemplate(), file->errorString());
    if (file->write(pem) != pem.size() || !file->flush())
        throw unwritable(file->fileName(), file->errorString());
    QByteArray path = libpqPath(file->fileName());
    if (it != files.end()) {
        it->file = std::move(file);
        it->path = path;
    } else {
        files.push_back({pem, std::move(file), path});
    }
    return path;
}

} // namespace korvat::pg
