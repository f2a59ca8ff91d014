// What a clerk reaches for in a list besides editing: sorting by a click on a caption, selecting rows
// and copying them to a spreadsheet, filtering for blank or filled cells, and the current cell's frame.
#include "gridfixture.h"
#include "support/casename.h"

#include <QClipboard>
#include <QMenu>
#include <QToolButton>

namespace korvat::grid::test {
namespace {

// These helpers drive the grid through real mouse and key events, so sorting, selecting and
// copying take the same paths as a clerk's input.
class GridFeatures : public GridFixture {
protected:
    // Clicks four pixels below the header's top, centred on the section through
    // sectionViewportPosition. A separate test shows that a click in the filter edit must not
    // sort.
    void clickCaption(const char *field)
    {
        FilterHeader *header = grid->filterHeader();
        const int section = column(field);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 4));
    }

    // Clicks the centre of the row's name cell; Shift extends a range and Ctrl toggles a row.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        GridTableView *view = grid->tableView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(cell(row, "name")).center());
    }

    // Reads the id shown in the grid's current row, so checks follow the record rather than its
    // position after a sort.
    QString currentId() { return shown(grid->currentRow(), "id"); }

    // The query rows and the model rows name each other both ways.
    void expectRowMapsAgree()
    {
        // For every shown row, modelRow and queryRow must undo each other; a sort or delete that
        // updated only one map fails here.
        for (int r = 0; r < model().rowCount(); ++r)
            EXPECT_EQ(model().modelRow(model().queryRow(r)), r) << r;
    }
};

// ---- Sorting

struct SortCase {
    const char *name;
    const char *setup;                  // SQL run before the grid opens
    std::vector<const char *> clicks;   // captions clicked, in turn
    // The field and text of a filter set before the clicks; a null first member means no filter.
    std::pair<const char *, const char *> filter;
    // The ids expected from top to bottom after the last click.
    QStringList ids;
    Qt::SortOrder order;
};

// The rows: 1 Ana 05.03.2024 1,5 10 "first" | 2 bob 31.12.2023 -0,25 NULL NULL |
// 3 Cora NULL 1234,5 7 "ANA x" | 4 dana 05.11.2024 0,1 100 "".
const SortCase sortCases[] = {
    {"text without regard to case", "", {"name"}, {}, {"1", "2", "3", "4"}, Qt::AscendingOrder},
    {"second click reverses", "", {"name", "name"}, {}, {"4", "3", "2", "1"}, Qt::DescendingOrder},
    {"third click ascends again", "", {"name", "name", "name"}, {}, {"1", "2", "3", "4"}, Qt::AscendingOrder},
    {"integers by value, NULL first", "", {"qty"}, {}, {"2", "3", "1", "4"}, Qt::AscendingOrder},
    {"integers descending, NULL last", "", {"qty", "qty"}, {}, {"4", "1", "3", "2"}, Qt::DescendingOrder},
    {"floats by value", "", {"price"}, {}, {"2", "4", "1", "3"}, Qt::AscendingOrder},
    {"floats in words as the server orders them",
     "update t set price = case id when 1 then 'NaN' when 2 then 'Infinity' when 3 then '-Infinity' else price end",
     {"price"}, {}, {"3", "4", "2", "1"}, Qt::AscendingOrder},
    {"dates by value, not as shown", "", {"born"}, {}, {"3", "2", "1", "4"}, Qt::AscendingOrder},
    {"NULL and empty text first, in the query's order", "", {"note"}, {}, {"2", "4", "3", "1"}, Qt::AscendingOrder},
    {"another column starts ascending", "", {"qty", "qty", "price"}, {}, {"2", "4", "1", "3"}, Qt::AscendingOrder},
    {"filter and sort combine", "", {"qty", "qty"}, {"qty", "0"}, {"4", "1"}, Qt::DescendingOrder},
    {"Romanian alphabet: a before ă, s before ș",
     "update t set note = case id when 1 then 'Șa' when 2 then 'sz' when 3 then 'ăb' else 'Az' end",
     {"note"}, {}, {"4", "3", "2", "1"}, Qt::AscendingOrder},
};

