/*
 * Tests for the A47 declaration window (TfEmcsDeclA47) that cover the authorisation list, the two
 * server executions each generation makes, refusing an authorisation that is not in the list, the
 * proposed file name and folder, the save dialog, the path link, the month picker's layout and the
 * XML the demo data yields. Each test sets fixture state such as today, answer, folder or the
 * server's declaration rows, and then calls generate(). It then checks what the fixture captured:
 * errors, proposed, calls(), the files in dir and the text of LabelPathSave. Several tests run
 * their cases in sequence on one window, so a case can depend on the state the previous case left.
 */
#include "declarationwindow.h"

#include "excise/excise_world.h"
#include "excise/u_fEmcsFacturiFurnizor.h"

#include "platform/shell/open.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

using namespace korvat;
using korvat::test::DeclarationWindow;

namespace {

// The error expected whenever the chosen text is not one of the listed authorisations; the checks
// use contains(), so the shown error may carry more text around it.
const QString noAuthorisation = QStringLiteral("Alegeti codul de acciza pentru care se genereaza declaratia.");

// Returns the box's entries in order; a box with no entries gives an empty list.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST_F(DeclarationWindow, AuthorisationListIsFilledOnceAndKeptBetweenShowings)
{
    // Renaming the table makes the first showing's query fail, so step one expects one error and
    // an empty list; step two renames the table back.
    db.exec("alter table emcs_autorizatie rename to emcs_autorizatie_x");
    // Each step gives the SQL run before the showing, the day today() returns, the expected
    // entries, whether exactly one error is expected, and the expected current text.
    const struct {
        const char *step;
        const char *sqlBefore;
        QDate today;
        QStringList items;
        bool error;
        const char *text;
    } steps[] = {
        {"the query fails", "", {2023, 7, 29}, {}, true, ""},
        {"no registered consignee", "alter table emcs_autorizatie_x rename to emcs_autorizatie; "
                                    "delete from emcs_autorizatie where tip_autorizatie <> 'antrepozit fiscal'",
         {2023, 8, 2}, {}, false, ""},
        {"asked again while the list is empty",
         "insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values "
         "('RO0012345DI02', 'destinatar inregistrat'), ('RO0012345DI01', 'destinatar inregistrat')",
         {2024, 1, 31}, {"RO0012345DI01", "RO0012345DI02"}, false, ""},
        {"not asked again once filled",
         "insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values ('RO0012345DI00', 'destinatar inregistrat')",
         {2024, 2, 29}, {"RO0012345DI01", "RO0012345DI02"}, false, "RO0012345DI02"},
    };
    // Steps are cumulative: the database changes and the entry chosen at the end of a step carry
    // over into the next step.
    for (const auto &s : steps) {
        // An empty sqlBefore means the step changes nothing in the database.
        if (*s.sqlBefore)
            db.exec(QString::fromLatin1(s.sqlBefore));
        errors.clear();
        today = s.today;
        // Hiding before showModeless makes every step a fresh showing of the same window object.
        window->hide();
        window->showModeless();
        // Step two keeps only 'antrepozit fiscal' rows and lists nothing. Step three inserts DI02
        // before DI01 yet expects DI01 first, so the list is ordered by number. Step four adds
        // DI00 but still expects two entries, so a list that was already filled is not read again.
        EXPECT_EQ(itemsOf(window->cxComboBoxCodEuAcciza), s.items) << s.step;
        EXPECT_EQ(errors.size(), s.error ? 1 : 0) << s.step << ": " << errors.join(" / ").toStdString();
        EXPECT_EQ(window->DateTimePicker1->date(), s.today) << s.step;
        // Filling the list selects nothing, and the clerk's choice outlives a showing.
        EXPECT_EQ(window->cxComboBoxCodEuAcciza->currentText(), s.text) << s.step;
        // Choosing DI02 after a filled step is why step four expects DI02 as the current text.
        if (!s.items.isEmpty())
            choose("RO0012345DI02");
    }
}

TEST_F(DeclarationWindow, ServerIsAskedTwiceForThePickedDayAndTheProposalNamesItsMonth)
{
    window->showModeless();
    const struct {
        const char *step;
        QDate pick;     // invalid: the day the showing set
        const char *authorisation;
        const char *day;
        const char *name;
        const char *month;
    } steps[] = {
        {"today as the showing set it", {}, "RO0012345DI02", "2023-07-29", "EMCS_RO0012345DI02_iul.-2023.xml",
         "luna=\"07\" an=\"2023\""},
        {"a day picked in the calendar", {2024, 3, 17}, "RO0012345DI01", "2024-03-17",
         "EMCS_RO0012345DI01_mar.-2024.xml", "luna=\"03\" an=\"2024\""},
        {"another month", {2024, 11, 5}, "RO0012345DI01", "2024-11-05", "EMCS_RO0012345DI01_nov.-2024.xml",
         "luna=\"11\" an=\"2024\""},
    };
    // Accumulates across steps, because calls() is expected to return every recorded execution so
    // far; each generation appends the same "day|authorisation" twice.
    QStringList expectedCalls;
    for (const auto &s : steps) {
        if (s.pick.isValid())
            pickInCalendar(s.pick);
        choose(s.authorisation);
        // The path the save dialog is made to return is named after the step, so each step writes
        // its own file.
        const QString saved = dir.filePath(QString::fromLatin1(s.step));
        answer = saved;
        // Cleared so that only this generation's proposal is compared.
        proposed.clear();
        generate();
        ASSERT_EQ(errors, QStringList()) << s.step;

        // For example, step two expects "2024-03-17|RO0012345DI01" twice.
        const QString call = QString::fromLatin1(s.day) + '|' + s.authorisation;
        expectedCalls << call << call;
        EXPECT_EQ(calls(), expectedCalls) << s.step;
        // Counts the distinct sesiune values among the two newest rows of emcs_anexa19_apel by id;
        // a count of 1 means both rows share one value.
        EXPECT_EQ(db.rows("select count(distinct sesiune) from (select sesiune from emcs_anexa19_apel"
                          " order by id desc limit 2) last"),
                  QStringList{"1"})
            << s.step << ": both executions over one connection";
        // The proposal is EMCS_<authorisation>_<abbreviated month>-<year>.xml in dir; for example,
        // 2024-11-05 with DI01 gives EMCS_RO0012345DI01_nov.-2024.xml.
        EXPECT_EQ(proposed, QStringList{dir.filePath(QString::fromLatin1(s.name))}) << s.step;
        // The file holds this generation's declaration, not the previous one's.
        EXPECT_TRUE(bytesOf(saved).contains(s.month)) << s.step;
        // The link shows the path actually saved, with native separators, rather than the proposed
        // one.
        EXPECT_EQ(window->LabelPathSave->text(), QDir::toNativeSeparators(saved)) << s.step;
    }
}

TEST_F(DeclarationWindow, NoAuthorisationChosenStopsBeforeTheServer)
{
    window->showModeless();
    choose("RO0012345DI01");
    // A first successful generation sets the link, so each failing case can check that the link
    // keeps this value.
    answer = dir.filePath("previous.xml");
    generate();
    ASSERT_EQ(errors, QStringList());
    const QString link = window->LabelPathSave->text();

    // Every case expects calls() to stay at 2, the count the first generation left, so none of
    // these generations adds a recorded execution.
    const struct {
        const char *name;
        std::function<void()> act;
        QString error;
        int calls;
    } cases[] = {
        {"nothing chosen", [&] { window->cxComboBoxCodEuAcciza->setCurrentIndex(-1); }, noAuthorisation, 2},
        {"typed over a chosen entry", [&] { choose("RO0012345DI01"); type("RO0012345DI0X"); }, noAuthorisation, 2},
        {"an entry in other letters", [&] { type("ro0012345di01"); }, noAuthorisation, 2},
        {"an entry of the database not in the list",
         [&] { type("RO0012345AF01"); }, noAuthorisation, 2},
        {"the server function fails",
         [&] {
             choose("RO0012345DI01");
             // Replaces the server function with one that always raises; the raised text must
             // appear in the single error.
             db.exec("create or replace function o_emcs_xml_anexa19(pdata date, pemcseucodaccizadepozit text) "
                     "returns table (o_emcs_xml_anexa19 text) language plpgsql as "
                     "$f$ begin raise exception 'declaratia nu se poate genera'; end $f$");
         },
         "declaratia nu se poate genera", 2},
    };
    // Cases run in order on one window, so the last case chooses a listed entry again after the
    // typed texts of the earlier cases.
    for (const auto &c : cases) {
        c.act();
        // Cleared after act(), so only errors from generate() itself are counted.
        errors.clear();
        proposed.clear();
        generate();
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors[0].contains(c.error)) << c.name << ": " << errors[0].toStdString();
        EXPECT_EQ(calls().size(), c.calls) << c.name;
        // Nothing proposed means generation stopped before a file name was proposed.
        EXPECT_EQ(proposed, QStringList()) << c.name;
        EXPECT_EQ(window->LabelPathSave->text(), link) << c.name;
    }
}

