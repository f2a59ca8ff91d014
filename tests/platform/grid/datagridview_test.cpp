// The grid as the clerk uses it against the sandbox server: editing, posting, cancelling, deleting,
// the editors and the navigator.
#include "gridfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolTip>

namespace korvat::grid::test {
namespace {

class DataGridViewTest : public GridFixture {};

// What a tooltip shows: a tooltip Qt takes for markup is rendered as a rich-text document, whose
// images Qt would load.
struct ShownTip {
    QString text;
    bool image = false;
};
ShownTip shownTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return {tip};
    QTextDocument document;
    document.setHtml(tip);
    return {document.toPlainText(), tip.contains(QLatin1String("<img"), Qt::CaseInsensitive)};
}

enum class Leave { KeyDown, MouseClick, NavigatorNext, EnterOnLastCell };

void leaveRow(DataGridView &grid, Leave how)
{
    GridTableView *view = grid.tableView();
    switch (how) {
    case Leave::KeyDown:
        QTest::keyClick(view, Qt::Key_Down);
        break;
    case Leave::MouseClick:
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(grid.model()->index(2, 0)).center());
        break;
    case Leave::NavigatorNext:
        grid.navigator()->button(GridNavigator::Button::Next)->click();
        break;
    case Leave::EnterOnLastCell:
        view->setCurrentIndex(grid.model()->index(view->currentIndex().row(), grid.model()->columnCount() - 1));
        QTest::keyClick(view, Qt::Key_Return);
        break;
    }
}

class LeaveRowTest : public GridFixture, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveRowTest, PostsTheEditedRowWhenTheClerkLeavesIt)
{
    makeGrid();
    typeInto(0, "name", QStringLiteral("Anx"));
    EXPECT_EQ(query->state(), pg::Query::State::Edit);
    EXPECT_EQ(grid->indicator()->markOf(0), IndicatorHeader::Mark::Editing);
    leaveRow(*grid, GetParam());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(db.scalar(QStringLiteral("select name from t where id = 1")), QStringLiteral("Anx"));
    EXPECT_EQ(query->state(), pg::Query::State::Browse);
    EXPECT_EQ(grid->currentRow(), query->currentRow());
    EXPECT_NE(grid->currentRow(), 0);
    EXPECT_EQ(grid->indicator()->markOf(grid->currentRow()), IndicatorHeader::Mark::Current);
}

// The server refuses a negative quantity (CHECK constraint): the clerk stays on the row, with the
// value typed, and the window's afterScroll does not run.
TEST_P(LeaveRowTest, FailedPostKeepsTheClerkOnTheEditedRow)
{
    makeGrid();
    typeInto(0, "qty", QStringLiteral("-5"));
    leaveRow(*grid, GetParam());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("t_qty_check"))) << errors[0].toStdString();
    EXPECT_EQ(query->currentRow(), 0);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(query->state(), pg::Query::State::Edit);
    EXPECT_EQ(shown(0, "qty"), QStringLiteral("-5"));
    EXPECT_EQ(grid->indicator()->markOf(0), IndicatorHeader::Mark::Editing);
    EXPECT_EQ(db.scalar(QStringLiteral("select qty from t where id = 1")), QStringLiteral("10"));

    // The clerk corrects the value and leaves again.
    typeInto(0, "qty", QStringLiteral("5"));
    leaveRow(*grid, GetParam());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select qty from t where id = 1")), QStringLiteral("5"));
    EXPECT_EQ(scrolls, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveRowTest,
                         ::testing::Values(Leave::KeyDown, Leave::MouseClick, Leave::NavigatorNext,
                                           Leave::EnterOnLastCell));

