// The article window through its grid, against a company database of the test's own.
#include "excise_world.h"

#include "app/u_fMenuEMCS.h"
#include "excise/u_fEmcsArticole.h"

#include <QLabel>

using namespace excise_test;

namespace {

// The stored attributes of every article, with columns in the order of attributeColumns, so that
// withCell can find a cell by its column name.
const QString attributes = QStringLiteral(
    "select articol, um, cod_nc, packaging, grad_alcoolic, capacitate_litri, greutate_neta, emcs_density, "
    "emcs_plato_degree, acciza_id from articol order by articol");
const QStringList attributeColumns = QStringLiteral("articol um cod_nc packaging grad_alcoolic capacitate_litri "
                                                    "greutate_neta emcs_density emcs_plato_degree acciza_id")
                                         .split(QLatin1Char(' '));

// Beer and wine with their categories, an article without one and one whose category is not defined.
void addArticles(TestDatabase &db)
{
    // Categories 10 and 20; article rows referencing 60 have no matching category.
    db.exec("insert into acciza values (10, 'B000', 'Bere'), (20, 'W200', 'Vinuri linistite')");
    db.exec("insert into articol values "
            "('Bere blonda 0.5L', 'buc', '22030001', 'BO', 5, 0.5, 0.52, null, 11.8, 10), "
            "('Vin alb sec 0.75L', 'buc', '22042179', 'BO', 12.5, 0.75, 0.78, null, null, 20), "
            "('Apa minerala 0.5L', 'buc', '22011011', 'BO', null, 0.5, 0.52, null, null, null), "
            "('Ulei de motor 4L', 'buc', '27101981', 'CN', null, 4, 3.45, 0.86, null, 60)");
}

// Returns -1 when the grid does not show the article.
int rowOf(DataGridView *grid, const QString &article)
{
    return int(shownColumn(grid, QStringLiteral("articol")).indexOf(article));
}

// The table as it should be after one cell of one article was changed.
QStringList withCell(QStringList table, const QString &article, const QString &column, const QString &value)
{
    // Replaces the named column in every row whose first cell equals the article; rows are the
    // '|'-joined cells of attributes.
    for (QString &row : table) {
        QStringList cells = row.split(QLatin1Char('|'));
        if (cells.first() == article) {
            cells[attributeColumns.indexOf(column)] = value;
            row = cells.join(QLatin1Char('|'));
        }
    }
    // Sorting restores the order after an edit that renames an article; for these names, sorted
    // order matches the query's order by articol.
    table.sort();
    return table;
}

} // namespace

