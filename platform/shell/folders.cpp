/*
 * Finds the program's folders, with '/' separators. On Windows the two application-data folders
 * come from the shell's CSIDL lookup; elsewhere they come from QStandardPaths, and the documents
 * folder comes from QStandardPaths everywhere. Only the documents folder falls back, to the home
 * folder, when the lookup gives nothing.
 */
#include "platform/shell/folders.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>
#endif
#include <QStandardPaths>

namespace korvat::shell {
namespace {

#ifdef Q_OS_WIN
QString knownFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // S_FALSE: a known folder that does not exist on this machine.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    // The shell's backslashes become '/', so callers get the same form on every platform.
    return QDir::fromNativeSeparators(QString::fromWCharArray(path));
}
#endif

} // namespace

QString roamingAppDataFolder()
{
#ifdef Q_OS_WIN
    return knownFolder(CSIDL_APPDATA);
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
}

QString machineAppDataFolder()
{
#ifdef Q_OS_WIN
    return knownFolder(CSIDL_COMMON_APPDATA);
#else
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace korvat::shell
