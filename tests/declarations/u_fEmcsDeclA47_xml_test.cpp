// The written declaration read back as XML: a file the server's rows broke is told with its place,
// and still holds exactly what the server gave.
#include "support/casename.h"
#include "declarationwindow.h"

#include <QDir>
#include <QLabel>

using korvat::test::DeclarationWindow;

namespace {

const QString broken = QStringLiteral("Declaratia a fost salvata, dar fisierul nu este un XML corect ");
const QString advice = QStringLiteral(". Nu il incarcati asa; corectati datele din care provine si generati-l din nou.");

// The rows a declaration function returns, as the file holds them.
QByteArray fileOf(const std::vector<std::optional<QString>> &rows)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const auto &row : rows)
        bytes += (row ? row->toUtf8() : QByteArray()) + "\r\n";
    return bytes;
}

} // namespace

TEST_F(DeclarationWindow, BrokenRowIsToldWithItsLineAndColumn)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const struct {
        const char *name;
        std::vector<std::optional<QString>> rows;
        QString told;   // "" for a file that is XML
    } cases[] = {
        {"an article name with an unescaped &",
         {head, "<declaratieA47 anexa=\"19\">", "<achizitie articol=\"Vin & apa\"/>", "</declaratieA47>"},
         broken + "(linia 3, coloana 25): un \"&\" care nu este scris \"&amp;\"" + advice
             + "\nLinia 3: <achizitie articol=\"Vin & apa\"/>\nExpected '#' or '[a-zA-Z]', but got ' '."},
        {"a partner name with an unescaped <",
         {head, "<declaratieA47>", "<achizitie furnizor=\"Alfa <SRL>\"/>", "</declaratieA47>"},
         broken + "(linia 3, coloana 27): un \"<\" care nu este scris \"&lt;\"" + advice
             + "\nLinia 3: <achizitie furnizor=\"Alfa <SRL>\"/>\nUnexpected '<'."},
        {"the closing rows missing",
         {head, "<declaratieA47>", "<achizitii>"},
         broken + "(linia 4, coloana 1): documentul se termina inainte de a fi complet" + advice
             + "\nPremature end of document."},
        {"the same rows escaped",
         {head, "<declaratieA47>", "<achizitie articol=\"Vin &amp; apa\" furnizor=\"Alfa &lt;SRL&gt;\"/>",
          "</declaratieA47>"},
         ""},
    };
    window->showModeless();
    for (const auto &c : cases) {
        errors.clear();
        replaceDeclaration(c.rows);
        choose("RO0012345DI01");
        // The case's name made fit for a file name on every system (no "<" on Windows).
        answer = dir.filePath(QString::fromStdString(korvat::test::caseName(c.name)) + ".xml");
        generate();
        EXPECT_EQ(errors, c.told.isEmpty() ? QStringList() : QStringList{c.told}) << c.name;
        EXPECT_EQ(bytesOf(*answer), fileOf(c.rows)) << c.name;
        EXPECT_EQ(window->LabelPathSave->text(), QDir::toNativeSeparators(*answer)) << c.name;
    }
}