TEST(Articles, LaidOutAsDefinedWithTheGridTheOnlyControlTakingTheFocus)
{
    World world;
    TfEmcsArticole w(world.dmCon, nullptr);

    EXPECT_EQ(w.windowTitle(), "fEmcsArticole");
    EXPECT_EQ(w.size(), QSize(1284, 661));
    EXPECT_EQ(w.Label1->text(), "Articole");
    EXPECT_EQ(w.Label1->pos(), QPoint(8, 8));
    EXPECT_TRUE(w.Label1->font().bold());
    EXPECT_EQ(w.Label1->font().pixelSize(), 16);
    EXPECT_EQ(w.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Margins of 8 pixels on the left, right and bottom, and 32 at the top: 1284 − 16 = 1268 and
    // 661 − 40 = 621.
    EXPECT_EQ(w.cxGrid1->geometry(), QRect(8, 32, 1268, 621));
    // A hidden window is resized only when it is shown.
    w.show();
    w.resize(1384, 761);
    // After the resize, the grid keeps the same margins: 1384 − 16 = 1368 and 761 − 40 = 721.
    EXPECT_EQ(w.cxGrid1->geometry(), QRect(8, 32, 1368, 721));

    // Expected header text, width in pixels and editability per column, in grid order; the two
    // category columns are read-only.
    const struct {
        const char *field;
        int width;
        bool editable;
    } columns[] = {
        {"articol", 293, true},       {"um", 37, true},
        {"cod_nc", 62, true},         {"greutate_neta", 96, true},
        {"grad_alcoolic", 88, true},  {"capacitate_litri", 96, true},
        {"packaging", 73, true},      {"emcs_plato_degree", 123, true},
        {"emcs_density", 90, true},   {"acciza_id", 64, true},
        {"cod_acciza_ro", 94, false}, {"den_acciza", 120, false},
    };
    ASSERT_EQ(w.cxGrid1->model()->columnCount(), int(std::size(columns)));
    for (int c = 0; c < int(std::size(columns)); ++c) {
        EXPECT_EQ(w.cxGrid1->model()->headerData(c, Qt::Horizontal).toString(), columns[c].field);
        EXPECT_EQ(w.cxGrid1->tableView()->horizontalHeader()->sectionSize(c), columns[c].width) << columns[c].field;
        EXPECT_EQ(w.cxGrid1->model()->isEditable(c), columns[c].editable) << columns[c].field;
    }

    // Any widget that accepts Tab focus must sit inside the grid.
    for (QWidget *child : w.findChildren<QWidget *>()) {
        if (child->focusPolicy() & Qt::TabFocus) {
            EXPECT_TRUE(w.cxGrid1->isAncestorOf(child)) << child->metaObject()->className();
        }
    }
}

TEST(Articles, ListsEveryArticleInOrderWithItsCategoryOrNone)
{
    World world;
    addArticles(world.db);
    TfEmcsArticole w(world.dmCon, nullptr);
    // The article query opens only when the window is shown.
    EXPECT_FALSE(w.dsArticol.isOpen());
    w.show();

    QStringList listed;
    for (int row = 0; row < w.cxGrid1->model()->rowCount(); ++row)
        listed << shown(w.cxGrid1, row, "articol") + '|' + shown(w.cxGrid1, row, "cod_acciza_ro") + '|'
                      + shown(w.cxGrid1, row, "den_acciza");
    // Articles are listed alphabetically. Mineral water has no category, and the motor oil's
    // category 60 is undefined, so both show an empty code and name.
    EXPECT_EQ(listed, QStringList({"Apa minerala 0.5L||", "Bere blonda 0.5L|B000|Bere", "Ulei de motor 4L||",
                                   "Vin alb sec 0.75L|W200|Vinuri linistite"}));
    EXPECT_EQ(world.errors, QStringList());
}

TEST(Articles, EachShowWritesThePendingRowThenReloads)
{
    const struct {
        const char *label;
        bool pressEnter;    // without it the clerk's text is still in the cell editor
    } cases[] = {{"row in editing", true}, {"cell editor open", false}};
    // Each case builds a new database and window, so the two cases cannot affect each other.
    for (const auto &c : cases) {
        World world;
        addArticles(world.db);
        TfEmcsArticole w(world.dmCon, nullptr);
        w.show();

        QWidget *editor = openEditor(w.cxGrid1, rowOf(w.cxGrid1, "Bere blonda 0.5L"), "cod_nc");
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "22030009");
        // Without Return, the text stays in the cell editor, and showing the window again must
        // still write it.
        if (c.pressEnter)
            QTest::keyClick(editor, Qt::Key_Return);
        w.close();
        // Changes made behind the window's back, which the next showing must load.
        world.db.exec("update articol set um = 'l' where articol = 'Vin alb sec 0.75L'");
        world.db.exec("insert into articol (articol, um) values ('Bere bruna 0.33L', 'buc')");

        w.show();
        EXPECT_EQ(world.db.scalar("select cod_nc from articol where articol = 'Bere blonda 0.5L'"), "22030009")
            << c.label;
        EXPECT_EQ(shownColumn(w.cxGrid1, "articol"), QStringList({"Apa minerala 0.5L", "Bere blonda 0.5L",
                                                                   "Bere bruna 0.33L", "Ulei de motor 4L",
                                                                   "Vin alb sec 0.75L"}))
            << c.label;
        // In the reloaded order, row 1 is the blonde beer and row 4 is the white wine.
        EXPECT_EQ(shown(w.cxGrid1, 1, "cod_nc"), "22030009") << c.label;
        EXPECT_EQ(shown(w.cxGrid1, 4, "um"), "l") << c.label;
        EXPECT_EQ(world.errors, QStringList()) << c.label;
    }
}