TEST_F(DeclarationWindow, CancelWritesNothingAndTheLinkShowsTheProposedPath)
{
    window->showModeless();
    choose("RO0012345DI01");
    // folder is the machine-wide folder; an empty value means none is set, and the proposal then
    // falls back to the standard documents location.
    const struct {
        const char *name;
        QString folder;
        QString link;
    } cases[] = {
        {"machine folder", dir.path(), QDir::toNativeSeparators(dir.filePath("EMCS_RO0012345DI01_iul.-2023.xml"))},
        // Never the program's current folder: the clerk's documents.
        {"no machine folder", "",
         QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  + QStringLiteral("/EMCS_RO0012345DI01_iul.-2023.xml"))},
    };
    for (const auto &c : cases) {
        folder = c.folder;
        // With no answer, the dialog returns no path, as when the clerk cancels; the link must
        // still show the path that was proposed.
        answer.reset();
        generate();
        ASSERT_EQ(errors, QStringList()) << c.name;
        EXPECT_EQ(window->LabelPathSave->text(), c.link) << c.name;
        // The label must be at least as wide as its size hint, so the whole path shows.
        EXPECT_GE(window->LabelPathSave->width(), window->LabelPathSave->sizeHint().width()) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), QStringList()) << c.name;
    }
    // Only *.xml is offered, overwriting is not confirmed, and there is no default suffix, so a
    // name typed without an extension is saved exactly as typed.
    const auto *dialog = window->SaveDialog1;
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.xml"});
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->defaultSuffix(), "");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
}

