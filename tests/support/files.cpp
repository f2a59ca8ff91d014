/*
 * Implements the file helpers: writing a whole file, a tmpfs of 64 KiB mounted over a folder on
 * Linux, a switch of the effective user to uid 65534 while root, and on Windows a second process
 * that holds a file open. HeldOpenByAnotherProcess starts this same executable with
 * holdOpenOption, and main hands that run to holdOpen. The child prints "held" and then blocks
 * reading stdin. The parent's destructor closes that stdin, which lets the child close the file
 * and exit.
 */
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <qt_windows.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#endif
#ifdef Q_OS_UNIX
#include <cstdlib>
#include <unistd.h>
#endif

namespace korvat::test {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT returns from writeFile when it fails, so nothing is written to a file that did not
    // open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

SmallFileSystem::SmallFileSystem(const QString &path) : m_path(QFile::encodeName(path))
{
#ifdef Q_OS_LINUX
    // Mounting needs privilege; on failure m_reason keeps errno's text.
    m_mounted = mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
    if (!m_mounted)
        m_reason = std::strerror(errno);
#else
    m_reason = "no tmpfs on this system";
#endif
}

SmallFileSystem::~SmallFileSystem()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        umount2(m_path.constData(), MNT_DETACH);
#endif
}

#ifdef Q_OS_UNIX
// Only a root process switches; the destructor restores root only when this succeeded.
AsUnprivilegedUser::AsUnprivilegedUser() : m_switched(geteuid() == 0 && seteuid(65534) == 0) {}

AsUnprivilegedUser::~AsUnprivilegedUser()
{
    if (m_switched && seteuid(0) != 0)
        std::abort();
}
#else
AsUnprivilegedUser::AsUnprivilegedUser() = default;
AsUnprivilegedUser::~AsUnprivilegedUser() = default;
#endif

#ifdef Q_OS_WIN
HeldOpenByAnotherProcess::HeldOpenByAnotherProcess(const QString &path) : m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(holdOpenOption), QDir::toNativeSeparators(path)});
    if (!m_process->waitForStarted(30000)) {
        m_failure = QStringLiteral("cannot start the other process: ") + m_process->errorString();
        return;
    }
    QByteArray said;
    // Reads until a whole line arrives or 30 s pass with no output.
    while (!said.contains('\n') && m_process->waitForReadyRead(30000))
        said += m_process->readAllStandardOutput();
    if (said.trimmed() != "held")
        m_failure = QStringLiteral("the other process did not hold the file: ") + QString::fromLocal8Bit(said);
}

HeldOpenByAnotherProcess::~HeldOpenByAnotherProcess()
{
    // Closing stdin ends the child's read loop; it is killed only if it has not exited within 30
    // s.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(30000))
        m_process->kill();
}

int holdOpen(const char *path)
{
    const std::wstring name = QString::fromLocal8Bit(path).toStdWString();
    // No FILE_SHARE_DELETE, so deleting or renaming the file fails while it is held.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: error %lu\n", GetLastError());
        std::fflush(stdout);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    CloseHandle(file);
    return 0;
}
#endif

} // namespace korvat::test
