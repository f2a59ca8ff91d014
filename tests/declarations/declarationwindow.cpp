/*
 * Sets up the declaration window against a test ERP database that holds three authorisations. The
 * window's date, machine folder and save-dialog answer are routed to fields that a test can change
 * at any time, because each lambda reads them through this. The helpers then drive the window like
 * a clerk: replaceDeclaration redefines the server function that supplies the file's rows, choose,
 * type and pickInCalendar set the inputs, generate clicks and waits, and calls, bytesOf and
 * entriesOf read back the results.
 */
#include "declarationwindow.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace korvat::test {

DeclarationWorld::DeclarationWorld()
{
    EXPECT_TRUE(dir.isValid());
    folder = dir.path();
    // Only the message text is kept, in the order shown; the title is dropped.
    app.setErrorPresenter([this](const QString &, const QString &text) { errors << text; });
    db.configure(dmCon.conZub);
    db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values "
            "('RO0012345DI02', 'destinatar inregistrat'), ('RO0012345DI01', 'destinatar inregistrat'), "
            "('RO0012345AF01', 'antrepozit fiscal')");
    // window is declared last, so it is destroyed before the menu, dmCon and db it was built on.
    window = std::make_unique<TfEmcsDeclA47>(dmCon, &menu);
    window->today = [this] { return today; };
    window->machineFolder = [this] { return folder; };
    window->SaveDialog1->answer = [this](const forms::SaveDialog &dialog) {
        // Each opening of the dialog is recorded, even when answer is empty.
        proposed << dialog.fileName();
        return answer;
    };
}

void DeclarationWorld::replaceDeclaration(const std::vector<std::optional<QString>> &rows)
{
    QStringList values;
    // Dollar quoting lets a row hold single quotes without escaping, and nullopt becomes a bare
    // null; {"<a>", nullopt} gives $v$<a>$v$,null.
    for (const auto &row : rows)
        values << (row ? QStringLiteral("$v$%1$v$").arg(*row) : QStringLiteral("null"));
    // with ordinality and order by n return the rows in the vector's order; an empty vector gives
    // array[]::text[], so the function returns no rows.
    db.exec(QStringLiteral(
                "create or replace function o_emcs_xml_anexa19(pdata date, pemcseucodaccizadepozit text) "
                "returns table (o_emcs_xml_anexa19 text) language sql as $f$ "
                "select r from unnest(array[%1]::text[]) with ordinality as u (r, n) order by n $f$")
                .arg(values.join(QLatin1Char(','))));
}

void DeclarationWorld::choose(const QString &authorisation)
{
    QComboBox *box = window->cxComboBoxCodEuAcciza;
    const int index = box->findText(authorisation);
    // A failed lookup only leaves choose, so the test runs on with the previous selection.
    ASSERT_GE(index, 0) << authorisation.toStdString();
    box->setCurrentIndex(index);
}

void DeclarationWorld::type(const QString &text)
{
    QLineEdit *edit = window->cxComboBoxCodEuAcciza->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
}

void DeclarationWorld::pickInCalendar(const QDate &day)
{
    QCalendarWidget *calendar = window->DateTimePicker1->calendarWidget();
    calendar->setSelectedDate(day);
    // The Return key goes to the calendar's inner table view, where a clerk's Enter would land.
    QTest::keyClick(calendar->findChild<QTableView *>(), Qt::Key_Return);
}

void DeclarationWorld::generate()
{
    QTest::mouseClick(window->ButtonGenerareXmlDecl47, Qt::LeftButton);
    // The file's reading runs beside the window; what it finds is told once it is done.
    window->declarationCheck->wait();
}

QStringList DeclarationWorld::calls()
{
    return db.rows("select to_char(pdata, 'YYYY-MM-DD'), cod from emcs_anexa19_apel order by id");
}

QByteArray DeclarationWorld::bytesOf(const QString &path)
{
    QFile file(path);
    // A marker, so that a missing file never compares equal to an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList DeclarationWorld::entriesOf(const QString &folder)
{
    // Hidden and system entries count, so anything left beside a written file shows in a
    // comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace korvat::test
