#include "platform/grid/datagridview.h"

#include "platform/forms/guard.h"
#include "platform/forms/keys.h"
#include "platform/forms/question.h"
#include "platform/error/error.h"

#include <QApplication>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace korvat::grid {

DataGridView::DataGridView(QWidget *parent)
    : QWidget(parent),
      m_model(new GridModel(this)),
      m_table(new GridTableView(this)),
      m_delegate(new GridDelegate(m_model, this)),
      m_filterHeader(new FilterHeader(m_table)),
      m_indicator(new IndicatorHeader(m_table)),
      m_navigator(new GridNavigator(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_navigator);

    m_table->setHorizontalHeader(m_filterHeader);
    m_table->setVerticalHeader(m_indicator);
    m_table->setModel(m_model);
    m_table->setGridDelegate(m_delegate);
    m_table->rowChangeRequest = [this](int row) { return moveQueryTo(row); };
    setFocusProxy(m_table);
    m_table->setAccessibleName(QStringLiteral("Lista"));

    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, m_filterHeader, &FilterHeader::positionEdits);
    connect(m_filterHeader, &FilterHeader::filterChanged, this, &DataGridView::filterChanged);
    connect(m_filterHeader, &QHeaderView::sectionClicked, this, &DataGridView::captionClicked);
    connect(m_filterHeader, &FilterHeader::filterEntered, this, &DataGridView::filterEntered);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, &DataGridView::refreshState);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGridView::followQuery);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGridView::followQuery);
    connect(m_model, &GridModel::errorOccurred, this, &DataGridView::report);
    connect(m_delegate, &GridDelegate::inputRejected, this, &DataGridView::report);
    connect(m_table, &GridTableView::editorChanged, this, &DataGridView::refreshState);
    connect(m_table, &GridTableView::cancelRequested, this, &DataGridView::cancelRow);
    connect(m_table, &GridTableView::deleteRequested, this, &DataGridView::deleteFocusedRow);
    connect(m_table, &GridTableView::postRequested, this, &DataGridView::postRow);
    connect(m_navigator, &GridNavigator::clicked, this, [this](GridNavigator::Button which) {
        using B = GridNavigator::Button;
        switch (which) {
        case B::First: first(); break;
        case B::Prior: prior(); break;
        case B::Next: next(); break;
        case B::Last: last(); break;
        case B::Delete: deleteFocusedRow(); break;
        case B::Edit: editRow(); break;
        case B::Post: postRow(); break;
        case B::Cancel: cancelRow(); break;
        }
    });
    setGridStyleSheet({});

    // Tab goes from cell to cell; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next or previous
    // control, as from any Windows control that keeps Tab for itself, also from an open cell editor.
    const auto leaveOn = [this](const QKeySequence &keys, bool next) {
        connect(new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut), &QShortcut::activated,
                this, [this, next] {
                    if (QWidget *to = forms::tabStopFrom(this, next))
                        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                });
    };
    leaveOn(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    leaveOn(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
    leaveOn(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
}

QString DataGridView::deleteQuestion() const
{
    return deletionQuestion ? deletionQuestion() : QStringLiteral("Stergeti inregistrarea?");
}

void DataGridView::setQuery(pg::Query *query)
{
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    if (m_query) {
        connect(m_query, &pg::Query::currentRowChanged, this, &DataGridView::followQuery);
        connect(m_query, &pg::Query::stateChanged, this, &DataGridView::refreshState);
    }
    m_model->setQuery(query);
    applyColumnWidths();
}

void DataGridView::setColumns(std::vector<GridColumn> columns)
{
    m_table->discardOpenEditor();
    m_filterHeader->clearFilters();
    m_delegate->clearComboItems();
    m_model->setColumns(std::move(columns));
    m_filterHeader->showSort(-1, Qt::AscendingOrder);
    applyColumnWidths();
}

void DataGridView::applyColumnWidths()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_filterHeader->resizeSection(c, m_model->columns()[size_t(c)].width);
}

int DataGridView::requireColumn(const QString &field) const
{
    const int column = m_model->columnOf(field);
    if (column < 0)
        throw ProgrammingError::about(objectName(), QStringLiteral("Column '%1' not found").arg(field));
    return column;
}

void DataGridView::setComboItems(const QString &field, const QStringList &items)
{
    m_delegate->setComboItems(requireColumn(field), items);
}

QStringList DataGridView::comboItems(const QString &field) const
{
    const QStringList *items = m_delegate->comboItems(requireColumn(field));
    return items ? *items : QStringList();
}

bool DataGridView::hasComboEditor(const QString &field) const
{
    const int column = m_model->columnOf(field);
    return column >= 0 && m_delegate->comboItems(column);
}

void DataGridView::setGridStyleSheet(const GridStyleSheet &sheet)
{
    using S = GridStyleSlot;
    m_delegate->setSheet(sheet);
    QPalette palette = m_table->palette();
    const QPalette system = QApplication::palette(m_table);
    palette.setColor(QPalette::Base, sheet[S::Background] && sheet[S::Background]->background
                                         ? sheet[S::Background]->background->resolve(system)
                                         : system.color(QPalette::Base));
    m_table->setPalette(palette);
    const QFont base = font();
    m_filterHeader->setStyles(sheet[S::Header], sheet[S::FilterBox], base);
    m_indicator->setGridStyle(sheet[S::Indicator]);
    const QFont content = m_delegate->contentFont(base);
    m_indicator->setDefaultSectionSize(QFontMetrics(content).height() + 5);
    m_table->viewport()->update();
}

void DataGridView::setFilterText(const QString &field, const QString &text)
{
    m_filterHeader->filterEdit(requireColumn(field))->setText(text);
}

void DataGridView::showRecord(int queryRow)
{
    if (m_model->modelRow(queryRow) < 0)
        for (int column = 0; column < m_model->columnCount(); ++column)
            m_filterHeader->filterEdit(column)->clear();
    m_query->moveTo(queryRow);
    m_table->setFocus();
}

// The first click on a caption sorts ascending, the next ones reverse the order.
void DataGridView::captionClicked(int column)
{
    const bool again = m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder;
    sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool DataGridView::sortByColumn(int column, Qt::SortOrder order)
{
    // The sort rebuilds the rows and with them closes the editor: its text goes to the row first.
    const bool taken = m_table->commitOpenEditor();
    if (taken) {
        const int cellColumn = m_table->currentIndex().column();
        m_model->sort(column, order);
        // The reset took the current cell away; the query's row came back with it, the column here.
        if (currentRow() >= 0 && cellColumn >= 0)
            m_table->setCurrentIndex(m_model->index(currentRow(), cellColumn));
        m_table->scrollTo(m_table->currentIndex());
    }
    m_filterHeader->showSort(m_model->sortColumn(), m_model->sortOrder());
    return taken;
}

void DataGridView::reloadQuery()
{
    if (m_query->isOpen()) {
        if (QWidget *editor = m_table->openEditor())
            if (const std::optional<QString> refused = m_delegate->rejectionOf(editor))
                throw Error(*refused);
        m_table->commitOpenEditor();
        m_query->refresh();
        showFirstRowIfHidden();
    } else {
        m_query->open();
    }
}

// The query's current record is one the filter hides: the first row the filter leaves takes its place.
void DataGridView::showFirstRowIfHidden()
{
    if (m_query && m_model->modelRow(m_query->currentRow()) < 0)
        moveToRow(0);
}

int DataGridView::currentRow() const { return m_table->currentIndex().row(); }

void DataGridView::report(const QString &message)
{
    if (errorHandler)
        errorHandler(message);
    else
        forms::reportError(message);
}

// Every entry from Qt into the query passes here: the grid shows what the query raises and carries on.
// Whether the operation ended without an error.
bool DataGridView::run(const std::function<void()> &operation)
{
    try {
        // Leaving a row is one clerk action: the post and what the window does after the move share
        // one connection.
        pg::ActionScope action;
        operation();
        return true;
    } catch (...) {
        report(m_model->errorText(std::current_exception()));
        return false;
    }
}

// The query posts the row being left; when that fails it stays on the row, and so does the grid.
bool DataGridView::moveQueryTo(int row)
{
    if (!m_query || !m_query->isOpen())
        return true;
    const int target = m_model->queryRow(row);
    if (m_query->currentRow() != target) {
        m_moving = true;
        run([&] { m_query->moveTo(target); });
        m_moving = false;
    }
    return m_query->currentRow() == target;
}

void DataGridView::moveToRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int column = std::max(0, m_table->currentIndex().column());
    m_table->setCurrentIndex(m_model->index(row, column));
}

// The query moved by itself (opened, reloaded, moved by the window, a row deleted): the grid follows.
void DataGridView::followQuery()
{
    if (!m_query || m_moving || m_model->isRemovingRow())
        return;
    const int row = m_model->modelRow(m_query->currentRow());
    if (row >= 0 && row != m_table->currentIndex().row())
        moveToRow(row);
    else if (row < 0)
        m_table->selectionModel()->clearCurrentIndex();
    refreshState();
}

void DataGridView::filterChanged(int column, const QString &text)
{
    // The new filter rebuilds the rows and with them closes the editor: a text it cannot take is
    // told and then given up, as the message says.
    if (!m_table->commitOpenEditor())
        m_table->discardOpenEditor();
    m_model->setFilterText(column, text);
    showFirstRowIfHidden();
    refreshState();
}

// Moving into the filter row leaves the row in editing as moving to another row does: it is written
// first, and when that fails the clerk is taken back to it. A cell's text that is not a value stays
// in its editor, marked, as on any move of the focus alone.
void DataGridView::filterEntered()
{
    if (QWidget *editor = m_table->openEditor(); editor && m_delegate->rejectionOf(editor))
        return;
    if (!writePendingEdit())
        m_table->setFocus(Qt::OtherFocusReason);
}

void DataGridView::refreshState()
{
    const int row = currentRow();
    const int count = m_model->rowCount();
    const bool editing = m_query && m_query->state() == pg::Query::State::Edit;
    const bool editable = m_query && m_query->isEditable();
    m_navigator->setRecord(row + 1, count);
    // A cell being typed into can be written or cancelled from the navigator at once: its post takes
    // the editor's text first.
    m_navigator->setEnabledButtons(row > 0, row + 1 < count, row >= 0, editing || m_table->openEditor(), editable);
    m_indicator->setCurrent(row, editing);
}

void DataGridView::first() { moveToRow(0); }

void DataGridView::prior() { moveToRow(std::max(0, currentRow() - 1)); }

void DataGridView::next() { moveToRow(currentRow() + 1); }

void DataGridView::last() { moveToRow(m_model->rowCount() - 1); }

void DataGridView::deleteFocusedRow()
{
    const int row = currentRow();
    if (!m_query || !m_query->isOpen() || !m_query->isEditable() || row < 0)
        return;
    m_table->discardOpenEditor();
    const bool yes = confirmer ? confirmer(deleteQuestion()) : forms::askYesNo(window(), deleteQuestion());
    if (!yes)
        return;
    const bool deleted = run([&] {
        if (m_query->currentRow() != m_model->queryRow(row))
            m_query->moveTo(m_model->queryRow(row));
        m_query->deleteRecord();
    });
    // The next row shown, else the previous, is current: under a filter the query's next row may be
    // one the filter hides.
    const int count = m_model->rowCount();
    if (deleted && count > 0) {
        const int next = m_model->queryRow(std::min(row, count - 1));
        if (m_query->currentRow() != next)
            run([&] { m_query->moveTo(next); });
    }
    followQuery();
}

void DataGridView::editRow()
{
    if (!m_query || currentRow() < 0)
        return;
    run([&] { m_query->edit(); });
    const QModelIndex current = m_table->currentIndex();
    if (current.flags() & Qt::ItemIsEditable)
        m_table->edit(current);
}

void DataGridView::postRow() { writePendingEdit(); }

bool DataGridView::writePendingEdit()
{
    if (!m_table->commitOpenEditor())
        return false;
    if (!m_query || m_query->state() != pg::Query::State::Edit)
        return true;
    // A post may end with the row out of editing and yet a message: a write whose outcome was not
    // known turned out stored, and the clerk's present values were not written.
    const bool posted = run([&] { m_query->post(); });
    refreshState();
    return posted && m_query->state() != pg::Query::State::Edit;
}

void DataGridView::cancelRow()
{
    if (!m_query)
        return;
    m_table->discardOpenEditor();
    run([&] {
        if (m_query->state() == pg::Query::State::Edit)
            m_query->cancel();
    });
    refreshState();
}

} // namespace korvat::grid
