/*
 * A window that lists every article with its excise fields in one editable grid. The constructor
 * builds the title and the grid, and declareComponents binds the grid to the article query. The
 * query joins each article to its excise entry, and each showing of the window reads the rows
 * again.
 */
#include "excise/u_fEmcsArticole.h"

#include "data/u_dmCon.h"
#include "platform/forms/guard.h"
#include "platform/forms/layout.h"

#include <QLabel>

using namespace korvat::forms;
using korvat::grid::GridColumn;

// The query and the grid share the data module's conZub connection and its grid style sheet, so
// this window looks and connects like the others built on TdmCon.
TfEmcsArticole::TfEmcsArticole(TdmCon &dmCon, QWidget *owner)
    : Form(owner), dsArticol(QStringLiteral("dsArticol"), &dmCon.conZub)
{
    setUpWindow(this, QStringLiteral("fEmcsArticole"), 1284, 661);

    Label1 = titleLabel(this, QStringLiteral("Label1"), QStringLiteral("Articole"), 8, 8);

    cxGrid1 = place(new korvat::grid::DataGridView(this), 8, 32, 1268, 621);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The table view takes the title's text as its accessible name, so a screen reader names the
    // grid by the window's caption.
    cxGrid1->tableView()->setAccessibleName(Label1->text());
    anchor(cxGrid1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    cxGrid1->setGridStyleSheet(dmCon.GridTableViewStyleSheetDevExpress);

    declareComponents();
}

void TfEmcsArticole::declareComponents()
{
    // The left outer join keeps articles with no acciza_id or with an unmatched one; for them
    // cod_acciza_ro and den_acciza come back NULL and show as empty cells.
    dsArticol.setSql(QStringList{
        "select articol.articol,",
        "       articol.um,",
        "       articol.emcs_density,",
        "       articol.emcs_plato_degree,",
        "       articol.packaging,",
        "       articol.cod_nc,",
        "       articol.grad_alcoolic,",
        "       articol.capacitate_litri,",
        "       articol.greutate_neta,",
        "       articol.acciza_id,",
        "       acciza.cod_acciza_ro,",
        "       acciza.den_acciza",
        "from articol left outer join acciza on articol.acciza_id = acciza.acciza_id",
        "order by articol.articol",
        ";",
    });
    // The two columns taken from the acciza table are marked apart from the article's own columns,
    // and only the articol table is named for updates below.
    dsArticol.addFields({"articol S200 R", "um S5 R", "emcs_density F", "emcs_plato_degree F", "packaging S7",
                         "cod_nc S23", "grad_alcoolic F", "capacitate_litri F", "greutate_neta F", "acciza_id I",
                         "cod_acciza_ro M RO", "den_acciza S100 RO"});
    // The update finds the row by the article's name as it was read, also when the clerk renames it.
    dsArticol.setUpdateTable(QStringLiteral("articol"), {QStringLiteral("articol")});

    cxGrid1->setQuery(&dsArticol);
    // The grid's order is its own, not the select's; only the two joined columns carry the fourth
    // argument true.
    cxGrid1->setColumns({
        GridColumn{QStringLiteral("articol"), {}, 293},
        GridColumn{QStringLiteral("um"), {}, 37},
        GridColumn{QStringLiteral("cod_nc"), {}, 62},
        GridColumn{QStringLiteral("greutate_neta"), {}, 96},
        GridColumn{QStringLiteral("grad_alcoolic"), {}, 88},
        GridColumn{QStringLiteral("capacitate_litri"), {}, 96},
        GridColumn{QStringLiteral("packaging"), {}, 73},
        GridColumn{QStringLiteral("emcs_plato_degree"), {}, 123},
        GridColumn{QStringLiteral("emcs_density"), {}, 90},
        GridColumn{QStringLiteral("acciza_id"), {}, 64},
        GridColumn{QStringLiteral("cod_acciza_ro"), {}, 94, true},
        GridColumn{QStringLiteral("den_acciza"), {}, 120, true},
    });
    // The question quotes the name as the grid displays it in the current row, found by column
    // name, so a reordered grid still names the right cell.
    cxGrid1->deletionQuestion = [this] {
        return QStringLiteral("Stergeti articolul \"%1\"?")
            .arg(cxGrid1->model()->displayText(cxGrid1->currentRow(), cxGrid1->model()->columnOf(QStringLiteral("articol"))));
    };
}

void TfEmcsArticole::FormShow()
{
    // Each showing reads the table anew, so articles changed elsewhere since the last showing
    // appear.
    cxGrid1->reloadQuery();
}