TEST_F(DataGridViewTest, NavigatorPostWritesOnlyTheChangedColumns)
{
    // A column trigger fires when its column is in the UPDATE's SET list, changed or not.
    db.exec(QStringLiteral("create table log (col text);"
                           "create function log_col() returns trigger language plpgsql as $$"
                           " begin insert into log values (tg_argv[0]); return new; end $$;"));
    for (const char *col : {"id", "name", "born", "price", "qty", "note"})
        db.exec(QStringLiteral("create trigger t_%1 before update of %1 on t for each row"
                               " execute function log_col('%1')").arg(QLatin1String(col)));
    makeGrid();
    typeInto(1, "price", QStringLiteral("2,75"));
    typeInto(1, "qty", QStringLiteral("3"));
    typeInto(1, "name", QStringLiteral("bob"));     // typed as it was: not a change
    click(GridNavigator::Button::Post);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(query->state(), pg::Query::State::Browse);
    EXPECT_EQ(db.rows(QStringLiteral("select col from log order by col")),
              (QStringList{QStringLiteral("price"), QStringLiteral("qty")}));
    EXPECT_EQ(db.rows(QStringLiteral("select price, qty from t where id = 2")), QStringList{QStringLiteral("2.75|3")});

    // A row whose cells were typed over with their own values is not written at all.
    db.exec(QStringLiteral("delete from log"));
    typeInto(2, "name", QStringLiteral("Cora"));
    typeInto(2, "qty", QStringLiteral("7"));
    click(GridNavigator::Button::Post);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from log")), QStringLiteral("0"));
}

class CancelTest : public GridFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelTest, CancelRestoresTheRow)
{
    makeGrid();
    typeInto(0, "name", QStringLiteral("Zed"));
    QTest::keyClick(openEditor(0, "born"), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid->tableView()->openEditor(), Qt::Key_Return);
    EXPECT_EQ(shown(0, "born"), QString());
    if (GetParam())
        click(GridNavigator::Button::Cancel);
    else
        QTest::keyClick(grid->tableView(), Qt::Key_Escape);
    EXPECT_EQ(query->state(), pg::Query::State::Browse);
    EXPECT_EQ(shown(0, "name"), QStringLiteral("Ana"));
    EXPECT_EQ(shown(0, "born"), QStringLiteral("05.03.2024"));
    EXPECT_EQ(db.rows(QStringLiteral("select name, born from t where id = 1")), QStringList{QStringLiteral("Ana|2024-03-05")});
}

INSTANTIATE_TEST_SUITE_P(NavigatorOrEscape, CancelTest, ::testing::Bool());

TEST_F(DataGridViewTest, DeleteAsksFirstAndNoDeletesNothing)
{
    struct Case {
        bool answer;
        QStringList idsLeft;
    };
    for (const Case &c : {Case{false, {"1", "2", "3", "4"}}, Case{true, {"1", "3", "4"}}}) {
        makeGrid();
        answer = c.answer;
        questions.clear();
        grid->tableView()->setCurrentIndex(cell(1, "name"));
        click(GridNavigator::Button::Delete);
        EXPECT_EQ(questions, QStringList{QStringLiteral("Stergeti inregistrarea?")});
        EXPECT_EQ(db.rows(QStringLiteral("select id from t order by id")), c.idsLeft);
        EXPECT_EQ(shownIds(), c.idsLeft);
        EXPECT_EQ(grid->navigator()->infoPanel()->text(), QStringLiteral("Inregistrarea 2 din %1").arg(c.idsLeft.size()));
        EXPECT_EQ(errors, QStringList());
    }
}

