// The clerk's keys as on Windows, pressed into the windows that have the keyboard: drop-down calendars
// and lists, Enter at the end of a row, Enter and Space on buttons; and the questions' Da and Nu.
#include "excise/excise_world.h"

#include "app/u_fMenuEMCS.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/u_fEmcsFacturiFurnizor.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

using namespace excise_test;

namespace {

// Stands in for the login dialog: counts its showings and ends at once.
class CountingLogin : public QDialog {
public:
    using QDialog::QDialog;
    // Each call of exec() adds one, so the Login case can tell that Enter on the menu's button
    // opened the dialog exactly once.
    int shown = 0;
    // Returns at once without opening a modal loop, so a key that opens the login dialog cannot
    // block the test.
    int exec() override
    {
        ++shown;
        return 2;
    }
};

// A key and its modifiers: one entry of a case's key list, sent by press().
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The World holds the database, the connection and the messages the clerk was told. The windows
// live in unique_ptrs so each case's arrange step can replace the window the previous case left
// behind.
class Keyboard : public ::testing::Test {
protected:
    World world;
    std::unique_ptr<TfEmcsFacturiFurnizor> invoices;
    std::unique_ptr<TfEmcsDeclA47> declaration;
    std::unique_ptr<TfMenuEMCS> menu;
    std::unique_ptr<CountingLogin> login;
    // Counted by the slot countClicks() connects, and set back to zero before every case.
    int clicks = 0;

    // The doc_poz insert copies the key of each invoice from doc, so each of the two invoices gets
    // one position line.
    void SetUp() override
    {
        // Two invoices of the last days, with a fixed reference date, and one authorisation.
        world.db.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, data_doc_ue_baza, tip_doc_ue_baza, "
                      "nr_doc_ue_baza) values "
                      "(current_date - 2, 'FactFI', 'FI-1', 'Alfa', '2026-02-10', 'eDA', 'ARC-1'), "
                      "(current_date - 1, 'FactFI', 'FI-2', 'Beta', '2026-02-20', 'eDA', 'ARC-2');"
                      "insert into doc_poz (data_doc, tip_doc, nr_doc, scv, acciza_id) "
                      "select data_doc, tip_doc, nr_doc, 1, 10 from doc;"
                      "insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) "
                      "values ('RO0012345DI01', 'destinatar inregistrat')");
    }

    // Also runs after a test that failed part way, so no popup or cell editor outlives its test.
    void TearDown() override { closeWindows(); }

    // Before the windows go: an open cell editor would meet its grid's query gone when the focus
    // leaves it.
    void closeWindows()
    {
        // Popups go first: a calendar or list that drops down over a cell editor must close before
        // that editor is discarded.
        closePopups();
        if (invoices) {
            // Discarding has to come before hide(), because hiding moves the focus out of the
            // editor.
            invoices->cxGrid1->tableView()->discardOpenEditor();
            invoices->hide();
        }
        // Either pointer is null when the cases so far never opened that window.
        for (QWidget *window : std::initializer_list<QWidget *>{declaration.get(), menu.get()})
            if (window)
                window->hide();
    }

