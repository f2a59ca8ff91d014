// The declaration file the window writes: its bytes, and what happens to the chosen path when the
// file cannot be made or written.
#include "declarationwindow.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#ifdef Q_OS_LINUX
#endif

using korvat::test::AsUnprivilegedUser;
using korvat::test::DeclarationWindow;
using korvat::test::SmallFileSystem;
using korvat::test::writeFile;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in these literals
// only group the bytes for reading.
QByteArray operator""_hex(const char *text, size_t)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST_F(DeclarationWindow, FileHoldsTheRowsAsTheServerGaveThem)
{
    window->showModeless();
    // Rows that make no XML document are written as they came too; the clerk is told so besides.
    const struct {
        const char *name;
        std::vector<std::optional<QString>> rows;
        QByteArray bytes;
        bool xml;
    } cases[] = {
        {"no rows", {}, "EFBBBF"_hex, false},
        {"two rows", {"<a>", "</a>"}, "EFBBBF 3C613E0D0A 3C2F613E0D0A"_hex, true},
        {"a NULL row", {"<a>", std::nullopt, "</a>"}, "EFBBBF 3C613E0D0A 0D0A 3C2F613E0D0A"_hex, true},
        {"an empty row", {""}, "EFBBBF 0D0A"_hex, false},
        {"inner line breaks", {"<x>\ny", "z</x>\r\n"}, "EFBBBF 3C783E0A790D0A 7A3C2F783E0D0A0D0A"_hex, true},
        {"non-ASCII text", {QString::fromUtf8("<a>\xC8\x9B\x61r\xC4\x83 \xE2\x82\xAC</a>")},
         "EFBBBF 3C613E C89B 61 72 C483 20 E282AC 3C2F613E 0D0A"_hex, true},
    };
    for (const auto &c : cases) {
        // Each case redefines the function before generating, so the rows come only from that
        // case.
        replaceDeclaration(c.rows);
        choose("RO0012345DI01");
        // A name without ".xml" is kept as typed.
        answer = dir.filePath(QString::fromLatin1(c.name));
        // Each case saves under its own name, so all six files remain for the listing at the end.
        generate();
        if (c.xml) {
            ASSERT_EQ(errors, QStringList()) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1) << c.name;
            EXPECT_TRUE(errors[0].startsWith("Declaratia a fost salvata, dar fisierul nu este un XML corect"))
                << c.name << ": " << errors[0].toStdString();
            // Cleared so the next case's count starts from zero.
            errors.clear();
        }
        // Compared as spaced hex so a failure shows the differing bytes.
        EXPECT_EQ(QString::fromLatin1(bytesOf(*answer).toHex(' ')), QString::fromLatin1(c.bytes.toHex(' '))) << c.name;
    }
    QStringList names;
    for (const auto &c : cases)
        names << QString::fromLatin1(c.name);
    // entriesOf sorts by name, so the expected list is sorted too.
    names.sort();
    EXPECT_EQ(entriesOf(dir.path()), names) << "no extension added, nothing left beside the files";
}

TEST_F(DeclarationWindow, FileThatCannotBeCreatedGivesTheMessageAndKeepsTheLink)
{
    writeFile(dir.filePath("plain.txt"), "plain");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    replaceDeclaration({"<a/>"});
    window->showModeless();
    choose("RO0012345DI01");
    answer = dir.filePath("previous.xml");
    // This successful save sets the link that every failing case below must leave unchanged.
    generate();
    ASSERT_EQ(errors, QStringList());
    const QString link = window->LabelPathSave->text();

    const struct {
        const char *name;
        const char *path;
    } cases[] = {
        {"a file where a folder is expected", "plain.txt/declaratie.xml"},
        {"an existing folder", "folder"},
        {"a missing folder", "missing/declaratie.xml"},
    };
    for (const auto &c : cases) {
        errors.clear();
        answer = dir.filePath(QString::fromLatin1(c.path));
        generate();
        // The message shows the path with native separators, backslashes on Windows.
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(*answer));
        ASSERT_EQ(errors.size(), 1) << c.name;
        // More than one character must follow the prefix, so a reason is given.
        EXPECT_TRUE(errors[0].startsWith(prefix) && errors[0].size() > prefix.size() + 1)
            << c.name << ": " << errors[0].toStdString();
        EXPECT_EQ(window->LabelPathSave->text(), link) << c.name;
    }
    // No case created anything, and folder is still empty.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"folder", "plain.txt", "previous.xml"}));
    EXPECT_EQ(entriesOf(dir.filePath("folder")), QStringList());
    EXPECT_EQ(bytesOf(dir.filePath("plain.txt")), "plain");
}