// Moving into the filter row leaves the row in editing as moving to another row does; Esc there
// empties the filter cell and leaves the row alone.
TEST_F(DataGridViewTest, TheFilterRowWritesTheEditedRowFirstAndEscTouchesOnlyTheFilter)
{
    makeGrid();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    QLineEdit *filter = grid->filterHeader()->filterEdit(column("note"));
    const auto enterFilter = [&] { QTest::mouseClick(filter, Qt::LeftButton); };

    typeInto(0, "name", QStringLiteral("Anx"));
    ASSERT_EQ(query->state(), pg::Query::State::Edit);
    enterFilter();
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(query->state(), pg::Query::State::Browse);
    EXPECT_EQ(db.scalar(QStringLiteral("select name from t where id = 1")), QStringLiteral("Anx"));
    EXPECT_EQ(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, QStringLiteral("ana"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("3")});
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(filter->text(), QString());
    EXPECT_EQ(shownIds().size(), 4);

    // A row the server refuses stays in editing, with the clerk taken back to it; Esc in the filter
    // row does not cancel it.
    typeInto(0, "qty", QStringLiteral("-5"));
    enterFilter();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(query->state(), pg::Query::State::Edit);
    EXPECT_EQ(QApplication::focusWidget(), grid->tableView());
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(query->state(), pg::Query::State::Edit);
    EXPECT_EQ(shown(0, "qty"), QStringLiteral("-5"));
}

// After a delete the next row the grid shows is current, or the previous one after the last, also
// where the filter hides the query's next row.
TEST_F(DataGridViewTest, AfterADeleteTheNextShownRowIsCurrent)
{
    makeGrid();
    grid->setFilterText(QStringLiteral("name"), QStringLiteral("a"));   // Ana, Cora, dana
    ASSERT_EQ(shownIds(), (QStringList{"1", "3", "4"}));
    const struct {
        int row;
        QStringList left;
        QString current;
    } cases[] = {{0, {"3", "4"}, "3"}, {1, {"3"}, "3"}};
    for (const auto &c : cases) {
        grid->tableView()->setCurrentIndex(cell(c.row, "name"));
        click(GridNavigator::Button::Delete);
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(shownIds(), c.left);
        ASSERT_GE(grid->currentRow(), 0);
        EXPECT_EQ(shown(grid->currentRow(), "id"), c.current);
        EXPECT_EQ(model().queryRow(grid->currentRow()), query->currentRow());
        EXPECT_EQ(grid->navigator()->infoPanel()->text(),
                  QStringLiteral("Inregistrarea %1 din %2").arg(grid->currentRow() + 1).arg(c.left.size()));
        EXPECT_TRUE(grid->navigator()->button(GridNavigator::Button::Delete)->isEnabled());
        EXPECT_TRUE(grid->navigator()->button(GridNavigator::Button::Edit)->isEnabled());
    }
}

// The navigator's post and cancel serve a cell being typed into, before the row is in editing.
TEST_F(DataGridViewTest, PostAndCancelServeACellBeingTypedInto)
{
    makeGrid();
    const auto button = [&](GridNavigator::Button which) { return grid->navigator()->button(which)->isEnabled(); };
    EXPECT_FALSE(button(GridNavigator::Button::Post));
    for (const auto which : {GridNavigator::Button::Cancel, GridNavigator::Button::Post}) {
        auto *editor = qobject_cast<QLineEdit *>(openEditor(0, "note"));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        EXPECT_TRUE(button(GridNavigator::Button::Post));
        EXPECT_TRUE(button(GridNavigator::Button::Cancel));
        click(which);
        EXPECT_EQ(grid->tableView()->openEditor(), nullptr);
        EXPECT_FALSE(button(GridNavigator::Button::Post));
    }
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(db.scalar(QStringLiteral("select note from t where id = 1")), QStringLiteral("typed"));
}

// A reload keeps the current record where it is still listed, at whatever place, else the first row.
TEST_F(DataGridViewTest, AReloadKeepsTheCurrentRecord)
{
    makeGrid();
    grid->tableView()->setCurrentIndex(cell(2, "name"));       // Cora, id 3
    db.exec(QStringLiteral("insert into t values (0, 'Zero', null, null, null, null)"));
    grid->reloadQuery();
    EXPECT_EQ(shown(grid->currentRow(), "id"), QStringLiteral("3"));
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(query->currentRow(), 3);
    db.exec(QStringLiteral("delete from t where id = 3"));
    grid->reloadQuery();
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(shown(grid->currentRow(), "id"), QStringLiteral("0"));
}

