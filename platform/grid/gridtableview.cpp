#include "platform/grid/gridtableview.h"

#include "platform/forms/keys.h"
#include "platform/grid/gridcopy.h"
#include "platform/grid/grideditors.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>

namespace korvat::grid {

GridTableView::GridTableView(QWidget *parent) : QTableView(parent)
{
    // Whole rows are selected; the current row and the selected ones are painted by the delegate.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    // Selection and inactive styles depend on whether the grid, its editor or its filter row has
    // the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        if (inside(old) != inside(now))
            viewport()->update();
    });
}

void GridTableView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    QItemSelectionModel *plain = selectionModel();
    setSelectionModel(new GridSelectionModel(model, this));
    if (plain)
        plain->deleteLater();
}

void GridTableView::setGridDelegate(GridDelegate *delegate)
{
    m_delegate = delegate;
    setItemDelegate(delegate);
    connect(delegate, &GridDelegate::enterPressed, this, &GridTableView::goToNextCell);
}

bool GridTableView::allowRowChange(int row)
{
    // The clerk's last value belongs to the row being left, and is posted with it.
    return commitOpenEditor() && (!rowChangeRequest || rowChangeRequest(row));
}

// Moving to another cell of the row commits the editor too; a refused text keeps the clerk there.
bool GridTableView::allowCellChange() { return commitOpenEditor(); }

bool GridTableView::commitOpenEditor()
{
    QWidget *editor = m_editor;
    if (!editor)
        return true;
    if (m_delegate && !m_delegate->acceptsInput(editor, true)) {
        editor->setFocus();
        return false;
    }
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void GridTableView::discardOpenEditor()
{
    if (QWidget *editor = m_editor)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridTableView::goToNextCell()
{
    if (!model())
        return;
    const QModelIndex current = currentIndex();
    QModelIndex next;
    if (!current.isValid())
        next = model()->index(0, 0);
    else if (current.column() + 1 < model()->columnCount())
        next = model()->index(current.row(), current.column() + 1);
    else if (current.row() + 1 < model()->rowCount())
        next = model()->index(current.row() + 1, 0);
    if (next.isValid())
        setCurrentIndex(next);
    else if (current.isValid())
        emit postRequested();
}

// The drop-down key starts editing the current cell and opens its list or calendar; on a cell without
// one it does nothing, and never moves the row as Qt's Down would.
void GridTableView::dropDown(QKeyEvent *event)
{
    const QModelIndex cell = currentIndex();
    if (state() == EditingState || !cell.isValid() || !m_delegate || !m_delegate->dropsDown(cell)
        || !edit(cell, EditKeyPressed, event) || !m_editor)
        return;
    if (auto *combo = qobject_cast<QComboBox *>(m_editor.data()))
        combo->showPopup();
    else if (auto *date = qobject_cast<DateCellEditor *>(m_editor.data()))
        date->showCalendar();
    else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(m_editor.data()))
        forms::showCalendar(dateTime);
}

void GridTableView::mousePressEvent(QMouseEvent *event)
{
    if (auto *selection = qobject_cast<GridSelectionModel *>(selectionModel()))
        selection->startAction();
    QTableView::mousePressEvent(event);
}

void GridTableView::keyPressEvent(QKeyEvent *event)
{
    if (auto *selection = qobject_cast<GridSelectionModel *>(selectionModel()))
        selection->startAction();
    // Qt's own Copy takes the current cell alone; an open editor copies its own text before this.
    if (event->matches(QKeySequence::Copy)) {
        copyRowsToClipboard(*this);
        return;
    }
    if (forms::isDropDownKey(event)) {
        dropDown(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        goToNextCell();
        return;
    case Qt::Key_Escape:
        emit cancelRequested();
        return;
    case Qt::Key_Delete:
        if (event->modifiers() & Qt::ControlModifier) {
            emit deleteRequested();
            return;
        }
        break;
    case Qt::Key_Insert:
        return;     // rows are never inserted or appended
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool GridTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A double click on a row the grid refused to move to must not edit that row.
    if (index.isValid() && index.row() != currentIndex().row())
        return false;
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing && state() == EditingState && m_delegate) {
        m_editor = m_delegate->lastEditor();
        emit editorChanged();
    }
    return editing;
}

void GridTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool open = editor == m_editor;
    if (open)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
    if (open)
        emit editorChanged();
}

void GridTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row())
        viewport()->update();
}

GridSelectionModel::GridSelectionModel(QAbstractItemModel *model, GridTableView *view)
    : QItemSelectionModel(model, view), m_view(view)
{
}

void GridSelectionModel::setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    m_refused = false;
    if (index.isValid() && index != currentIndex()) {
        const bool allowed = index.row() != currentIndex().row() ? m_view->allowRowChange(index.row())
                                                                 : m_view->allowCellChange();
        if (!allowed) {
            m_refused = true;
            return;
        }
    }
    QItemSelectionModel::setCurrentIndex(index, command);
}

void GridSelectionModel::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    if (!m_refused)
        QItemSelectionModel::select(selection, command);
}

} // namespace korvat::grid