// Each case starts from the four fixture rows. For example, qty ascending gives 2 (NULL), 3 (7), 1
// (10), 4 (100), and a second click puts NULL last. Floats in words follow the server's order:
// -Infinity (3), 0.1 (4), Infinity (2), NaN (1).
class SortTest : public GridFeatures, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTest, ClicksOnACaptionSortTheRowsShown)
{
    const SortCase &c = GetParam();
    // An empty setup skips the statement; it runs before makeGrid so the grid reads the changed
    // rows.
    if (*c.setup)
        db.exec(QString::fromUtf8(c.setup));
    makeGrid();
    // The filter comes before the clicks, so the sort orders only the rows it keeps. For example,
    // qty "0" keeps 10 and 100, which a descending sort lists as 4 then 1.
    if (c.filter.first)
        grid->setFilterText(QLatin1String(c.filter.first), QLatin1String(c.filter.second));
    for (const char *field : c.clicks)
        clickCaption(field);
    EXPECT_EQ(shownIds(), c.ids);
    // The indicator must name the last clicked column, in the order its clicks left it.
    EXPECT_EQ(grid->filterHeader()->sortIndicatorSection(), column(c.clicks.back()));
    EXPECT_EQ(grid->filterHeader()->sortIndicatorOrder(), c.order);
    expectRowMapsAgree();
}

// caseName turns each case's description into a test name.
INSTANTIATE_TEST_SUITE_P(Cases, SortTest, ::testing::ValuesIn(sortCases), [](const auto &info) {
    return korvat::test::caseName(info.param.name);
});

