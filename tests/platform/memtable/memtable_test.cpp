/*
 * Tests the in-memory table's file save and load through LoginTable, a table of two 200-character
 * string fields. Each test works under its own temporary directory: it saves a filled table or
 * writes a file by hand, then loads it into a fresh table and checks the rows, the JSON layout,
 * texts cut to the field size, and what a failed save or load leaves behind. On Unix,
 * FileSizeLimit lowers the file size limit for its lifetime so that a write fails as on a full
 * disk. Its scope must end before any write that has to succeed.
 */
#include "platform/memtable/memtable.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using korvat::memtable::Error;
using korvat::memtable::MemTable;
using korvat::test::writeFile;

namespace {

// One row of the table. A default-constructed Login, with both texts empty, is what the tests
// expect to read from a table that has no row.
struct Login {
    QString company;
    QString username;
};

// The last-login table as the login dialog declares it.
struct LoginTable : MemTable {
    // Fields are declared company first. A saved file lists its fields in this order, as
    // FileNamesTheTableItsFieldsAndRows checks.
    LoginTable() : MemTable(QStringLiteral("dsLogin"))
    {
        addStringField(QStringLiteral("company"), 200);
        addStringField(QStringLiteral("username"), 200);
    }
    // Opens the table and sets both fields. The tests rely on this leaving exactly one row: a
    // table saved after fill has one object in its rows array.
    void fill(const Login &row)
    {
        open();
        setValue(QStringLiteral("company"), row.company);
        setValue(QStringLiteral("username"), row.username);
    }
    // Reads the current row. On a table with no row, or a null value in the file, both texts read
    // as empty.
    Login row() const { return {value(QStringLiteral("company")), value(QStringLiteral("username"))}; }
};

// Returns a marker instead of empty bytes when the file cannot be opened. A missing file then
// never compares equal to an earlier read of a file that was empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Wraps one row's JSON in a whole file for dsLogin with an empty fields list. For example, "{}"
// becomes {"table": "dsLogin", "fields": [], "rows": [{}]}.
QByteArray fileWithRow(const QString &rowJson)
{
    return R"({"table": "dsLogin", "fields": [], "rows": [)" + rowJson.toUtf8() + "]}";
}

#ifdef Q_OS_UNIX
// Makes writes to files beyond a few bytes fail, as a full disk does, for root as well.
class FileSizeLimit {
public:
    // Only the soft limit (rlim_cur) is lowered, and the hard limit stays, so the destructor can
    // raise it back. With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of
    // ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limit and signal handler, so writes after the guard's scope can be of
    // any size.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};
#endif

// Each test gets a fresh temporary directory, which is removed with the fixture. path names a file
// inside it that does not exist yet.
class MemTableFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // This member is initialised after dir only because it is declared after it. Swapping the two
    // would call filePath on a directory not yet created.
    QString path = dir.filePath(QStringLiteral("ZubPirel.json"));
};

} // namespace

TEST_F(MemTableFile, SaveAndLoadKeepTheRow)
{
    // A high surrogate with no low one after it, which has no valid UTF-8 form. The case still
    // expects it back unchanged after a save and a load.
    const QString lone = QStringLiteral("x") + QChar(0xD800);
    const struct {
        const char *name;
        std::optional<Login> row;
    } cases[] = {
        {"no row", std::nullopt},
        {"empty texts", Login{}},
        {"plain", Login{"Firma 1 SRL", "ion"}},
        {"quotes and diacritics", Login{QString::fromUtf8("Ţară „Nouă\" \\ '; drop table emitent; --"), QString::fromUtf8("ştefan 😀")}},
        {"200 characters", Login{QString(200, QLatin1Char('c')), QString(200, QChar(0x0103))}},
        {"a lone surrogate", Login{lone, lone}},
    };
    // Every case saves over the same path, so each load reads only what that round's table wrote.
    for (const auto &c : cases) {
        LoginTable saved;
        // Opens before the optional fill, so the "no row" case saves an open table with zero rows.
        saved.open();
        if (c.row)
            saved.fill(*c.row);
        saved.saveToFile(path);

        LoginTable loaded;
        // The loading table starts with a different row. A load that kept old rows instead of
        // replacing them would fail the count check.
        loaded.fill({"earlier", "row"});
        loaded.loadFromFile(path);
        EXPECT_TRUE(loaded.isOpen()) << c.name;
        // ASSERT stops the round here, so row() is never compared on a table with the wrong number
        // of rows.
        ASSERT_EQ(loaded.recordCount(), c.row ? 1 : 0) << c.name;
        const Login expected = c.row.value_or(Login{});
        EXPECT_EQ(loaded.row().company, expected.company) << c.name;
        EXPECT_EQ(loaded.row().username, expected.username) << c.name;
    }
}

