#include "platform/error/error.h"
#include "platform/shell/folders.h"
#include "platform/shell/open.h"
#include "platform/shell/regularfile.h"
#include "platform/shell/savefile.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QFile>
#include <QSettings>
#include <QThread>
#endif

using namespace korvat::shell;

namespace {

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

#ifndef Q_OS_WIN
TEST(Shell, FoldersOnLinux)
{
    QTemporaryDir dir;
    const ScopedEnv home("HOME", dir.filePath("home"));
    const ScopedEnv config("XDG_CONFIG_HOME", dir.filePath("config"));
    EXPECT_EQ(roamingAppDataFolder(), dir.filePath("config"));
    // No machine-wide folder is writable by a clerk here: the documents folder stands in.
    EXPECT_EQ(machineAppDataFolder(), dir.filePath("home/Documents"));
}
#endif

#ifdef Q_OS_WIN
namespace {

// A value under HKEY_CURRENT_USER set for one test.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(const QString &key, const QString &name, const QString &value)
        : m_settings(QStringLiteral("HKEY_CURRENT_USER\\") + key, QSettings::NativeFormat), m_name(name),
          m_old(m_settings.value(name))
    {
        m_settings.setValue(name, value);
        m_settings.sync();
    }
    ~ScopedRegistryValue()
    {
        if (m_old.isValid())
            m_settings.setValue(m_name, m_old);
        else
            m_settings.remove(m_name);
        m_settings.sync();
    }

private:
    QSettings m_settings;
    QString m_name;
    QVariant m_old;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot be read>");
}

} // namespace

TEST(Shell, FoldersOnWindowsAreTheShellsKnownFolders)
{
    // The shell's folders are the ones Windows also gives every process in its environment.
    EXPECT_EQ(roamingAppDataFolder(), QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")));
    EXPECT_EQ(machineAppDataFolder(), QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")));
    EXPECT_FALSE(roamingAppDataFolder().contains(QLatin1Char('\\')));
    EXPECT_FALSE(roamingAppDataFolder().isEmpty());

    // A user whose roaming folder points at a folder that is not there: the shell fails, and the
    // folder is empty rather than a path that cannot be used.
    const ScopedRegistryValue broken(
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        QStringLiteral("AppData"), QStringLiteral("C:\\nonexistent\\korvat\\roaming"));
    EXPECT_EQ(roamingAppDataFolder(), QString());
}

TEST(Shell, OpenHandsTheFileToTheProgramItsTypeIsAssociatedWith)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("EMCS RO0001 ian.-2025.korvattest");
    const QString copy = dir.filePath("opened.txt");
    korvat::test::writeFile(file, "declaration bytes");
    // A file type of the test's own whose "open" verb copies the file it is given. It is registered
    // machine-wide: Windows merges the user's classes into HKEY_CLASSES_ROOT, Wine does not.
    QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT"), QSettings::NativeFormat);
    classes.setValue(QStringLiteral(".korvattest/Default"), QStringLiteral("Korvat.TestFile"));
    classes.setValue(QStringLiteral("Korvat.TestFile/shell/open/command/Default"),
                     QStringLiteral("cmd.exe /c copy \"%1\" \"") + QDir::toNativeSeparators(copy) + QLatin1Char('"'));
    classes.sync();
    ASSERT_EQ(classes.status(), QSettings::NoError) << "cannot register the test's file type";
    const auto unregister = qScopeGuard([&] {
        classes.remove(QStringLiteral(".korvattest"));
        classes.remove(QStringLiteral("Korvat.TestFile"));
    });

    openWithAssociatedProgram(file);

    QDeadlineTimer deadline(30000);
    while (!QFile::exists(copy) && !deadline.hasExpired())
        QThread::msleep(50);
    QThread::msleep(200);
    EXPECT_EQ(contentOf(copy), "declaration bytes");
}

TEST(Shell, ReplacingAFileAnotherProcessHoldsOpenFailsAndKeepsItWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZubPirel.json");
    korvat::test::writeFile(path, "old content");
    {
        const korvat::test::HeldOpenByAnotherProcess holder(path);
        ASSERT_EQ(holder.failure(), QString());
        QString error;
        try {
            replaceFile(path, "new content");
        } catch (const korvat::Error &e) {
            error = e.message();
        }
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(path))))
            << error.toStdString();
        EXPECT_GT(error.size(), QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(path)).size())
            << "the system's reason follows";
        EXPECT_EQ(contentOf(path), "old content");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ZubPirel.json"}) << "nothing left beside it";
    }
    // Once it is let go, the same replace goes through.
    EXPECT_NO_THROW(replaceFile(path, "new content"));
    EXPECT_EQ(contentOf(path), "new content");
}
#endif