TEST_F(GridFeatures, ClickInAFilterCellSortsNothing)
{
    makeGrid();
    // A click in the name column's filter edit must leave sortColumn at -1 and the rows in query
    // order.
    QTest::mouseClick(grid->filterHeader()->filterEdit(column("name")), Qt::LeftButton);
    EXPECT_EQ(model().sortColumn(), -1);
    EXPECT_EQ(shownIds(), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(GridFeatures, SortKeepsTheCurrentRecordAndCautaKeepsTheSort)
{
    makeGrid();
    // The current cell is grid row 2 (id 3) in the price column before the sort.
    grid->tableView()->setCurrentIndex(cell(2, "price"));
    clickCaption("name");
    clickCaption("name");
    // Under descending names the order is 4, 3, 2, 1, so id 3 moves to grid row 1. The query's
    // current row stays 2, and the column stays price.
    EXPECT_EQ(currentId(), QStringLiteral("3"));
    EXPECT_EQ(query->currentRow(), 2);
    EXPECT_EQ(grid->tableView()->currentIndex().column(), column("price"));
    EXPECT_EQ(grid->navigator()->infoPanel()->text(), GridNavigator::recordText(2, 4));

    // Rows read again are sorted as before.
    db.exec(QStringLiteral("insert into t values (5, 'Ema', null, null, null, null)"));
    // The reload keeps the descending name sort, so the new Ema comes first: 5, 4, 3, 2, 1.
    grid->reloadQuery();
    EXPECT_EQ(shownIds(), (QStringList{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(grid->filterHeader()->sortIndicatorSection(), column("name"));
    expectRowMapsAgree();

    // A deleted row leaves the others in their order, and the grid on a row it shows.
    grid->tableView()->setCurrentIndex(cell(2, "name"));
    // The delete below must remove id 3, so the test stops here if the current record is any
    // other.
    ASSERT_EQ(currentId(), QStringLiteral("3"));
    grid->deleteFocusedRow();
    EXPECT_EQ(shownIds(), (QStringList{"5", "4", "2", "1"}));
    expectRowMapsAgree();
    // After the delete, the grid's current row maps to the query's current row, so both name the
    // same record.
    EXPECT_EQ(model().queryRow(grid->currentRow()), query->currentRow());

    // An edited row is written when the clerk leaves it in the sorted order.
    typeInto(0, "qty", QStringLiteral("8"));
    // Down leaves row 0 (id 5) for row 1 (id 4); leaving the row writes qty 8 to the table.
    QTest::keyClick(grid->tableView(), Qt::Key_Down);
    EXPECT_EQ(db.scalar(QStringLiteral("select qty from t where id = 5")), QStringLiteral("8"));
    EXPECT_EQ(currentId(), QStringLiteral("4"));
}

TEST_F(GridFeatures, SortWaitsForARefusedEditorText)
{
    makeGrid();
    QWidget *editor = openEditor(0, "qty");
    ASSERT_NE(editor, nullptr);
    // "x" is not an integer, so the qty editor holds text that will be refused.
    QTest::keyClicks(editor, QStringLiteral("x"));
    clickCaption("qty");
    // The caption click is refused: one error is reported, no sort or indicator is set, and the
    // same editor stays open.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(model().sortColumn(), -1);
    EXPECT_EQ(grid->filterHeader()->sortIndicatorSection(), -1);
    EXPECT_EQ(grid->tableView()->openEditor(), editor);
}

// ---- Selecting and copying

const char *const header = "Nume\tid\tborn\tprice\tqty\tnote\n";
// These are the expected clipboard lines for each fixture row, in query order. Cells are
// tab-separated, NULL becomes empty text, and values take their Romanian shown form, such as 1,5
// and 05.03.2024.
const char *const rowText[] = {
    "Ana\t1\t05.03.2024\t1,5\t10\tfirst\n",
    "bob\t2\t31.12.2023\t-0,25\t\t\n",
    "Cora\t3\t\t1234,5\t7\tANA x\n",
    "dana\t4\t05.11.2024\t0,1\t100\t\n",
};

struct CopyCase {
    const char *name;
    // Acts on the fixture before Ctrl+C. It receives the fixture as GridFeatures and casts it back
    // to CopyTest, which is valid because the test passes itself.
    std::function<void(GridFeatures &)> select;
    std::vector<int> rows;      // into rowText
};

// Makes clickRow and the view public, so the selection lambdas can reach them through the cast.
class CopyTest : public GridFeatures, public ::testing::WithParamInterface<CopyCase> {
public:
    using GridFeatures::clickRow;
    GridTableView *view() { return grid->tableView(); }
    DataGridView &dataGrid() { return *grid; }
};

// Each case selects rows, and the copied lines follow the grid's order rather than the order of
// the clicks. For example, a Ctrl click on row 3 and then row 0 copies row 0 first.
const CopyCase copyCases[] = {
    {"the current row", [](GridFeatures &) {}, {0}},
    {"the row clicked", [](auto &t) { static_cast<CopyTest &>(t).clickRow(2); }, {2}},
    {"Shift with the arrows",
     [](auto &t) {
         auto &c = static_cast<CopyTest &>(t);
         c.clickRow(1);
         QTest::keyClick(c.view(), Qt::Key_Down, Qt::ShiftModifier);
         QTest::keyClick(c.view(), Qt::Key_Down, Qt::ShiftModifier);
     },
     {1, 2, 3}},
    {"Shift with a click", [](auto &t) {
         auto &c = static_cast<CopyTest &>(t);
         c.clickRow(3);
         c.clickRow(1, Qt::ShiftModifier);
     },
     {1, 2, 3}},
    {"Ctrl with clicks, in the grid's order", [](auto &t) {
         auto &c = static_cast<CopyTest &>(t);
         c.clickRow(3);
         c.clickRow(0, Qt::ControlModifier);
     },
     {0, 3}},
    {"Ctrl+A, sorted", [](auto &t) {
         auto &c = static_cast<CopyTest &>(t);
         // Descending price orders 1234,5, 1,5, 0,1 and -0,25, so Ctrl+A copies rows 2, 0, 3, 1.
         c.dataGrid().sortByColumn(c.dataGrid().model()->columnOf(QStringLiteral("price")), Qt::DescendingOrder);
         QTest::keyClick(c.view(), Qt::Key_A, Qt::ControlModifier);
     },
     {2, 0, 3, 1}},
};

TEST_P(CopyTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedText)
{
    makeGrid();
    grid->tableView()->setFocus();
    GetParam().select(*this);
    // Clearing first ensures that the text compared was put there by this Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid->tableView(), Qt::Key_C, Qt::ControlModifier);
    // One header line of captions, then one line per expected row.
    QString expected = QLatin1String(header);
    for (const int row : GetParam().rows)
        expected += QString::fromUtf8(rowText[row]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTest, ::testing::ValuesIn(copyCases), [](const auto &info) {
    return korvat::test::caseName(info.param.name);
});

TEST_F(GridFeatures, CopiedValuesKeepTheirCellsAndAnEditorCopiesItsOwnText)
{
    // The note holds a tab, CR and LF, and each becomes a space ("a b  c"). Every row therefore
    // stays on one line, with one cell per tab.
    db.exec(QStringLiteral("update t set note = E'a\\tb\\r\\nc' where id = 1"));
    makeGrid();
    QTest::keyClick(grid->tableView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QLatin1String(header) + QStringLiteral("Ana\t1\t05.03.2024\t1,5\t10\ta b  c\n"));

    // Inside an open editor, Ctrl+C copies only the editor's selected text, not the row.
    auto *editor = qobject_cast<QLineEdit *>(openEditor(2, "name"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Cora"));
}

// Selecting another row is leaving the row: it is written first, and where that fails neither the
// current row nor the selection moves.
TEST_F(GridFeatures, SelectingAnotherRowWritesTheEditedRowFirst)
{
    makeGrid();
    // This qty cannot be written. The Shift+Down and the Ctrl click each try to leave the row,
    // each fails, and each reports one error.
    typeInto(0, "qty", QStringLiteral("-5"));
    QTest::keyClick(grid->tableView(), Qt::Key_Down, Qt::ShiftModifier);
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(grid->currentRow(), 0);
    const QModelIndexList selected = grid->tableView()->selectionModel()->selectedRows();
    // The selection may be empty or hold row 0 alone, but never the rows the failed moves aimed
    // at.
    EXPECT_TRUE(selected.isEmpty() || (selected.size() == 1 && selected[0].row() == 0));
    QTest::keyClick(grid->tableView(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A is still honoured after the refusals and selects all four rows.
    EXPECT_EQ(grid->tableView()->selectionModel()->selectedRows().size(), 4);

    // With a valid 5, the Ctrl click first writes row 0 and only then moves to row 2.
    typeInto(0, "qty", QStringLiteral("5"));
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(db.scalar(QStringLiteral("select qty from t where id = 1")), QStringLiteral("5"));
    EXPECT_EQ(grid->currentRow(), 2);
}

// ---- Filtering for blank and filled cells

enum class Open { Button, AltDown, F4 };

// Parameterised by how the filter menu opens: the edit's tool button, Alt+Down, or F4.
class BlankFilterTest : public GridFeatures, public ::testing::WithParamInterface<Open> {
protected:
    QMenu *openMenu(const char *field)
    {
        FilterHeader *header = grid->filterHeader();
        QLineEdit *edit = header->filterEdit(column(field));
        switch (GetParam()) {
        case Open::Button: {
            // Exactly one tool button is expected in the edit; the click is skipped when none
            // exists, so the EXPECT reports the failure.
            const auto buttons = edit->findChildren<QToolButton *>();
            EXPECT_EQ(buttons.size(), 1);
            if (!buttons.isEmpty())
                QTest::mouseClick(buttons.first(), Qt::LeftButton);
            break;
        }
        case Open::AltDown:
            QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
            break;
        case Open::F4:
            QTest::keyClick(edit, Qt::Key_F4);
            break;
        }
        QMenu *menu = header->filterMenu();
        EXPECT_TRUE(menu->isVisible());
        return menu;
    }

    // The mouse clicks an entry where the menu was opened by the mouse, the keyboard chooses it else.
    void choose(QMenu *menu, int entry)
    {
        QAction *action = menu->actions().at(entry);
        if (GetParam() == Open::Button) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        } else {
            // On the keyboard path, Down moves the highlight until the chosen action is active,
            // and Return triggers it.
            while (menu->activeAction() != action)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        EXPECT_FALSE(menu->isVisible());
    }
};

TEST_P(BlankFilterTest, EveryFilterCellOffersTheBlankAndTheFilledCells)
{
    makeGrid();
    QLineEdit *edit = grid->filterHeader()->filterEdit(column("note"));
    // Entry 0 is the blank filter: its word "(Goale)" fills the edit, and only the rows with a
    // NULL or empty note stay (2 and 4).
    choose(openMenu("note"), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("(Goale)"));
    EXPECT_EQ(shownIds(), (QStringList{"2", "4"}));
    // Entry 1 is the filled filter, which keeps rows 1 and 3.
    choose(openMenu("note"), 1);
    EXPECT_EQ(shownIds(), (QStringList{"1", "3"}));
    // A key typed on the chosen word starts a text of its own.
    QTest::keyClick(edit, Qt::Key_F);
    EXPECT_EQ(edit->text(), QStringLiteral("f"));
    EXPECT_EQ(shownIds(), (QStringList{"1"}));
    // Only row 3 has a blank birth date, but the note filter "f" still drops it, so no row is
    // shown.
    choose(openMenu("born"), 0);
    EXPECT_EQ(shownIds(), QStringList());
    // Entry 2 empties the born filter, leaving only the note filter's row 1.
    choose(openMenu("born"), 2);
    EXPECT_EQ(grid->filterHeader()->filterEdit(column("born"))->text(), QString());
    EXPECT_EQ(shownIds(), (QStringList{"1"}));
}

// Each way of opening the menu runs the whole test.
INSTANTIATE_TEST_SUITE_P(Ways, BlankFilterTest, ::testing::Values(Open::Button, Open::AltDown, Open::F4));

// ---- The current cell

struct FrameCase {
    const char *name;
    // When true, the grid takes devExpressStyleSheet; when false, a high-contrast palette goes on
    // the view instead.
    bool devExpressSheet;
    QPalette::ColorRole frameRole;  // where the sheet has no selection style
};

class CurrentCellTest : public GridFeatures, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(CurrentCellTest, TheCurrentCellHasAFrameInTheRowsTextColour)
{
    makeGrid();
    if (GetParam().devExpressSheet) {
        grid->setGridStyleSheet(devExpressStyleSheet());
    } else {
        // A high-contrast theme: white on black, selection black on yellow.
        QPalette contrast;
        contrast.setColor(QPalette::Base, Qt::black);
        contrast.setColor(QPalette::Window, Qt::black);
        contrast.setColor(QPalette::Text, Qt::white);
        contrast.setColor(QPalette::Highlight, Qt::yellow);
        contrast.setColor(QPalette::HighlightedText, Qt::black);
        grid->tableView()->setPalette(contrast);
    }
    GridTableView *view = grid->tableView();
    grid->activateWindow();
    // The test waits for the window to be active before grabbing, so the image shows a focused
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    view->setFocus();
    clickRow(1);
    view->setCurrentIndex(cell(1, "price"));
    // The grab is in device pixels, so the logical coordinates from visualRect are scaled by
    // devicePixelRatio.
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Samples at the cell's vertical centre, dx pixels right of its left edge.
    const auto pixel = [&](const char *field, int dx) {
        const QRect r = view->visualRect(cell(1, field));
        return image.pixelColor(QPoint(int((r.left() + dx) * ratio), int(r.center().y() * ratio)));
    };
    // The sheet's frame is white; under the palette it is HighlightedText, black here, the
    // selected row's text colour.
    const QColor frame = GetParam().devExpressSheet ? QColor(Qt::white)
                                                    : view->palette().color(GetParam().frameRole);
    // The frame's left edge in the current cell; the same place in the next cell is the row's background.
    EXPECT_EQ(pixel("price", 0), frame);
    // The next cell has no frame at its left edge: the pixel differs from the frame and matches
    // one three pixels to the right.
    EXPECT_NE(pixel("qty", 0), frame);
    EXPECT_EQ(pixel("qty", 0), pixel("qty", 3));
}

// The test names are the cases' name fields.
INSTANTIATE_TEST_SUITE_P(Cases, CurrentCellTest,
                         ::testing::Values(FrameCase{"sheet", true, QPalette::Text},
                                           FrameCase{"highContrast", false, QPalette::HighlightedText}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvat::grid::test