TEST_F(MemTableFile, FileNamesTheTableItsFieldsAndRows)
{
    LoginTable table;
    table.fill({"Firma", "ion"});
    table.saveToFile(path);
    // The saved file is parsed as plain JSON, independent of MemTable's own reader.
    const QJsonObject file = QJsonDocument::fromJson(readAll(path)).object();
    EXPECT_EQ(file.value("table").toString(), "dsLogin");
    // A string field is written with its name, the type "string" and its declared size.
    const QJsonObject company{{"name", "company"}, {"type", "string"}, {"size", 200}};
    EXPECT_EQ(file.value("fields").toArray().first().toObject(), company);
    EXPECT_EQ(file.value("rows").toArray(), QJsonArray{QJsonObject({{"company", "Firma"}, {"username", "ion"}})});
}

TEST_F(MemTableFile, TextsAreCutToTheFieldsSize)
{
    // One character outside the Basic Multilingual Plane, two UTF-16 units.
    const QString emoji = QString::fromUtf8("😀");
    const struct {
        const char *name;
        QString text;
        QString stored;
    } cases[] = {
        {"201 characters", QString(201, 'a'), QString(200, 'a')},
        {"a pair across the limit", QString(199, 'a') + emoji, QString(199, 'a')},
        {"a pair at the limit", QString(198, 'a') + emoji, QString(198, 'a') + emoji},
    };
    // Each text is cut twice: once through setValue and once when read from a file, and both must
    // give the same result. The size counts UTF-16 units and a surrogate pair is never split. 199
    // 'a' plus the emoji is 201 units; keeping only the high half would leave a lone surrogate, so
    // the whole pair is dropped and 199 units remain. 198 plus the emoji is exactly 200 units and
    // is kept whole.
    for (const auto &c : cases) {
        LoginTable set;
        set.fill({c.text, ""});
        EXPECT_EQ(set.row().company, c.stored) << "set, " << c.name;

        QJsonObject row{{"company", c.text}};
        // The over-long text goes straight into the file, bypassing setValue, so the cut on load
        // is tested on its own.
        writeFile(path, fileWithRow(QJsonDocument(row).toJson()));
        LoginTable loaded;
        loaded.loadFromFile(path);
        EXPECT_EQ(loaded.row().company, c.stored) << "loaded, " << c.name;
    }
}

TEST_F(MemTableFile, FieldsTheTableDoesNotDeclareAreDropped)
{
    // An undeclared password field and a null username. The first must be dropped and the second
    // read as empty text.
    writeFile(path, fileWithRow(R"({"company": "Firma", "password": "secret", "username": null})"));
    LoginTable table;
    table.loadFromFile(path);
    EXPECT_EQ(table.row().company, "Firma");
    EXPECT_EQ(table.row().username, "");
    table.saveToFile(path);
    // After a load, a save writes only the declared fields, so the undeclared value is not carried
    // into the new file.
    EXPECT_FALSE(readAll(path).contains("secret"));
}