TEST_F(DataGridViewTest, ComboEditorOffersTheEntriesGivenAndAcceptsTypedText)
{
    makeGrid();
    grid->setComboItems(QStringLiteral("name"), {QStringLiteral("eDA"), QStringLiteral("VAMA")});
    // A second list for the same column replaces the first, in the order given.
    grid->setComboItems(QStringLiteral("name"), {QStringLiteral("VAMA"), QStringLiteral("eDA"), QStringLiteral("ab")});
    for (int row : {0, 2}) {
        auto *combo = qobject_cast<QComboBox *>(openEditor(row, "name"));
        ASSERT_NE(combo, nullptr);
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        EXPECT_EQ(entries, (QStringList{QStringLiteral("VAMA"), QStringLiteral("eDA"), QStringLiteral("ab")}));
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->maxVisibleItems(), 8);
        grid->tableView()->discardOpenEditor();
    }
    // "a" is the start of the entry "ab" and must stay "a"; Enter adds nothing to the entries.
    auto *combo = qobject_cast<QComboBox *>(openEditor(0, "name"));
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("a"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->count(), 3);
    click(GridNavigator::Button::Post);
    EXPECT_EQ(db.scalar(QStringLiteral("select name from t where id = 1")), QStringLiteral("a"));
    EXPECT_TRUE(grid->hasComboEditor(QStringLiteral("name")));
    EXPECT_FALSE(grid->hasComboEditor(QStringLiteral("note")));
}

// What the clerk types into a number or date cell, key by key through the real editor, is stored as
// the value meant or refused with a message naming the column: never turned into another value.
// Both decimal marks work in every locale and no digit grouping is read ("1.500" is 1.5).
struct TypedCase {
    const char *field;
    const char *typed;
    const char *storedRo;   // what the server holds afterwards; nullptr: refused
    const char *shownRo;
    const char *storedEn;
    const char *shownEn;
};

const TypedCase typedCases[] = {
    {"price", "0.75", "0.75", "0,75", "0.75", "0.75"},
    {"price", "0,75", "0.75", "0,75", "0.75", "0.75"},
    {"price", "12", "12", "12", "12", "12"},
    {"price", "1.500", "1.5", "1,5", "1.5", "1.5"},
    {"price", " -3,25", "-3.25", "-3,25", "-3.25", "-3.25"},
    {"price", "-", nullptr, nullptr, nullptr, nullptr},
    {"price", "1.2.3", nullptr, nullptr, nullptr, nullptr},
    {"price", "abc", nullptr, nullptr, nullptr, nullptr},
    {"price", "1,000.5", nullptr, nullptr, nullptr, nullptr},
    {"qty", "12", "12", "12", "12", "12"},
    {"qty", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647"},
    {"qty", "0.75", nullptr, nullptr, nullptr, nullptr},
    {"qty", "1.500", nullptr, nullptr, nullptr, nullptr},
    {"qty", "2147483648", nullptr, nullptr, nullptr, nullptr},
    {"qty", "-", nullptr, nullptr, nullptr, nullptr},
    {"qty", "abc", nullptr, nullptr, nullptr, nullptr},
    {"born", "5.3.2024", "2024-03-05", "05.03.2024", "2024-05-03", "5/3/2024"},
    {"born", "31/12/2025", "2025-12-31", "31.12.2025", nullptr, nullptr},
    {"born", "12/31/2025", nullptr, nullptr, "2025-12-31", "12/31/2025"},
    {"born", "30.02.2024", nullptr, nullptr, nullptr, nullptr},
    {"born", "05.03.24", nullptr, nullptr, nullptr, nullptr},
    {"born", "abc", nullptr, nullptr, nullptr, nullptr},
};

void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.field << " " << c.typed; }

class TypedValueTest : public GridFixture, public ::testing::WithParamInterface<std::tuple<bool, TypedCase>> {
protected:
    void TearDown() override
    {
        GridFixture::TearDown();
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    }
};