// Authorisation numbers in the database that would take the file out of its folder, name a device
// or a stream, or read like another number: each entry of the list reads differently, the server is
// asked for the number exactly as the database holds it, and the proposed file stays in the
// machine-wide folder under a name safe on Windows.
TEST_F(DeclarationWindow, HostileAuthorisationsShowDistinctlyAndProposeASafeNameInTheMachineFolder)
{
    // Each case gives the number as stored, its shown text (invisible characters written as
    // <U+XXXX>) and the expected file name. For example, "/../../../x" has ten characters before x
    // and gives ten underscores; "NUL" gets an extra leading underscore; "RO1 ." turns its space
    // and dot into two underscores, which join the separator before the month.
    const struct {
        QString number;
        QString shown;
        QString file;
    } cases[] = {
        {"RO0012345DI00/2024", "RO0012345DI00/2024", "EMCS_RO0012345DI00_2024_iul.-2023.xml"},
        {"/../../../x", "/../../../x", "EMCS_" + QString(10, QLatin1Char('_')) + "x_iul.-2023.xml"},
        {"..\\x:stream", "..\\x:stream", "EMCS____x_stream_iul.-2023.xml"},
        {QStringLiteral("RO0012345DI\u202E10"), "RO0012345DI<U+202E>10", "EMCS_RO0012345DI_10_iul.-2023.xml"},
        {QStringLiteral("RO0012345DI01\u200B"), "RO0012345DI01<U+200B>", "EMCS_RO0012345DI01__iul.-2023.xml"},
        {"NUL", "NUL", "EMCS__NUL_iul.-2023.xml"},
        {"RO1 .", "RO1 .", "EMCS_RO1___iul.-2023.xml"},
    };
    // sqlLiteral quotes each number, so quotes or backslashes inside it reach the table unchanged.
    for (const auto &c : cases)
        db.exec(QStringLiteral("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values (%1, 'destinatar inregistrat')")
                    .arg(korvat::test::sqlLiteral(c.number)));
    window->showModeless();
    QStringList entries;
    for (int i = 0; i < window->cxComboBoxCodEuAcciza->count(); ++i)
        entries << window->cxComboBoxCodEuAcciza->itemText(i);
    // A set as large as the list proves that no two entries read alike.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), entries.size()) << entries.join(" | ").toStdString();
    for (const auto &c : cases) {
        // Entries are chosen by their shown text, not by the stored number.
        choose(c.shown);
        proposed.clear();
        answer.reset();
        generate();
        ASSERT_EQ(errors, QStringList()) << c.number.toStdString();
        EXPECT_EQ(proposed, QStringList{dir.path() + QLatin1Char('/') + c.file}) << c.number.toStdString();
        // The last recorded call must carry the number exactly as stored, not its shown or file
        // form; value() yields an empty string on an empty list, so the check fails instead of
        // indexing past the end.
        EXPECT_EQ(calls().value(calls().size() - 1), QStringLiteral("2023-07-29|") + c.number);
        EXPECT_EQ(window->LabelPathSave->text(), QDir::toNativeSeparators(dir.path() + QLatin1Char('/') + c.file));
    }
    // Every dialog in this test returns no path, so nothing may be written into the folder.
    EXPECT_EQ(entriesOf(dir.path()), QStringList());
}