    static void closePopups()
    {
        // Closing the top popup can leave another one active under it, so the loop runs until none
        // is left.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    static void bringToFront(QWidget *window)
    {
        // Showing alone is not enough: press() sends keys to the window that has the focus, so the
        // window must be active first. The ASSERT returns only from this helper.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The start date is the first of June 2023 (today the 29th of July) and Cauta has listed both
    // invoices.
    TfEmcsFacturiFurnizor &invoiceWindow()
    {
        // Each call builds a new window; assigning the pointer destroys the one an earlier case
        // made.
        invoices = std::make_unique<TfEmcsFacturiFurnizor>(world.dmCon, nullptr);
        // The window reads its dates from this clock instead of the system date, so the default
        // start date is the same on every run.
        invoices->today = [] { return QDate(2023, 7, 29); };
        bringToFront(invoices.get());
        // Clicking Cauta runs the query; the row count checks that the grid lists the two invoices
        // SetUp inserted.
        QTest::mouseClick(invoices->ButtonCauta, Qt::LeftButton);
        EXPECT_EQ(invoices->cxGrid1->model()->rowCount(), 2);
        return *invoices;
    }

    TfEmcsDeclA47 &declarationWindow()
    {
        declaration = std::make_unique<TfEmcsDeclA47>(world.dmCon, nullptr);
        declaration->today = [] { return QDate(2023, 7, 29); };
        bringToFront(declaration.get());
        return *declaration;
    }

    // The connection goes away with the button, which is destroyed when the next case builds a new
    // window.
    void countClicks(QPushButton *button)
    {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // Focus on the button makes it the target of the Enter or Space that follows.
        button->setFocus();
    }

    // A key as the clerk presses it: into the window that has the keyboard, which gives it to its
    // focus widget or to the popup open over it.
    static void press(const Key &key)
    {
        // The key goes to the QWindow rather than to a widget, so Qt routes it to the focus widget
        // or to an open popup, as it does for a real key. The test fails when no window has the
        // keyboard.
        QWindow *window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key.key, key.modifiers);
    }

    static QString popup()
    {
        // A date editor's drop-down is either a calendar widget or a frame holding one. Any other
        // popup counts as a list.
        QWidget *open = QApplication::activePopupWidget();
        if (!open)
            return QStringLiteral("closed");
        return qobject_cast<QCalendarWidget *>(open) || open->findChild<QCalendarWidget *>() ? QStringLiteral("calendar")
                                                                                             : QStringLiteral("list");
    }

    // Where the grid's keyboard is, what its editor holds, and what drops down over it.
    QString grid()
    {
        // Builds text such as "FI-1 data_doc_ue_baza, editing 10.02.2026, calendar": the invoice
        // number of the current row, the field of the current column, the open editor's text and
        // the popup.
        DataGridView *grid = invoices->cxGrid1;
        const QModelIndex current = grid->tableView()->currentIndex();
        QString editor = QStringLiteral("not editing");
        if (QWidget *open = grid->tableView()->openEditor()) {
            if (auto *combo = qobject_cast<QComboBox *>(open))
                editor = QStringLiteral("editing ") + combo->currentText();
            else if (auto *line = qobject_cast<QLineEdit *>(open))
                editor = QStringLiteral("editing ") + line->text();
        }
        return QStringLiteral("%1 %2, %3, %4")
            .arg(shown(grid, current.row(), QStringLiteral("nr_doc")), grid->model()->columns()[size_t(current.column())].field,
                 editor, popup());
    }

    // The reference number the server holds for the invoice, and whether the list still edits a row.
    QString stored(const char *number)
    {
        // When the list is still in Edit state, the row has not been written; the suffix puts that
        // in the compared text. The number is always one of the test's own literals.
        return world.db.scalar(QStringLiteral("select nr_doc_ue_baza from doc where nr_doc = '%1'").arg(number))
               + (invoices->dsDocFactF.state() == korvat::pg::Query::State::Edit ? QStringLiteral(", in editing")
                                                                                  : QString());
    }
};

TEST_F(Keyboard, KeysAsOnWindows)
{
    // Ctrl+Tab and Ctrl+Shift+Tab are the keys the grid cases use to leave the grid.
    const Key altDown{Qt::Key_Down, Qt::AltModifier}, f4{Qt::Key_F4}, enter{Qt::Key_Return}, esc{Qt::Key_Escape},
        space{Qt::Key_Space}, right{Qt::Key_Right}, down{Qt::Key_Down}, pageUp{Qt::Key_PageUp},
        pageDown{Qt::Key_PageDown}, tab{Qt::Key_Tab}, backTab{Qt::Key_Tab, Qt::ShiftModifier},
        ctrlTab{Qt::Key_Tab, Qt::ControlModifier}, ctrlBackTab{Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier};
    // Every arrange step calls invoiceWindow() or declarationWindow(), so each case starts on a
    // freshly built window.
    const auto startDate = [this] {
        invoiceWindow().cxDateEditDataIncep->setFocus();
    };
    const auto emptyStartDate = [this] {
        // An empty value makes the calendar open on the real current date, which is why that
        // case's expected date comes from QDate::currentDate().
        invoiceWindow().cxDateEditDataIncep->setValue({});
        invoices->cxDateEditDataIncep->setFocus();
    };
    // An empty date prints as an empty string, giving "closed " for the case where Esc leaves it
    // empty.
    const auto startDateNow = [this] {
        return popup() + QLatin1Char(' ') + invoices->cxDateEditDataIncep->value().toString(Qt::ISODate);
    };
    const auto month = [this] { declarationWindow().DateTimePicker1->setFocus(); };
    const auto monthNow = [this] {
        return popup() + QLatin1Char(' ') + declaration->DateTimePicker1->date().toString(Qt::ISODate);
    };
    // The row and field are bound now, and the window is built only when the case's arrange step
    // runs.
    const auto cell = [this](int row, const char *field) {
        return [this, row, field] { clickCell(invoiceWindow().cxGrid1, row, QLatin1String(field)); };
    };
    const auto gridNow = [this] { return grid(); };
    // The reference of the row typed and confirmed with Enter, which goes on to the next cell.
    const auto typed = [this](int row, const char *text) {
        return [this, row, text] { typeIntoCell(invoiceWindow().cxGrid1, row, "nr_doc_ue_baza", QLatin1String(text)); };
    };
    // The filter leaves only FI-1, so row 0 is that invoice and the Enter cases act on a filter's
    // single row.
    const auto filtered = [this] {
        invoiceWindow().cxGrid1->setFilterText(QStringLiteral("nr_doc"), QStringLiteral("FI-1"));
        typeIntoCell(invoices->cxGrid1, 0, "nr_doc_ue_baza", QStringLiteral("ARC-30"));
    };
    // Combines the grid's state with what the server holds, so one string shows both where the
    // keyboard went and whether the row was written.
    const auto written = [this](const char *number) {
        return [this, number] { return grid() + QStringLiteral(" | ") + stored(number); };
    };
    const auto clicked = [this] { return QStringLiteral("clicked %1").arg(clicks); };
    const auto focused = [] {
        const QWidget *focus = QApplication::focusWidget();
        return QStringLiteral("focus on ") + (focus ? focus->objectName() : QStringLiteral("nothing"));
    };


    // A worked example: the start date opens on 2023-06-01, PageUp moves it to 2023-05-01, Down
    // adds a week to give 2023-05-08, and Enter takes that date. For the month picker, PageUp
    // turns 2023-07-29 into 2023-06-29.
    const struct {
        const char *name;
        std::function<void()> arrange;      // opens the window and puts the keyboard where the case starts
        std::vector<Key> keys;
        std::function<QString()> outcome;
        QString expected;                   // the outcome, and what the clerk was told if anything
    } cases[] = {
        {"start date: Alt+Down opens the calendar", startDate, {altDown}, startDateNow, "calendar 2023-06-01"},
        {"start date: F4 opens the calendar", startDate, {f4}, startDateNow, "calendar 2023-06-01"},
        {"start date: Enter takes the day the arrows reach", startDate, {altDown, right, enter}, startDateNow,
         "closed 2023-06-02"},
        {"start date: PageUp and Down move by month and week", startDate, {f4, pageUp, down, enter}, startDateNow,
         "closed 2023-05-08"},
        {"start date: Esc closes the calendar unchanged", startDate, {f4, pageDown, right, esc}, startDateNow,
         "closed 2023-06-01"},
        {"empty start date: the calendar starts from today", emptyStartDate, {altDown, right, enter}, startDateNow,
         "closed " + QDate::currentDate().addDays(1).toString(Qt::ISODate)},
        {"empty start date: Esc leaves it empty", emptyStartDate, {altDown, right, esc}, startDateNow, "closed "},
        {"month: Alt+Down opens the calendar, the month stays", month, {altDown}, monthNow, "calendar 2023-07-29"},
        {"month: F4 opens the calendar", month, {f4}, monthNow, "calendar 2023-07-29"},
        {"month: Enter takes the month and keeps the day", month, {altDown, pageUp, enter}, monthNow,
         "closed 2023-06-29"},
        {"month: Esc closes the calendar unchanged", month, {altDown, pageUp, down, esc}, monthNow,
         "closed 2023-07-29"},
        {"start date: Tab goes on to the next control", startDate, {tab}, focused, "focus on ButtonCauta"},
        {"empty start date: Tab goes on to the next control", emptyStartDate, {tab}, focused, "focus on ButtonCauta"},
        {"month: Tab goes on to the next control", month, {tab}, focused, "focus on cxComboBoxCodEuAcciza"},
        {"month: Shift+Tab goes back to the previous control", month, {backTab}, focused,
         "focus on ButtonGenerareXmlDecl47"},
        {"grid: Ctrl+Tab leaves it for the next control", cell(0, "nr_doc_ue_baza"), {ctrlTab}, focused,
         "focus on cxDateEditDataIncep"},
        {"grid: Ctrl+Shift+Tab leaves it for the previous control", cell(1, "nr_doc_ue_baza"), {ctrlBackTab}, focused,
         "focus on ButtonCauta"},
        {"grid: Ctrl+Tab leaves an open cell editor too, keeping its text", typed(0, "ARC-10"), {ctrlTab},
         [&] { return focused() + QStringLiteral(" | ") + shown(invoices->cxGrid1, 0, QStringLiteral("nr_doc_ue_baza")); },
         "focus on cxDateEditDataIncep | ARC-10"},
        {"date cell: Alt+Down edits and opens the calendar on the row", cell(0, "data_doc_ue_baza"), {altDown},
         gridNow, "FI-1 data_doc_ue_baza, editing 10.02.2026, calendar"},
        {"date cell: F4 edits and opens the calendar", cell(1, "data_doc_ue_baza"), {f4}, gridNow,
         "FI-2 data_doc_ue_baza, editing 20.02.2026, calendar"},
        {"date cell: Enter takes the day the arrows reach", cell(0, "data_doc_ue_baza"), {altDown, right, enter},
         gridNow, "FI-1 data_doc_ue_baza, editing 11.02.2026, closed"},
        {"date cell: Esc closes the calendar unchanged", cell(0, "data_doc_ue_baza"), {f4, pageDown, esc}, gridNow,
         "FI-1 data_doc_ue_baza, editing 10.02.2026, closed"},
        {"combo cell: Alt+Down edits and opens the list on the row", cell(0, "tip_doc_ue_baza"), {altDown}, gridNow,
         "FI-1 tip_doc_ue_baza, editing eDA, list"},
        {"combo cell: F4 edits and opens the list", cell(0, "tip_doc_ue_baza"), {f4}, gridNow,
         "FI-1 tip_doc_ue_baza, editing eDA, list"},
        {"text cell: Alt+Down leaves the row where it is", cell(0, "nr_doc_ue_baza"), {altDown}, gridNow,
         "FI-1 nr_doc_ue_baza, not editing, closed"},
        {"Enter on the last cell of a row goes on to the next row, writing the row", typed(0, "ARC-10"),
         {enter, enter, enter}, written("FI-1"), "FI-2 data_doc, not editing, closed | ARC-10"},
        {"Enter on the last cell of the last row writes it", typed(1, "ARC-20"), {enter, enter, enter},
         written("FI-2"), "FI-2 nir, not editing, closed | ARC-20"},
        {"Enter on the last cell of a filter's only row writes it", filtered, {enter, enter, enter}, written("FI-1"),
         "FI-1 nir, not editing, closed | ARC-30"},
        {"Enter presses Cauta", [&] { countClicks(invoiceWindow().ButtonCauta); }, {enter}, clicked, "clicked 1"},
        {"Space presses Cauta", [&] { countClicks(invoiceWindow().ButtonCauta); }, {space}, clicked, "clicked 1"},
        // Without an authorisation chosen it says so.
        {"Enter presses Generare XML", [&] { countClicks(declarationWindow().ButtonGenerareXmlDecl47); }, {enter},
         clicked, "clicked 1 | told: Alegeti codul de acciza pentru care se genereaza declaratia."},
        {"Enter in the authorisation box presses no button",
         [&] {
             // countClicks() puts the focus on the button, and the next line moves it to the combo
             // box, so Enter reaches the combo box and the count has to stay at zero.
             countClicks(declarationWindow().ButtonGenerareXmlDecl47);
             declaration->cxComboBoxCodEuAcciza->setFocus();
         },
         {enter}, clicked, "clicked 0"},
        {"Enter presses the menu's Login",
         [&] {
             // The menu gets the counting dialog as its login and no other windows; the remaining
             // links are null.
             menu = std::make_unique<TfMenuEMCS>();
             login = std::make_unique<CountingLogin>(menu.get());
             menu->setLinks({&world.dmCon, login.get(), nullptr, nullptr, nullptr});
             bringToFront(menu.get());
             menu->ButtonLogin->setFocus();
         },
         {enter}, [&] { return QStringLiteral("login shown %1").arg(login->shown); }, "login shown 1"},
    };
    // Every case starts from zero clicks and no messages, and closes its windows before the next
    // arrange step replaces them.
    for (const auto &c : cases) {
        clicks = 0;
        world.errors.clear();
        c.arrange();
        for (const Key &key : c.keys)
            press(key);
        // Anything the clerk was told is appended to the outcome. An expected string without " |
        // told:" therefore also asserts that no message came up.
        const QString told = world.errors.isEmpty() ? QString() : QStringLiteral(" | told: ") + world.errors.join('|');
        EXPECT_EQ(c.outcome() + told, c.expected) << c.name;
        closeWindows();
    }
    // The reference dates were never written: the calendar's keys changed only the editors.
    EXPECT_EQ(world.db.rows("select data_doc_ue_baza from doc order by nr_doc"), QStringList({"2026-02-10", "2026-02-20"}));
}

// A date of the form the clerk was asked for that does not exist is told as such.
TEST_F(Keyboard, ADayThatDoesNotExistIsToldSo)
{
    const struct {
        const char *typed, *told;
    } cases[] = {
        {"31.02.2026", "Coloana \"dataDocUE\": \"31.02.2026\" nu este o data existenta."},
        {"29.02.2025", "Coloana \"dataDocUE\": \"29.02.2025\" nu este o data existenta."},
        {"10.13.2026", "Coloana \"dataDocUE\": \"10.13.2026\" nu este o data existenta."},
        {"31.02.26", "Coloana \"dataDocUE\": \"31.02.26\" nu este o data de forma zz.ll.aaaa."},
    };
    // All cases share one window; each case cancels its row, so the next one types into the stored
    // row again.
    TfEmcsFacturiFurnizor &w = invoiceWindow();
    for (const auto &c : cases) {
        world.errors.clear();
        typeIntoCell(w.cxGrid1, 0, "data_doc_ue_baza", QString::fromUtf8(c.typed));
        // Exactly one message is expected, with the column's name and the text as it was typed.
        EXPECT_EQ(world.errors, QStringList(QString::fromUtf8(c.told))) << c.typed;
        w.cxGrid1->cancelRow();
    }
}

// The deletion question's buttons are Da and Nu; Nu is the default and Esc's answer.
TEST_F(Keyboard, TheDeletionQuestionAnswersDaOrNu)
{
    const struct {
        const char *answer;
        std::function<void(QMessageBox *)> give;
        // Enter and Esc both answer Nu, so both invoices stay; only Da deletes FI-1.
        int invoicesLeft;
    } cases[] = {
        {"Enter", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }, 2},
        {"Esc", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, 2},
        {"Da", [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, 1},
    };
    TfEmcsFacturiFurnizor &w = invoiceWindow();
    for (const auto &c : cases) {
        QStringList buttons;
        QString caption, defaultButton;
        // A zero timer fires inside the question's own event loop, once the box is up. It records
        // the caption and buttons and then answers. The ASSERT returns only from the lambda.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            c.give(box);
        });
        clickCell(w.cxGrid1, 0, QStringLiteral("nr_doc"));
        // The key press returns only after the box is answered, so the values the lambda recorded
        // are set by the time the checks below run.
        QTest::keyClick(w.cxGrid1->tableView(), Qt::Key_Delete, Qt::ControlModifier);
        // The order of the buttons depends on the platform's style, so they are compared sorted.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Da", "Nu"})) << c.answer;
        EXPECT_EQ(defaultButton, "Nu") << c.answer;
        EXPECT_EQ(caption, world.app.title()) << c.answer;
        // The count comes back as text from scalar(), so it is compared with a number turned into
        // a string.
        EXPECT_EQ(world.db.scalar("select count(*) from doc"), QString::number(c.invoicesLeft)) << c.answer;
    }
    // None of the three answers told the clerk anything.
    EXPECT_EQ(world.errors, QStringList());
}

} // namespace