TEST_P(TypedValueTest, IsStoredAsMeantOrRefusedWithAMessage)
{
    const auto [english, c] = GetParam();
    QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Romanian, QLocale::Romania));
    const char *stored = english ? c.storedEn : c.storedRo;
    const char *shownAfter = english ? c.shownEn : c.shownRo;
    const QString sql = QStringLiteral("select %1, name from t where id = 3").arg(QLatin1String(c.field));
    const QStringList before = db.rows(sql);
    makeGrid();
    typeInto(2, "name", QStringLiteral("Cx"));
    auto *edit = qobject_cast<QLineEdit *>(openEditor(2, c.field));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "a keystroke was swallowed";
    QTest::keyClick(edit, Qt::Key_Return);
    if (stored) {
        EXPECT_EQ(errors, QStringList());
        click(GridNavigator::Button::Post);
        EXPECT_EQ(db.rows(sql), QStringList{QStringLiteral("%1|Cx").arg(QLatin1String(stored))});
        EXPECT_EQ(shown(2, c.field), QLatin1String(shownAfter));
        return;
    }
    // Refused: the editor stays open with the clerk's text, and the message names the column.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Coloana \"%1\"").arg(QLatin1String(c.field)))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.typed))) << errors[0].toStdString();
    EXPECT_EQ(grid->tableView()->openEditor(), edit);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    // Nor can the clerk leave the row or post it with the text: nothing of the row is written.
    QTest::keyClick(edit, Qt::Key_Down);
    click(GridNavigator::Button::Post);
    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(query->state(), pg::Query::State::Edit);
    EXPECT_EQ(db.rows(sql), before);
}

INSTANTIATE_TEST_SUITE_P(RomanianAndEnglish, TypedValueTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(typedCases)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, TypedCase>> &info) {
                             std::string name = std::get<0>(info.param) ? "en_" : "ro_";
                             name += std::get<1>(info.param).field;
                             name += "_" + std::to_string(info.index);
                             return name;
                         });

// A refused text survives a click elsewhere, blocks a reload, and goes once the clerk corrects it or
// cancels the edit.
TEST_F(DataGridViewTest, RefusedTextStaysUntilCorrectedOrCancelled)
{
    makeGrid();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    auto *edit = qobject_cast<QLineEdit *>(openEditor(1, "price"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("0.7.5"));
    grid->filterHeader()->filterEdit(column("note"))->setFocus();
    EXPECT_EQ(grid->tableView()->openEditor(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("0.7.5"));
    EXPECT_FALSE(edit->toolTip().isEmpty()) << "the refused cell is marked with its reason";
    EXPECT_TRUE(shownTip(edit->toolTip()).text.contains(QLatin1String("0.7.5"))) << edit->toolTip().toStdString();
    EXPECT_EQ(errors, QStringList());
    try {
        grid->reloadQuery();
        ADD_FAILURE() << "the reload took the refused text";
    } catch (const pg::Error &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("0.7.5"))) << e.message().toStdString();
    }
    EXPECT_EQ(grid->tableView()->openEditor(), edit);

    // Corrected: written as typed.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0.5"));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    QTest::keyClick(edit, Qt::Key_Return);
    click(GridNavigator::Button::Post);
    EXPECT_EQ(db.scalar(QStringLiteral("select price from t where id = 2")), QStringLiteral("0.5"));

    // Cancelled: the editor and its text go, the row keeps its value.
    edit = qobject_cast<QLineEdit *>(openEditor(1, "qty"));
    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(grid->tableView()->openEditor(), nullptr);
    QTest::keyClick(grid->tableView(), Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("select qty from t where id = 2")), QStringLiteral("<null>"));
}

TEST_F(DataGridViewTest, DateEditorCanBeEmptied)
{
    makeGrid();
    QWidget *editor = openEditor(0, "born");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    click(GridNavigator::Button::Post);
    EXPECT_EQ(db.scalar(QStringLiteral("select born from t where id = 1")), QStringLiteral("<null>"));
    EXPECT_EQ(shown(0, "born"), QString());
}