// The dialog itself, as the clerk sees it: it opens at the proposed name, and a name typed without
// an extension replaces the existing file of that name with no question asked.
TEST_F(DeclarationWindow, SaveDialogProposesTheNameAndReplacesWithoutAsking)
{
    // An existing file with no extension, which the typed name below must replace.
    const QString existing = dir.filePath("declaratie");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old declaration");
    }
    // The server returns a single row, <a/>, so the replaced content is easy to recognise.
    replaceDeclaration({"<a/>"});
    // With no answer set on the dialog, the real modal dialog runs, and the timer below drives it.
    window->SaveDialog1->answer = nullptr;
    window->showModeless();
    choose("RO0012345DI01");

    // The clerk types the name and presses Enter; a question about replacing would be answered yes.
    QStringList shownAtFirst;
    bool askedBeforeReplacing = false;
    // Records whether a message box became the active modal widget, and accepts it so that
    // replacing could go ahead.
    const auto answerQuestion = [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            askedBeforeReplacing = true;
            box->done(QMessageBox::Yes);
        }
    };
    // A zero timer runs once the dialog's modal loop is running; if no file dialog is active, it
    // does nothing.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownAtFirst = dialog->selectedFiles();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(QStringLiteral("declaratie"));
        // Queued before Return so that it runs inside the modal loop of any question that Return
        // raises.
        QTimer::singleShot(0, answerQuestion);
        QTest::keyClick(edit, Qt::Key_Return);
        // Rejects a dialog that is still open so the test cannot hang.
        if (dialog->isVisible())
            dialog->reject();
    });
    generate();

    ASSERT_EQ(errors, QStringList());
    EXPECT_EQ(shownAtFirst, QStringList{dir.filePath("EMCS_RO0012345DI01_iul.-2023.xml")});
    EXPECT_FALSE(askedBeforeReplacing);
    // The file holds a UTF-8 byte order mark, then the row followed by CRLF.
    EXPECT_EQ(bytesOf(existing), QByteArray("\xEF\xBB\xBF" "<a/>\r\n"));
    // The folder holds only "declaratie": no ".xml" file was added next to it.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"declaratie"});
    EXPECT_EQ(window->LabelPathSave->text(), QDir::toNativeSeparators(existing));
}