TEST(Shell, OpenerSeesThePathAsked)
{
    QStringList opened;
    const Opener shell = setOpener([&](const QString &path) { opened << path; });
    openWithAssociatedProgram("/tmp/EMCS_RO0001_ian.-2025.xml");
    setOpener(shell);
    EXPECT_EQ(opened, QStringList{"/tmp/EMCS_RO0001_ian.-2025.xml"});
}

#ifndef Q_OS_WIN
namespace {
QByteArray contentAt(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot be read>");
}
} // namespace

// A link or a FIFO planted where a file of the program's is written is never written through nor
// replaced: the clerk's own file at a link's target stays as it was.
TEST(Shell, ReplacingALinkOrWhatIsNoFileIsRefused)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("clerks-own.txt");
    korvat::test::writeFile(target, "the clerk's own");
    const struct {
        const char *name;
        std::function<void(const QString &)> plant;
        const char *reason;
    } cases[] = {
        {"a link to a file", [&](const QString &path) { QFile::link(target, path); },
         "Acolo se afla o legatura simbolica, pe care programul nu o urmeaza."},
        {"a link to nowhere", [&](const QString &path) { QFile::link(dir.filePath("nowhere"), path); },
         "Acolo se afla o legatura simbolica, pe care programul nu o urmeaza."},
        {"a FIFO", [](const QString &path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "Acolo se afla altceva decat un fisier obisnuit."},
    };
    for (const auto &c : cases) {
        for (const WriteInPlace inPlace : {WriteInPlace::Never, WriteInPlace::WhenFolderIsReadOnly}) {
            const QString path = dir.filePath("ZubPirel.json");
            c.plant(path);
            QString error;
            try {
                replaceFile(path, "new content", inPlace);
            } catch (const korvat::Error &e) {
                error = e.message();
            }
            EXPECT_EQ(error, QStringLiteral("Cannot create file \"%1\". %2").arg(path, QString::fromUtf8(c.reason))) << c.name;
            EXPECT_EQ(contentAt(target), "the clerk's own") << c.name;
            EXPECT_FALSE(QFileInfo(dir.filePath("nowhere")).exists()) << c.name;
            EXPECT_TRUE(QFileInfo(path).isSymLink() || !QFileInfo(path).isFile()) << c.name << ": still what was planted";
            QFile::remove(path);
        }
    }
}

// A file of the program's is read only when it is a regular file itself: a FIFO would block the open.
TEST(Shell, OnlyARegularFileIsOpenedForReading)
{
    QTemporaryDir dir;
    korvat::test::writeFile(dir.filePath("file"), "content");
    QFile::link(dir.filePath("file"), dir.filePath("link"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");
    const struct {
        const char *name;
        FileKind kind;
    } cases[] = {{"file", FileKind::Regular}, {"link", FileKind::Link}, {"fifo", FileKind::Other},
                 {"folder", FileKind::Other}, {"missing", FileKind::Missing}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        EXPECT_EQ(fileKindAt(path), c.kind) << c.name;
        QFile file(path);
        QString why;
        const bool opened = openRegularFile(file, &why);
        EXPECT_EQ(opened, c.kind == FileKind::Regular) << c.name;
        EXPECT_EQ(opened ? file.readAll() : QByteArray(), opened ? "content" : "") << c.name;
        EXPECT_EQ(why.isEmpty(), opened) << c.name;
    }
    EXPECT_EQ(fileKindAt("/dev/null"), FileKind::Other);
}
#endif