TEST(Articles, AnEditReachesExactlyThatArticle)
{
    World world;
    addArticles(world.db);
    TfEmcsArticole w(world.dmCon, nullptr);
    w.show();

    const struct {
        const char *article, *field, *typed, *stored;
    } cases[] = {
        {"Bere blonda 0.5L", "cod_nc", "22030009", "22030009"},
        {"Bere blonda 0.5L", "grad_alcoolic", "4,75", "4.75"},
        {"Ulei de motor 4L", "emcs_density", "0,872", "0.872"},
        {"Vin alb sec 0.75L", "emcs_plato_degree", "7", "7"},
        {"Apa minerala 0.5L", "acciza_id", "20", "20"},
        {"Vin alb sec 0.75L", "articol", "Vin alb demisec 0.75L", "Vin alb demisec 0.75L"},
    };
    for (const auto &c : cases) {
        // Taken afresh per case, so each case checks only its own edit on top of the earlier ones.
        const QStringList before = world.db.rows(attributes);
        typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, c.article), c.field, c.typed);
        clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
        EXPECT_EQ(world.db.rows(attributes), withCell(before, c.article, c.field, c.stored)) << c.field;
    }
    EXPECT_EQ(world.errors, QStringList());

    // The category's texts follow the written category, and stay after the window is shown again.
    const int water = rowOf(w.cxGrid1, "Apa minerala 0.5L");
    EXPECT_EQ(shown(w.cxGrid1, water, "acciza_id"), "20");
    EXPECT_EQ(shown(w.cxGrid1, water, "cod_acciza_ro"), "W200");
    w.close();
    w.show();
    // After the window is shown again, the category texts come from the reload.
    EXPECT_EQ(shown(w.cxGrid1, rowOf(w.cxGrid1, "Apa minerala 0.5L"), "cod_acciza_ro"), "W200");
    EXPECT_EQ(shown(w.cxGrid1, rowOf(w.cxGrid1, "Apa minerala 0.5L"), "den_acciza"), "Vinuri linistite");
}

TEST(Articles, AFailedWriteIsShownInTheErrorBoxAndKeepsTheRowInEditing)
{
    World world;
    addArticles(world.db);
    TfEmcsArticole w(world.dmCon, nullptr);
    w.show();
    const QStringList before = world.db.rows(attributes);

    const int beer = rowOf(w.cxGrid1, "Bere blonda 0.5L");
    // Renaming the beer to an existing article breaks the primary key articol_pkey.
    typeIntoCell(w.cxGrid1, beer, "articol", "Vin alb sec 0.75L");
    clickNavigator(w.cxGrid1, GridNavigator::Button::Post);

    ASSERT_EQ(world.errors.size(), 1);
    EXPECT_TRUE(world.errors[0].contains("articol_pkey")) << world.errors[0].toStdString();
    // After the refused write, the row stays in Edit, keeps the typed name, and the database is
    // unchanged.
    EXPECT_EQ(w.dsArticol.state(), korvat::pg::Query::State::Edit);
    EXPECT_EQ(shown(w.cxGrid1, beer, "articol"), "Vin alb sec 0.75L");
    EXPECT_EQ(world.db.rows(attributes), before);
}

TEST(Articles, DeletingAsksAndRemovesTheArticleOnYesOnly)
{
    World world;
    addArticles(world.db);
    TfEmcsArticole w(world.dmCon, nullptr);
    w.show();

    const struct {
        bool answer;
        int articles;
    } cases[] = {{false, 4}, {true, 3}};
    for (const auto &c : cases) {
        QStringList asked;
        // The grid's confirmer stands in for the question box; the first case answers no, the
        // second yes.
        w.cxGrid1->confirmer = [&](const QString &question) {
            asked << question;
            return c.answer;
        };
        // A click on the row makes it the current row, which is the row Delete acts on.
        clickCell(w.cxGrid1, rowOf(w.cxGrid1, "Ulei de motor 4L"), "um");
        clickNavigator(w.cxGrid1, GridNavigator::Button::Delete);
        EXPECT_EQ(asked, QStringList("Stergeti articolul \"Ulei de motor 4L\"?"));
        EXPECT_EQ(world.db.scalar("select count(*) from articol"), QString::number(c.articles));
        EXPECT_EQ(world.db.scalar("select count(*) from articol where articol = 'Ulei de motor 4L'"),
                  c.answer ? "0" : "1");
    }
    // After the yes answer, the grid no longer shows the article.
    EXPECT_EQ(rowOf(w.cxGrid1, "Ulei de motor 4L"), -1);
    EXPECT_EQ(world.errors, QStringList());
}