TEST_F(DeclarationWindow, LinkOpensTheFileItNames)
{
    QStringList opened;
    // setOpener returns the opener it replaces, which is restored at the end of the test.
    const auto previous = shell::setOpener([&](const QString &path) { opened << path; });
    window->showModeless();

    // Before any generation, the link names no file.
    QTest::mouseClick(window->LabelPathSave, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList()) << "a link that names nothing opens nothing";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->cxComboBoxCodEuAcciza->setFocus();
    // Tab from the authorisation box must not stop on a link that names nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window->LabelPathSave) << "a link that names nothing is no Tab stop";

    choose("RO0012345DI01");
    answer = dir.filePath("declaratie.xml");
    generate();
    QTest::mouseClick(window->LabelPathSave, Qt::LeftButton);
    const QString path = QDir::toNativeSeparators(dir.filePath("declaratie.xml"));
    EXPECT_EQ(opened, QStringList{path});

    // From the keyboard: Tab from the authorisation box reaches the link, Enter and Space open it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->cxComboBoxCodEuAcciza->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->LabelPathSave);
    QTest::keyClick(window->LabelPathSave, Qt::Key_Return);
    QTest::keyClick(window->LabelPathSave, Qt::Key_Space);
    // Three opens in all: the click, Return and Space.
    EXPECT_EQ(opened, (QStringList{path, path, path}));
    shell::setOpener(previous);
}

// Month names differ in length between regional settings: month and year show whole, the picker
// keeps its left edge, and it does not run into the box beside it.
TEST_F(DeclarationWindow, MonthPickerShowsMonthAndYearWhole)
{
    // Each locale becomes the default before the window is built; Romanian is restored afterwards
    // for the other tests.
    for (const QLocale &locale : {QLocale(QLocale::Romanian, QLocale::Romania), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        // A new window is built after setDefault so that it takes up the locale, and its today()
        // reads the fixture's day.
        window = std::make_unique<TfEmcsDeclA47>(dmCon, &menu);
        window->today = [this] { return today; };
        window->showModeless();
        QDateEdit *picker = window->DateTimePicker1;
        for (const int year : {2026, 1999}) {
            for (int month = 1; month <= 12; ++month) {
                picker->setDate(QDate(year, month, 15));
                const QLineEdit *edit = picker->findChild<QLineEdit *>();
                const QString text = edit->text();
                // The picker shows the locale's abbreviated month, a dot and the four-digit year.
                EXPECT_EQ(text, locale.toString(QDate(year, month, 15), QStringLiteral("MMM.yyyy")));
                // The edit leaves at least 4 pixels beyond the text's advance width.
                EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(text) + 4)
                    << text.toStdString() << " in " << locale.name().toStdString();
                // The picker keeps x 141 and a minimum width of 70. It leaves more than 10 pixels
                // before Label2, and Label2 ends before the authorisation box.
                EXPECT_EQ(picker->x(), 141);
                EXPECT_GE(picker->width(), 70);
                EXPECT_LT(picker->geometry().right() + 10, window->Label2->x());
                EXPECT_LT(window->Label2->geometry().right(), window->cxComboBoxCodEuAcciza->x());
            }
        }
    }
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
}