TEST_F(DeclarationWindow, ExistingDeclarationIsReplacedWhole)
{
    const QString path = dir.filePath("EMCS_RO0012345DI01_iul.-2023.xml");
    // 4000 bytes, far more than the new content, so a file that was not truncated would keep a
    // tail.
    writeFile(path, QByteArray(4000, 'x'));
    replaceDeclaration({"<a/>"});
    window->showModeless();
    choose("RO0012345DI01");
    answer = path;
    generate();
    ASSERT_EQ(errors, QStringList());
    EXPECT_EQ(bytesOf(path), "EFBBBF 3C612F3E0D0A"_hex);
    // Only the declaration is there, with nothing left beside it.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"EMCS_RO0012345DI01_iul.-2023.xml"});
}

#ifdef Q_OS_WIN
TEST_F(DeclarationWindow, DeclarationAnotherProcessHoldsOpenIsKeptWholeWithTheReason)
{
    const QString path = dir.filePath("EMCS_RO0012345DI01_iul.-2023.xml");
    writeFile(path, "previous declaration");
    replaceDeclaration({"<a/>"});
    window->showModeless();
    choose("RO0012345DI01");
    answer = path;
    {
        // The holder lives only around generate, so the file is released before its bytes are
        // read.
        const korvat::test::HeldOpenByAnotherProcess holder(path);
        ASSERT_EQ(holder.failure(), QString());
        generate();
    }
    const QString prefix = QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(path));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(prefix) && errors[0].size() > prefix.size() + 2) << errors[0].toStdString();
    EXPECT_EQ(bytesOf(path), "previous declaration");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"EMCS_RO0012345DI01_iul.-2023.xml"}) << "nothing left beside it";
    // A failed write clears the link, whereas a failed create in the earlier test keeps it.
    EXPECT_EQ(window->LabelPathSave->text(), "");
}
#endif

#ifdef Q_OS_LINUX


TEST_F(DeclarationWindow, FailedWriteKeepsTheExistingDeclarationWhole)
{
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    const SmallFileSystem fs(small);
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << fs.reason();

    const QString path = small + "/EMCS_RO0012345DI01_iul.-2023.xml";
    const QByteArray existing(40 * 1024, 'x');
    writeFile(path, existing);
    // 600 rows of 78 characters come to 46,800 characters before line ends, more than the 40 KiB
    // declaration already there.
    replaceDeclaration(std::vector<std::optional<QString>>(600, QString(78, 'y')));
    window->showModeless();
    choose("RO0012345DI01");
    answer = path;
    generate();

    ASSERT_EQ(errors.size(), 1);
    // The path is compared as given, without native separators, since this test runs only on
    // Linux.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(path))) << errors[0].toStdString();
    EXPECT_TRUE(bytesOf(path) == existing) << "the previous declaration is damaged";
    EXPECT_EQ(entriesOf(small), QStringList{"EMCS_RO0012345DI01_iul.-2023.xml"}) << "a partial file is left";
    EXPECT_EQ(window->LabelPathSave->text(), "");
}

TEST_F(DeclarationWindow, InAReadOnlyFolderAnExistingFileIsWrittenInPlace)
{
    const QString readOnly = dir.filePath("readonly");
    ASSERT_TRUE(QDir(dir.path()).mkdir("readonly"));
    const QString existing = readOnly + "/existing.xml";
    writeFile(existing, QByteArray(4000, 'x'));
    // all lets everyone read and write the existing file; listable lets a folder be listed and
    // entered but not written.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                     | QFile::WriteOther;
    const auto listable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                          | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(existing, all));
    ASSERT_TRUE(QFile::setPermissions(readOnly, listable));
    // The test folder keeps its owner write bit; the readonly folder has none.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), listable | QFile::WriteOwner));
    replaceDeclaration({"<a/>"});
    window->showModeless();
    choose("RO0012345DI01");

    // Both saves below run while clerk is in scope.
    const AsUnprivilegedUser clerk;
    answer = existing;
    generate();
    EXPECT_EQ(errors, QStringList());
    // The folder forbids new entries, so the save can succeed only by writing into the existing
    // file.
    EXPECT_EQ(bytesOf(existing), "EFBBBF 3C612F3E0D0A"_hex);

    errors.clear();
    answer = readOnly + "/new.xml";
    generate();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(*answer))) << errors[0].toStdString();
    // The refused file was not made and nothing else was left.
    EXPECT_EQ(entriesOf(readOnly), QStringList{"existing.xml"});
}

#endif