// Closing the main window first writes the value the clerk typed and has not written yet; when the
// server refuses it, the error is shown and the program stays open with the row in editing.
TEST(Articles, ClosingTheMenuWritesTheRowInEditingOrStaysOpen)
{
    World world;
    addArticles(world.db);
    // The trigger refuses any update that sets grad_alcoolic to 5.5.
    world.db.exec("create function refuse_55() returns trigger language plpgsql as $$ begin "
                  "if new.grad_alcoolic = 5.5 then raise exception 'Valoare refuzata'; end if; return new; end $$;"
                  "create trigger refuse_55 before update on articol for each row execute function refuse_55()");
    TfMenuEMCS menu;
    TfEmcsArticole w(world.dmCon, &menu);
    // The article window is passed to the menu through setLinks, and closing the menu must write
    // the window's row.
    menu.setLinks({&world.dmCon, nullptr, nullptr, nullptr, &w});
    menu.show();
    w.show();
    const int beer = rowOf(w.cxGrid1, "Bere blonda 0.5L");
    const QString sql = QStringLiteral("select grad_alcoolic from articol where articol = 'Bere blonda 0.5L'");

    typeIntoCell(w.cxGrid1, beer, "grad_alcoolic", "5,5");
    // The refused write makes close() return false; the stored value stays 5.
    EXPECT_FALSE(menu.close());
    EXPECT_TRUE(menu.isVisible());
    ASSERT_EQ(world.errors.size(), 1);
    EXPECT_TRUE(world.errors[0].contains("Valoare refuzata")) << world.errors[0].toStdString();
    EXPECT_EQ(w.dsArticol.state(), korvat::pg::Query::State::Edit);
    EXPECT_EQ(world.db.scalar(sql), "5");

    typeIntoCell(w.cxGrid1, beer, "grad_alcoolic", "6");
    // A value the trigger accepts lets the menu close, and no new error is added.
    EXPECT_TRUE(menu.close());
    EXPECT_EQ(world.db.scalar(sql), "6");
    EXPECT_EQ(world.errors.size(), 1);
}

// A written row shows what the server holds: the category's code and name that the list joins to the
// category the clerk chose, also when the same write renames the article.
TEST(Articles, AWrittenCategoryShowsItsCodeAndName)
{
    World world;
    addArticles(world.db);
    TfEmcsArticole w(world.dmCon, nullptr);
    w.show();
    const auto category = [&](const QString &article) {
        const int row = rowOf(w.cxGrid1, article);
        return shown(w.cxGrid1, row, "acciza_id") + '|' + shown(w.cxGrid1, row, "cod_acciza_ro") + '|'
               + shown(w.cxGrid1, row, "den_acciza");
    };

    // The category is changed, then a click moves to another row; the edited row must then show
    // category 10's code and name.
    typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, "Apa minerala 0.5L"), "acciza_id", "10");
    clickCell(w.cxGrid1, rowOf(w.cxGrid1, "Ulei de motor 4L"), "um");
    EXPECT_EQ(category("Apa minerala 0.5L"), "10|B000|Bere");

    typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, "Bere blonda 0.5L"), "acciza_id", "20");
    // The category and the name are changed in one edit, then written with Post; the row, found by
    // its new name, must show category 20.
    typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, "Bere blonda 0.5L"), "articol", "Bere blonda 0.5L noua");
    clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
    EXPECT_EQ(category("Bere blonda 0.5L noua"), "20|W200|Vinuri linistite");

    // An empty text clears the category, leaving all three cells empty.
    typeIntoCell(w.cxGrid1, rowOf(w.cxGrid1, "Bere blonda 0.5L noua"), "acciza_id", "");
    clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
    EXPECT_EQ(category("Bere blonda 0.5L noua"), "||");
    EXPECT_EQ(world.errors, QStringList());
}

// Closing the window writes the row in editing; a row the server refuses keeps the window open with
// the row in editing and the reason shown.
TEST(Articles, ClosingTheWindowWritesTheRowInEditingOrStaysOpen)
{
    World world;
    addArticles(world.db);
    world.db.exec("create function refuse_55() returns trigger language plpgsql as $$ begin "
                  "if new.grad_alcoolic = 5.5 then raise exception 'Valoare refuzata'; end if; return new; end $$;"
                  "create trigger refuse_55 before update on articol for each row execute function refuse_55()");
    TfEmcsArticole w(world.dmCon, nullptr);
    w.show();
    const int beer = rowOf(w.cxGrid1, "Bere blonda 0.5L");
    const QString sql = QStringLiteral("select grad_alcoolic from articol where articol = 'Bere blonda 0.5L'");

    typeIntoCell(w.cxGrid1, beer, "grad_alcoolic", "5,5");
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(world.errors.size(), 1);
    EXPECT_TRUE(world.errors[0].contains("Valoare refuzata")) << world.errors[0].toStdString();
    EXPECT_EQ(w.dsArticol.state(), korvat::pg::Query::State::Edit);
    // The cell keeps the text as typed, comma included, while the row stays in editing.
    EXPECT_EQ(shown(w.cxGrid1, beer, "grad_alcoolic"), "5,5");

    typeIntoCell(w.cxGrid1, beer, "grad_alcoolic", "6");
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(world.db.scalar(sql), "6");
    EXPECT_EQ(world.errors.size(), 1);
}