// The demo company's declarations, produced by the function the project ships, parsed as XML.
TEST_F(DeclarationWindow, DemoDeclarationIsWellFormedXml)
{
    // Empties the authorisation table, so that only rows added by the demo script remain.
    db.exec("delete from emcs_autorizatie");
    // The demo script is read from the source tree through KORVAT_SOURCE_DIR.
    QFile demo(QStringLiteral(KORVAT_SOURCE_DIR "/db/demo_erp.sql"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    db.exec(QString::fromUtf8(demo.readAll()));
    // The demo's invoices are dated from the day it is loaded.
    const QDate serverToday = QDate::fromString(db.scalar("select current_date::text"), Qt::ISODate);
    // The window's day follows the server's date, not the machine's.
    today = serverToday;
    window->showModeless();

    const struct {
        const char *name;
        int monthsBack;
        const char *authorisation;
        int lines;
        QStringList names;      // partners and articles that must read back as they are
    } cases[] = {
        {"this month", 0, "RO0012345DI01", 7,
         {"A & B <SRL>", "Lichior de visine \"Bunica\" 0.5L", "Whisky 'Highland' 12 ani 0.7L"}},
        {"two months ago", 2, "RO0012345DI01", 8, {"A & B <SRL>"}},
        {"a month without invoices", 6, "RO0012345DI01", 0, {}},
        {"another authorisation", 0, "RO0012345DI02", 0, {}},
    };
    for (const auto &c : cases) {
        // addMonths keeps the day when it can and otherwise clamps it to the end of the target
        // month.
        pickInCalendar(serverToday.addMonths(-c.monthsBack));
        choose(c.authorisation);
        answer = dir.filePath(QString::fromLatin1(c.name) + ".xml");
        generate();
        ASSERT_EQ(errors, QStringList()) << c.name;

        QByteArray bytes = bytesOf(*answer);
        // The first three bytes are the UTF-8 byte order mark and are skipped before parsing.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.name;
        QXmlStreamReader xml(bytes.mid(3));
        int lines = 0;
        QString declared;
        QStringList names;
        // Counts achizitie elements and collects their furnizor and articol attributes, reads
        // nrAchizitii from totaluri, and checks the authorisation and month on declaratieA47.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"achizitie") {
                ++lines;
                names << xml.attributes().value("furnizor").toString() << xml.attributes().value("articol").toString();
            } else if (xml.name() == u"totaluri") {
                declared = xml.attributes().value("nrAchizitii").toString();
            } else if (xml.name() == u"declaratieA47") {
                EXPECT_EQ(xml.attributes().value("nrAutorizatie"), QString::fromLatin1(c.authorisation)) << c.name;
                EXPECT_EQ(xml.attributes().value("luna").toInt(), serverToday.addMonths(-c.monthsBack).month()) << c.name;
            }
        }
        EXPECT_FALSE(xml.hasError()) << c.name << ": " << xml.errorString().toStdString() << " at line "
                                     << xml.lineNumber();
        EXPECT_EQ(lines, c.lines) << c.name;
        // The declared count must equal the counted elements; a month without invoices must
        // declare "0".
        EXPECT_EQ(declared, QString::number(c.lines)) << c.name;
        // These names contain &, <, > and quotes, which must read back decoded exactly as stored.
        for (const QString &n : c.names)
            EXPECT_TRUE(names.contains(n)) << c.name << ": " << n.toStdString();
    }
}

// An invoice the clerk completed in Facturi Furnizor and left in editing is written as the clerk turns
// to the declaration, so that the declaration includes it.
TEST_F(DeclarationWindow, AnInvoiceLeftInEditingIsWrittenBeforeTheDeclarationReadsIt)
{
    // A beer category, one invoice FI-7 dated 2023-07-10 whose base document is ARC-7, and one
    // line of 5 units.
    db.exec("insert into acciza values (10, 'B000', 'Bere');"
            "insert into doc (data_doc, tip_doc, nr_doc, partener, data_doc_ue_baza, tip_doc_ue_baza, nr_doc_ue_baza)"
            " values ('2023-07-10', 'FactFI', 'FI-7', 'Alfa', '2023-07-08', 'eDA', 'ARC-7');"
            "insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id, cantitate)"
            " values ('2023-07-10', 'FactFI', 'FI-7', 1, 10, 5)");
    // The invoice window uses the same connection module as the declaration window.
    TfEmcsFacturiFurnizor invoices(dmCon, nullptr);
    invoices.today = [this] { return today; };
    invoices.showModeless();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&invoices));
    QTest::mouseClick(invoices.ButtonCauta, Qt::LeftButton);
    ASSERT_EQ(excise_test::shownColumn(invoices.cxGrid1, "nr_doc"), QStringList{"FI-7"});
    // After the authorisation is typed, the invoice is still in editing (dsDocFactF in Edit), not
    // yet written.
    excise_test::typeIntoCell(invoices.cxGrid1, 0, "emcs_eu_cod_acciza_depozit", "RO0012345DI01");
    ASSERT_EQ(invoices.dsDocFactF.state(), pg::Query::State::Edit);

    window->showModeless();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // July 2023, the month of FI-7.
    pickInCalendar(QDate(2023, 7, 10));
    choose(QStringLiteral("RO0012345DI01"));
    answer = dir.filePath(QStringLiteral("iulie.xml"));
    generate();
    EXPECT_EQ(errors, QStringList());
    // ARC-7 in the file shows that the edited invoice was written before the declaration read the
    // invoices.
    EXPECT_TRUE(bytesOf(*answer).contains("ARC-7")) << bytesOf(*answer).toStdString();
}