// A cell whose column cuts its text shows the whole text as a tooltip; one that fits shows none.
// The text is shown as it is, never as markup: a name from the database with an image, a link or
// an entity.
TEST_F(DataGridViewTest, CutCellShowsItsWholeTextAsATooltip)
{
    const QString hostile[] = {
        QStringLiteral("<img src=//host/share/x.png>Vin rosu"),
        QStringLiteral("<b>Bere</b> &lt; 0.5L &amp; <a href='x'>link</a>"),
    };
    db.exec(QStringLiteral("update t set note = %1 where id = 2").arg(korvat::test::sqlLiteral(hostile[0])));
    db.exec(QStringLiteral("update t set note = %1 where id = 4").arg(korvat::test::sqlLiteral(hostile[1])));
    makeGrid({{QStringLiteral("note"), {}, 24}, {QStringLiteral("id"), {}, 60}, {QStringLiteral("name"), {}, 200}});
    QWidget *viewport = grid->tableView()->viewport();
    const auto tooltipAt = [&](int row, const char *field) {
        // A tooltip goes a moment after it is told to.
        QToolTip::hideText();
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
            QTest::qWait(20);
        const QPoint at = grid->tableView()->visualRect(cell(row, field)).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(shownTip(tooltipAt(0, "note")).text, QStringLiteral("first"));
    EXPECT_EQ(shownTip(tooltipAt(2, "note")).text, QStringLiteral("ANA x"));
    for (const auto &[row, text] : {std::pair{1, hostile[0]}, std::pair{3, hostile[1]}}) {
        const ShownTip tip = shownTip(tooltipAt(row, "note"));
        EXPECT_EQ(tip.text, text);
        EXPECT_FALSE(tip.image) << tooltipAt(row, "note").toStdString();
    }
    EXPECT_EQ(tooltipAt(0, "id"), QString());
    EXPECT_EQ(tooltipAt(0, "name"), QString());
    QToolTip::hideText();
}

TEST_F(DataGridViewTest, EnterMovesToTheNextCell)
{
    makeGrid();
    GridTableView *view = grid->tableView();
    const int last = model().columnCount() - 1;
    const struct {
        int row, column, nextRow, nextColumn;
    } cases[] = {{0, 0, 0, 1}, {1, 3, 1, 4}, {1, last, 2, 0}, {3, last, 3, last}};
    for (const auto &c : cases) {
        view->setCurrentIndex(model().index(c.row, c.column));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(view->currentIndex(), model().index(c.nextRow, c.nextColumn)) << c.row << "," << c.column;
        EXPECT_EQ(query->currentRow(), c.nextRow);
    }
}

TEST_F(DataGridViewTest, ShowsTheDeclaredColumns)
{
    makeGrid();
    const struct {
        const char *field;
        const char *caption;
        int width;
        bool editable;
    } expected[] = {{"name", "Nume", 90, true}, {"id", "id", 40, false}, {"born", "born", 64, true},
                    {"price", "price", 64, true}, {"qty", "qty", 64, true}, {"note", "note", 120, true}};
    ASSERT_EQ(model().columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model().columns()[size_t(c)].field, QLatin1String(expected[c].field));
        EXPECT_EQ(model().headerData(c, Qt::Horizontal).toString(), QLatin1String(expected[c].caption));
        EXPECT_EQ(grid->filterHeader()->sectionSize(c), expected[c].width);
        EXPECT_EQ(bool(model().index(0, c).flags() & Qt::ItemIsEditable), expected[c].editable);
    }
    EXPECT_EQ(shown(2, "price"), QStringLiteral("1234,5"));
    EXPECT_EQ(shown(2, "born"), QString());
    EXPECT_THROW(grid->setColumns({{QStringLiteral("missing")}}), pg::Error);
}

} // namespace
} // namespace korvat::grid::test