#ifdef Q_OS_UNIX
TEST_F(MemTableFile, FailedSaveLeavesThePreviousFileWhole)
{
    LoginTable table;
    // A first save that succeeds gives the content that must survive the failed save.
    table.fill({"Firma veche", "ion"});
    table.saveToFile(path);
    const QByteArray before = readAll(path);

    // A row different from the saved one, so a partly written file could not match the earlier
    // content.
    table.fill({QString(200, 'n'), "maria"});
    {
        // 16 bytes is smaller than any file saved here, so the save fails with EFBIG. The block
        // ends the guard before the reads below.
        FileSizeLimit diskFull(16);
        try {
            table.saveToFile(path);
            ADD_FAILURE() << "the save did not fail";
        } catch (const Error &e) {
            // The message names the path and the system's text for EFBIG.
            EXPECT_EQ(e.message(), QStringLiteral("Cannot write file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        }
    }
    EXPECT_EQ(readAll(path), before);
    // Hidden files are listed too. Whatever the failed save wrote besides the target must be gone,
    // leaving only the original file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ZubPirel.json"});
}
#endif

TEST_F(MemTableFile, SaveWhereNoFileCanBeCreatedFails)
{
    // Three targets where no file can be created: an existing directory, a path under a regular
    // file, and a path under a directory that does not exist.
    writeFile(dir.filePath("plain"), "x");
    QDir(dir.path()).mkdir("folder");
    for (const QString &target : {dir.filePath("folder"), dir.filePath("plain/ZubPirel.json"), dir.filePath("missing/ZubPirel.json")}) {
        LoginTable table;
        table.fill({"Firma", "ion"});
        try {
            table.saveToFile(target);
            ADD_FAILURE() << qPrintable(target);
        } catch (const Error &e) {
            // The message must start with the path in native separators and carry a reason after
            // it. The next check requires it to be longer than that prefix alone.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(target)))) << e.what();
            EXPECT_GT(e.message().size(), QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(target)).size()) << e.what();
        }
    }
}

TEST_F(MemTableFile, BadFileLeavesTheTableOpenAndEmpty)
{
    // Valid JSON followed by twice the allowed size in spaces, so only the size check can reject
    // it.
    const QByteArray tooLarge = fileWithRow(R"({"company": "Firma"})") + QByteArray(2 * MemTable::maxFileSize, ' ');
    const struct {
        const char *name;
        // Writes or prepares what is to be loaded and returns its path. It runs in its own round,
        // just before the load.
        std::function<QString()> make; // the path to load
    } cases[] = {
        {"empty", [&] { writeFile(path, ""); return path; }},
        {"blank", [&] { writeFile(path, " \n"); return path; }},
        {"not JSON", [&] { writeFile(path, "company=Firma"); return path; }},
        {"cut short", [&] { writeFile(path, fileWithRow(R"({"company": "Fir)")); return path; }},
        {"an array", [&] { writeFile(path, "[]"); return path; }},
        {"no rows", [&] { writeFile(path, R"({"table": "dsLogin", "fields": []})"); return path; }},
        {"rows not a list", [&] { writeFile(path, R"({"table": "dsLogin", "fields": [], "rows": {}})"); return path; }},
        {"another table", [&] { writeFile(path, R"({"table": "dsOther", "fields": [], "rows": []})"); return path; }},
        {"a row not an object", [&] { writeFile(path, fileWithRow(R"("Firma")")); return path; }},
        {"a number for a text", [&] { writeFile(path, fileWithRow(R"({"company": 12})")); return path; }},
        {"a list for a text", [&] { writeFile(path, fileWithRow(R"({"company": "a", "username": ["ion"]})")); return path; }},
        {"larger than allowed", [&] { writeFile(path, tooLarge); return path; }},
        {"a folder", [&] { QDir(dir.path()).mkdir("folder.json"); return dir.filePath("folder.json"); }},
        {"missing", [&] { return dir.filePath("missing.json"); }},
        // Reports no size and never ends: only a bounded read survives it.
        {"an endless device", [] { return QStringLiteral("/dev/zero"); }},
#ifdef Q_OS_UNIX
        // Its open would wait for a writer that never comes.
        {"a FIFO", [&] { QFile::remove(dir.filePath("fifo.json")); mkfifo(QFile::encodeName(dir.filePath("fifo.json")).constData(), 0600); return dir.filePath("fifo.json"); }},
        // Leads to a file that is not the program's.
        {"a link to a good file", [&] { writeFile(dir.filePath("other.json"), fileWithRow(R"({"company": "Alta"})")); QFile::remove(dir.filePath("link.json")); QFile::link(dir.filePath("other.json"), dir.filePath("link.json")); return dir.filePath("link.json"); }},
#endif
    };
    // Each round loads a bad path into a table holding one row. Every case must throw, leave the
    // table open with no rows, emit contentReset exactly once, and still let a new row be saved
    // and loaded back.
    for (const auto &c : cases) {
        LoginTable table;
        table.fill({"Firma", "ion"});
        const QString bad = c.make();
        int resets = 0;
        // Connected after fill, so the only reset counted is the one from the failed load.
        QObject::connect(&table, &MemTable::contentReset, [&] { ++resets; });
        try {
            table.loadFromFile(bad);
            ADD_FAILURE() << c.name << ": the load did not fail";
        } catch (const Error &e) {
            // The message must quote the path it failed on, in native separators.
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(bad)))) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(table.isOpen()) << c.name;
        EXPECT_EQ(table.recordCount(), 0) << c.name;
        EXPECT_EQ(resets, 1) << c.name;

        // The table must still work after the failure: a new fill, save and fresh load give back
        // the new row.
        table.fill({"Firma noua", "maria"});
        table.saveToFile(path);
        LoginTable next;
        next.loadFromFile(path);
        EXPECT_EQ(next.row().company, "Firma noua") << c.name;
        // Removes the directory that the "a folder" case makes, so it does not remain for the
        // rounds after it. In other rounds it does nothing.
        QDir(dir.filePath("folder.json")).removeRecursively();
    }
}
