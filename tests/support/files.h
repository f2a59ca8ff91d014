// Files for the tests: writing one whole, a full file system, and permission bits that hold also for
// a test run as root.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

class QProcess;

namespace korvat::test {

// Writes bytes as a file's whole content; fails the test when the file cannot be written whole.
void writeFile(const QString &path, const QByteArray &bytes);

// A file system of 64 KiB mounted on a folder for the life of the object, where the process has the
// right to mount (Linux only; elsewhere it never mounts).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &path);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &reason() const { return m_reason; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    std::string m_reason;
};

// While it lives the process acts as the unprivileged user "nobody", for whom permission bits hold
// also when the tests run as root; a no-op for a process that is not root.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser();
    ~AsUnprivilegedUser();
    AsUnprivilegedUser(const AsUnprivilegedUser &) = delete;
    AsUnprivilegedUser &operator=(const AsUnprivilegedUser &) = delete;

private:
    bool m_switched = false;
};

#ifdef Q_OS_WIN
// Another process holds the file open for reading and writing without delete sharing, as an editor or
// a virus scanner may, for the life of the object. The other process is this test executable again,
// started with holdOpenOption: its main hands it to holdOpen.
class HeldOpenByAnotherProcess {
public:
    explicit HeldOpenByAnotherProcess(const QString &path);
    ~HeldOpenByAnotherProcess();
    HeldOpenByAnotherProcess(const HeldOpenByAnotherProcess &) = delete;
    HeldOpenByAnotherProcess &operator=(const HeldOpenByAnotherProcess &) = delete;

    // "" once the other process has the file open, otherwise what went wrong.
    const QString &failure() const { return m_failure; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_failure;
};

inline constexpr const char *holdOpenOption = "--korvat-hold-open";

// The other process's part: opens the file, says "held" on stdout, and keeps it open until its
// standard input closes. Returns the process's exit code.
int holdOpen(const char *path);
#endif

} // namespace korvat::test
